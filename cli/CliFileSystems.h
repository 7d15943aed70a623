// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"
#include "save/SignalCleanup.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace dravik::cli {

// Standard input copied to a file of its own in a new private temporary
// directory, so that a load and a save can read it as often as they read a
// file. Both are removed again when this goes.
// How much of standard input is copied at most: the largest form the
// command line takes (its line limit, or 4 GiB, whichever comes first).
struct SpoolLimits {
  std::int64_t bytes = std::int64_t{4} << 30;
  std::int64_t lines = std::int64_t{1} << 30;
};

class SpooledStandardInput {
 public:
  // Null, and the reason in error, when standard input could not be read or
  // copied, or holds more than limits allow (the copy then removed).
  static std::unique_ptr<SpooledStandardInput> Spool(FileSystem& fileSystem, std::string& error,
                                                     SpoolLimits limits = {});
  ~SpooledStandardInput();
  SpooledStandardInput(const SpooledStandardInput&) = delete;
  SpooledStandardInput& operator=(const SpooledStandardInput&) = delete;

  const std::filesystem::path& Path() const { return file_; }

 private:
  SpooledStandardInput(std::filesystem::path directory, std::filesystem::path file)
      : directory_(std::move(directory)), file_(std::move(file)) {}
  // A signal ending the program removes the copy and its directory too.
  void RemoveOnSignal(FileSystem& fileSystem);

  std::filesystem::path directory_;
  std::filesystem::path file_;
  std::unique_ptr<Directory> parent_;
  std::unique_ptr<Directory> own_;
  std::optional<RemovedOnSignal> directoryRemoved_;
  std::optional<RemovedOnSignal> fileRemoved_;
};

// Whether standard input can be read as it is, through its own descriptor:
// a regular file read from its start (`dravik-cli list - < Form1.wxf`), so
// nothing is copied; false where it must be spooled (a pipe, a terminal, a
// file read part of the way, a system that lends no such descriptor).
bool StandardInputReadAsItIs();

// Reads the path "-" from the spooled standard input, or (spooled empty)
// from standard input's own descriptor, and refuses to write it; every
// other path goes to the inner file system as it is.
class StandardInputFileSystem final : public ForwardingFileSystem {
 public:
  StandardInputFileSystem(FileSystem& inner, std::filesystem::path spooled);

  Result<std::unique_ptr<File>> OpenForReading(const Path& path) override;
  Result<std::unique_ptr<File>> OpenForWriting(const Path& path) override;
  Result<Path> ResolveLinks(const Path& path) override;
  Result<std::unique_ptr<File>> OpenForSaving(Directory& directory, const Path& name) override;
  Result<std::unique_ptr<File>> CreateExclusive(Directory& directory, const Path& name) override;
  Result<bool> SameFile(File& file, Directory& directory, const Path& name) override;
  Result<bool> Exists(Directory& directory, const Path& name) override;
  std::error_code Remove(Directory& directory, const Path& name) override;
  std::error_code RenameNoReplace(Directory& directory, const Path& from, const Path& to) override;
  std::error_code Link(Directory& directory, const Path& from, const Path& to) override;
  std::error_code RenameReplacing(Directory& directory, const Path& from, const Path& to) override;
  std::error_code ReplaceKeepingAttributes(Directory& directory, const Path& replacement,
                                           const Path& target) override;

 private:
  static bool IsStandardInput(const Path& path);
  // "-" as the document names it: the name "-" in the directory of a path
  // without one ("./-" is a file of that name).
  static bool IsStandardInput(const Directory& directory, const Path& name);
  // Standard input opened anew: the spooled copy, or its own descriptor.
  Result<std::unique_ptr<File>> OpenStandardInput();

  Path spooled_;
  // The spooled copy's directory, for the calls that name it in one.
  std::unique_ptr<Directory> spoolDirectory_;
};

// All of standard input in memory (a LIST is small), or nullopt and the
// reason in error.
std::optional<std::string> ReadAllStandardInput(std::string& error);

// All of a small file through the file system, or nullopt and the reason.
std::optional<std::string> ReadWholeFile(FileSystem& fileSystem, const std::filesystem::path& path,
                                         std::string& error);

}  // namespace dravik::cli
