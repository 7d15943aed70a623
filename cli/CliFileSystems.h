// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace dravik::cli {

// Forwards every call to another file system and keeps the system's reason
// for the last call that failed (a file opened through it included), so a
// message can say why: "No such file or directory", "Permission denied".
class ReasonRecordingFileSystem final : public ForwardingFileSystem {
 public:
  explicit ReasonRecordingFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  // The reason for the last failure since the last call of TakeReason, or
  // empty when nothing failed or the system gave no reason.
  std::string TakeReason();
  // Called by the files it opened.
  void Record(const std::filesystem::path* path = nullptr);

  std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenForWriting(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenForSaving(const std::filesystem::path& path) override;
  std::unique_ptr<File> CreateExclusive(const std::filesystem::path& path) override;
  bool Lock(File& file) override;
  bool CopyAttributes(File& from, File& to) override;
  bool Remove(const std::filesystem::path& path) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Link(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool SyncDirectory(const std::filesystem::path& directory) override;
  std::optional<std::filesystem::path> ResolveLinks(const std::filesystem::path& path) override;

 private:
  // The answer of a call, its reason kept when it failed.
  bool Checked(bool succeeded);
  std::unique_ptr<File> Opened(std::unique_ptr<File> file, const std::filesystem::path* path);

  std::string reason_;
};

// Standard input copied to a file of its own in a new private temporary
// directory, so that a load and a save can read it as often as they read a
// file. Both are removed again when this goes.
class SpooledStandardInput {
 public:
  // Null, and the reason in error, when standard input could not be read or
  // copied.
  static std::unique_ptr<SpooledStandardInput> Spool(FileSystem& fileSystem, std::string& error);
  ~SpooledStandardInput();
  SpooledStandardInput(const SpooledStandardInput&) = delete;
  SpooledStandardInput& operator=(const SpooledStandardInput&) = delete;

  const std::filesystem::path& Path() const { return file_; }

 private:
  SpooledStandardInput(std::filesystem::path directory, std::filesystem::path file)
      : directory_(std::move(directory)), file_(std::move(file)) {}

  std::filesystem::path directory_;
  std::filesystem::path file_;
};

// Reads the path "-" from the spooled standard input and refuses to write
// it; every other path goes to the inner file system as it is.
class StandardInputFileSystem final : public ForwardingFileSystem {
 public:
  StandardInputFileSystem(FileSystem& inner, std::filesystem::path spooled)
      : ForwardingFileSystem(inner), spooled_(std::move(spooled)) {}

  std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenForWriting(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenForSaving(const std::filesystem::path& path) override;
  bool SameFile(File& file, const std::filesystem::path& path) override;
  bool Exists(const std::filesystem::path& path) override;
  bool Remove(const std::filesystem::path& path) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Link(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::optional<std::filesystem::path> ResolveLinks(const std::filesystem::path& path) override;

 private:
  bool IsStandardInput(const std::filesystem::path& path) const;

  std::filesystem::path spooled_;
};

// All of standard input in memory (a LIST is small), or nullopt and the
// reason in error.
std::optional<std::string> ReadAllStandardInput(std::string& error);

// All of a small file through the file system, or nullopt and the reason.
std::optional<std::string> ReadWholeFile(ReasonRecordingFileSystem& fileSystem,
                                         const std::filesystem::path& path, std::string& error);

}  // namespace dravik::cli
