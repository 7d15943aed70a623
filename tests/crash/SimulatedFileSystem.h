// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "DurabilityModel.h"
#include "FileSystem.h"

#include <functional>
#include <string>
#include <string_view>

namespace dravik::crash {

// What the simulated file system offers of the calls a save may choose
// between; the rest every file system has.
struct Abilities {
  bool hardLinks = true;
  bool renameNoReplace = true;
  bool replaceFile = false;  // Windows' ReplaceFile
};

// The document's file system over a DurabilityModel: every call changes the
// model as the real call changes a disk, so a crash can be taken at any call.
// Windows' ReplaceFile without a backup name is the one replacing rename it
// makes (the attributes it carries over are not modelled).
class SimulatedFileSystem final : public FileSystem {
 public:
  // Called before every call of the seam and every write, flush and close of
  // a file opened through it, with the call's name.
  using Observer = std::function<void(std::string_view call)>;

  SimulatedFileSystem(DurabilityModel& model, Abilities abilities)
      : model_(model), abilities_(abilities) {}
  void BeforeEachCall(Observer observer) { observer_ = std::move(observer); }

  Result<std::unique_ptr<File>> OpenForReading(const Path& path) override;
  Result<std::unique_ptr<File>> OpenForWriting(const Path& path) override;
  Result<Path> ResolveLinks(const Path& path) override;
  Result<std::unique_ptr<Directory>> OpenDirectory(const Path& path) override;
  Result<std::unique_ptr<File>> OpenForSaving(Directory& directory, const Path& name) override;
  Result<std::unique_ptr<File>> CreateExclusive(Directory& directory, const Path& name) override;
  std::error_code Lock(File& file) override;
  Result<FileStatus> Status(File& file) override;
  Result<bool> SameFile(File& file, Directory& directory, const Path& name) override;
  std::error_code CopyAttributes(File& from, File& to) override;
  Result<bool> Exists(Directory& directory, const Path& name) override;
  Result<std::vector<Path>> Names(Directory& directory) override;
  Result<EntryKind> KindOf(Directory& directory, const Path& name) override;
  Result<std::unique_ptr<Directory>> OpenSubdirectory(Directory& directory,
                                                      const Path& name) override;
  Result<bool> AtItsPath(Directory& directory) override;
  std::error_code Remove(Directory& directory, const Path& name) override;
  std::error_code RenameNoReplace(Directory& directory, const Path& from, const Path& to) override;
  std::error_code Link(Directory& directory, const Path& from, const Path& to) override;
  std::error_code RenameReplacing(Directory& directory, const Path& from, const Path& to) override;
  std::error_code ReplaceKeepingAttributes(Directory& directory, const Path& replacement,
                                           const Path& target) override;
  std::error_code SyncDirectory(Directory& directory) override;

 private:
  void Announce(std::string_view call) const;
  Result<std::unique_ptr<File>> Open(const std::string& directory, const std::string& name);

  DurabilityModel& model_;
  Abilities abilities_;
  Observer observer_;
};

}  // namespace dravik::crash
