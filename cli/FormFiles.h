// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::cli {

// One file a command works on, by the name it is opened and reported by.
struct FormFile {
  std::string name;
  // Found below a directory argument rather than named itself.
  bool found = false;
  // For a found file: the directory argument, and the names from it down
  // to the file (its folders, then its own name), each entered through the
  // one before it and never through a link.
  std::filesystem::path top = {};
  std::vector<std::filesystem::path> below = {};
};

// Told when a directory cannot be read: its name and the system's reason.
using DirectoryProblem = std::function<void(std::string_view name, std::string_view reason)>;

// The files that the FILE arguments stand for: each as it is, except that a
// directory stands for every regular file below it whose name ends in
// ".wxf" (any letter case), in byte order of their paths under it. The walk
// never follows a link, to a file or a directory: each folder is entered
// through the one above it, so nothing swapped in meanwhile takes it out of
// the tree. Directories whose name begins with "." are skipped. "-" is
// standard input, never a directory. A link named as an argument is
// followed.
std::vector<FormFile> FilesOf(FileSystem& fileSystem, const std::vector<std::string>& arguments,
                              const DirectoryProblem& problem);

// A found file, opened as the walk found it: its path reaches it through
// the same folders, each entered without following a link, and the file
// is read and saved in its folder without following one; every other path
// goes to the inner file system as it is.
class FoundFileSystem final : public ForwardingFileSystem {
 public:
  FoundFileSystem(FileSystem& inner, const FormFile& file);

  Result<std::unique_ptr<File>> OpenForReading(const Path& path) override;
  Result<Path> ResolveLinks(const Path& path) override;
  Result<std::unique_ptr<Directory>> OpenDirectory(const Path& path) override;

 private:
  Result<std::unique_ptr<Directory>> Folder();

  const FormFile& file_;
  Path path_;
};

}  // namespace dravik::cli
