// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::cli {

// One file a command works on, by the name it is opened and reported by.
struct FormFile {
  std::string name;
  // Found below a directory argument rather than named itself.
  bool found = false;
};

// Told when a directory cannot be read: its name and the system's reason.
using DirectoryProblem = std::function<void(std::string_view name, std::string_view reason)>;

// The files that the FILE arguments stand for: each as it is, except that a
// directory stands for every file below it whose name ends in ".wxf" (any
// letter case), in byte order of their paths under it. Links to
// directories are not followed, and directories whose name begins with
// "." are skipped. "-" is standard input, never a directory.
std::vector<FormFile> FilesOf(const std::vector<std::string>& arguments,
                              const DirectoryProblem& problem);

}  // namespace dravik::cli
