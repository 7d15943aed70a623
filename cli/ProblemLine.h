// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Outcome.h"

#include <ostream>
#include <string>
#include <string_view>

namespace dravik::cli {

// One message as one line: "dravik-cli: ", the file as the user named it
// (unless empty), then the text. The window's line break before a file name
// (LF CR) becomes ": ", the blank line before a note on what became of the
// file becomes ". ", and the system's reason, when there is one, follows the
// first part ("Error opening file: Form1: No such file or directory").
// Control bytes left in file names are written \xHH, so the line stays one.
std::string ProblemLine(std::string_view file, std::string_view message,
                        std::string_view reason = {});
void ReportProblem(std::ostream& errors, std::string_view file, std::string_view message,
                   std::string_view reason = {});

// The line of an outcome that did not succeed: the document's message for
// it (or the command line's own, where the command line refuses), with
// the system's reason where there is one.
std::string OutcomeLine(std::string_view file, const Outcome& outcome);
// The outcome's note, where it has one, then its line, where it failed.
void ReportOutcome(std::ostream& errors, std::string_view file, const Outcome& outcome);

}  // namespace dravik::cli
