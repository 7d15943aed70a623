// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace dravik {

// The calls of FileSystem a fault can be armed on.
enum class FileOperation {
  openForReading,
  openForWriting,
  openForSaving,
  createExclusive,
  lock,
  sameFile,
  copyAttributes,
  exists,
  remove,
  renameNoReplace,
  link,
  renameReplacing,
  replaceKeepingAttributes,
  syncDirectory,
  resolveLinks,
  openDirectory,
  status,
  names,
  kindOf,
  openSubdirectory,
  atItsPath,
  watchWrites,
};

std::string_view NameOf(FileOperation operation);

// A FileSystem that forwards every call to another one (the real file system
// by default) and fails exactly the calls a test armed, so a test can prove
// what each failure leaves on disk.
//
// A failed call does not reach the inner file system: it answers the
// fault's code (an I/O error unless the test names another), and Exists
// and KindOf answer the opposite of the truth (their worst way to fail is
// to be wrong), as AtItsPath does (a folder seen moved).
// A call in a directory is known by the directory's path joined with its
// name. The calls on an open file (Lock, Status, CopyAttributes) match by the
// path the file was opened at; SameFile by the name it asks about.
//
// A test can also act before each call reaches the inner file system
// (BeforeEachCall), to plant a link or a file at a name at one exact step.
// Files opened through it can be armed too: a write that fails once more
// than N bytes went to the file (the bytes up to N do reach it, like a full
// disk), a failing Sync or Close, a read that fails after N bytes; such a
// file gives the fault's code as its reason (none unless the test names
// one, as a file of no system would). Every call is recorded in order.
class FaultyFileSystem final : public FileSystem {
 public:
  // Fails the nth call (1-based; 0 for every one) of operation whose path
  // (for the renames and Link: their source) is path; an empty path matches any.
  struct CallFault {
    FileOperation operation = FileOperation::openForReading;
    std::filesystem::path path;
    int nth = 1;
    std::error_code code = std::make_error_code(std::errc::io_error);
  };

  // Arms the file that the nth open (0: every open) of the kind `opening`
  // at path (empty: any) returns.
  struct FileFault {
    FileOperation opening = FileOperation::openForWriting;
    std::filesystem::path path;
    int nthOpen = 0;
    std::optional<std::int64_t> writeFailsAfter;
    std::optional<std::int64_t> readFailsAfter;
    bool syncFails = false;
    bool closeFails = false;
    std::error_code code;
  };

  struct Call {
    FileOperation operation;
    std::filesystem::path path;
    std::filesystem::path to;  // the renames and Link only
    bool succeeded;
    bool injected;  // failed by an armed fault
  };
  // Runs before each call, with the call's number from 1 (counted since the
  // last ClearCalls), operation and paths.
  using Action =
      std::function<void(int number, FileOperation operation, const std::filesystem::path& path,
                         const std::filesystem::path& to)>;

  // A save's new file on a full disk: its first write fails with ENOSPC.
  static FileFault FullDiskForTheNewFile();

  explicit FaultyFileSystem(FileSystem& inner = RealFileSystem::Instance());

  void Fail(CallFault fault);
  void Fail(FileFault fault);
  void BeforeEachCall(Action action) { before_ = std::move(action); }
  // Forgets every armed fault and the counts of calls seen for them.
  void Disarm();
  // As a file system without Windows' ReplaceFile (many network shares):
  // ReplaceKeepingAttributes answers unsupported and the switch is a
  // replacing rename. Where the system has no ReplaceFile at all, that is
  // the way anyhow.
  void WithoutReplaceFile() { withoutReplaceFile_ = true; }

  const std::vector<Call>& Calls() const { return calls_; }
  void ClearCalls() {
    calls_.clear();
    announced_ = 0;
  }
  // One text per call, file names only ("RenameNoReplace a.wxf -> a.bak"),
  // "!" marking an injected failure: readable in a failed comparison.
  std::vector<std::string> CallLog() const;
  // Whether an armed fault failed a call or a file since the last Disarm.
  bool AnyFaultFired() const { return faultsFired_ > 0; }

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
  std::error_code WatchWrites(File& file) override;
  bool WritesSeen(File& file) override { return inner_.WritesSeen(file); }
  void EndWatch(File& file) override { inner_.EndWatch(file); }
  std::error_code Remove(Directory& directory, const Path& name) override;
  std::error_code RenameNoReplace(Directory& directory, const Path& from, const Path& to) override;
  std::error_code Link(Directory& directory, const Path& from, const Path& to) override;
  std::error_code RenameReplacing(Directory& directory, const Path& from, const Path& to) override;
  std::error_code ReplaceKeepingAttributes(Directory& directory, const Path& replacement,
                                           const Path& target) override;
  std::error_code SyncDirectory(Directory& directory) override;

 private:
  bool withoutReplaceFile_ = false;
  struct ArmedCall {
    CallFault fault;
    int seen = 0;
  };
  struct ArmedFile {
    FileFault fault;
    int seen = 0;
  };

  // The armed fault's code when this call is to fail; empty otherwise.
  std::error_code ShouldFail(FileOperation operation, const std::filesystem::path& path);
  // Runs the action, then fails or forwards a call; Answer is a Result or
  // an error_code.
  template <typename Answer, typename Forward>
  Answer Forwarded(FileOperation operation, const std::filesystem::path& path,
                   const std::filesystem::path& to, Forward forward);
  void Announce(FileOperation operation, const std::filesystem::path& path,
                const std::filesystem::path& to);
  static const std::filesystem::path& PathOf(const File& file);
  template <typename Opener>
  Result<std::unique_ptr<File>> Open(FileOperation opening, const std::filesystem::path& path,
                                     Opener opener);
  void Record(FileOperation operation, const std::filesystem::path& path,
              const std::filesystem::path& to, bool succeeded, bool injected);

  FileSystem& inner_;
  std::vector<ArmedCall> armedCalls_;
  std::vector<ArmedFile> armedFiles_;
  std::vector<Call> calls_;
  int faultsFired_ = 0;
  Action before_;
  int announced_ = 0;
};

}  // namespace dravik
