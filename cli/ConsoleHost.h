// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Document.h"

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

// The document's owner on the command line: there are no commands to offer
// and no caption, so only the error box is kept, and it goes to the error
// stream through ReportProblem, with the system's reason where the document
// gives one.
class ConsoleHost final : public DocumentHost {
 public:
  ConsoleHost(std::ostream& errors, std::string file);

  void UpdateCommands() override {}
  void SetCaption(const std::string& /*caption*/) override {}
  void ShowError(const std::string& message) override;
  void ShowFailure(const std::string& message, std::error_code reason) override;
  void ShowNote(const std::string& note) override;

  // The load found no user function. That is not told at once: where the
  // whole file was read it is nothing to change; where a read failed, the
  // command tells it with ReportNoFunctions.
  bool FoundNoFunctions() const { return foundNoFunctions_; }
  void ReportNoFunctions();

 private:
  std::ostream& errors_;
  std::string file_;
  bool foundNoFunctions_ = false;
};

}  // namespace dravik::cli
