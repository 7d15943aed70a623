// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <optional>
#include <string>

namespace dravik::cli {

// git's merge.conflictStyle where the program runs (the repository's
// setting, else the user's or the system's), as `git config --get` tells
// it: git run as a child with a fixed list of arguments, no shell, its
// output read through a pipe (on Windows the git.exe of the first absolute
// folder of PATH that has one, never one of the current folder). nullopt
// where git is missing, the setting unset or git fails.
std::optional<std::string> GitConflictStyle();

}  // namespace dravik::cli
