// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <ostream>
#include <string>
#include <vector>

namespace dravik::cli {

enum class ExitStatus : int {
  success = 0,
  // sort --check found a file that sorting would change; merge conflicts.
  changesFound = 1,
  // A usage error, or a file that could not be loaded or saved.
  failure = 2,
};

// Runs one command line (the program name left out) to its end: output to
// out, every message to errors. Files are read and written only through
// fileSystem, and only with the document's own load and save; each file
// gets its own document, so a failing file never stops the others. sort
// and reorder of several files work on them on several threads at once
// (unless -j 1), so fileSystem must take calls from several threads.
// outIsTerminal: out is the terminal, where --diff is coloured by default.
ExitStatus RunCommandLine(const std::vector<std::string>& arguments, FileSystem& fileSystem,
                          std::ostream& out, std::ostream& errors, bool outIsTerminal = false);

}  // namespace dravik::cli
