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
  replaceWithBackup,
  syncDirectory,
  resolveLinks,
};

std::string_view NameOf(FileOperation operation);

// A FileSystem that forwards every call to another one (the real file system
// by default) and fails exactly the calls a test armed, so a test can prove
// what each failure leaves on disk.
//
// A failed call does not reach the inner file system: an open answers null,
// the calls that answer bool answer false, ReplaceWithBackup failed,
// ResolveLinks nullopt, and Exists answers the opposite of the truth (its
// only way to fail is to be wrong). The calls on an open file (Lock,
// SameFile, CopyAttributes) match by the path the file was opened at.
//
// A test can also act before each call reaches the inner file system
// (BeforeEachCall), to plant a link or a file at a name at one exact step.
// Files opened through it can be armed too: a write that fails once more
// than N bytes went to the file (the bytes up to N do reach it, like a full
// disk), a failing Sync or Close, a read that fails after N bytes. Every call
// is recorded in order.
class FaultyFileSystem final : public FileSystem {
 public:
  // Fails the nth call (1-based; 0 for every one) of operation whose path
  // (for the renames and Link: their source) is path; an empty path matches any.
  struct CallFault {
    FileOperation operation = FileOperation::openForReading;
    std::filesystem::path path;
    int nth = 1;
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

  explicit FaultyFileSystem(FileSystem& inner = RealFileSystem::Instance());

  void Fail(CallFault fault);
  void Fail(FileFault fault);
  void BeforeEachCall(Action action) { before_ = std::move(action); }
  // Forgets every armed fault and the counts of calls seen for them.
  void Disarm();
  // As a file system without Windows' ReplaceFile (FAT, many network
  // shares): ReplaceWithBackup answers unsupported and the save takes the
  // way of links and renames. Where the system has no ReplaceFile at all,
  // that is the way anyhow.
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

  std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenForWriting(const std::filesystem::path& path) override;
  bool Exists(const std::filesystem::path& path) override;
  bool Remove(const std::filesystem::path& path) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::unique_ptr<File> OpenForSaving(const std::filesystem::path& path) override;
  std::unique_ptr<File> CreateExclusive(const std::filesystem::path& path) override;
  bool Lock(File& file) override;
  bool SameFile(File& file, const std::filesystem::path& path) override;
  bool CopyAttributes(File& from, File& to) override;
  bool Link(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Replacement ReplaceWithBackup(const std::filesystem::path& replacement,
                                const std::filesystem::path& target,
                                const std::filesystem::path& backup) override;
  bool SyncDirectory(const std::filesystem::path& directory) override;
  std::optional<std::filesystem::path> ResolveLinks(const std::filesystem::path& path) override;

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

  bool ShouldFail(FileOperation operation, const std::filesystem::path& path);
  // Runs the action, then fails or forwards a call that answers bool.
  template <typename Forward>
  bool Forwarded(FileOperation operation, const std::filesystem::path& path,
                 const std::filesystem::path& to, Forward forward);
  void Announce(FileOperation operation, const std::filesystem::path& path,
                const std::filesystem::path& to);
  static const std::filesystem::path& PathOf(const File& file);
  std::unique_ptr<File> Open(FileOperation opening, const std::filesystem::path& path);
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
