#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <filesystem>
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
  exists,
  remove,
  renameNoReplace,
  resolveLinks,
};

std::string_view NameOf(FileOperation operation);

// A FileSystem that forwards every call to another one (the real file system
// by default) and fails exactly the calls a test armed, so a test can prove
// what each failure leaves on disk.
//
// A failed call does not reach the inner file system: an open answers null,
// Remove and RenameNoReplace answer false, ResolveLinks nullopt, and Exists
// answers the opposite of the truth (its only way to fail is to be wrong).
// Files opened through it can be armed too: a write that fails once more
// than N bytes went to the file (the bytes up to N do reach it, like a full
// disk), a failing Sync or Close, a read that fails after N bytes. Every call
// is recorded in order.
class FaultyFileSystem final : public FileSystem {
 public:
  // Fails the nth call (1-based; 0 for every one) of operation whose path
  // (for RenameNoReplace: its source) is path; an empty path matches any.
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
    std::filesystem::path to;  // RenameNoReplace only
    bool succeeded;
    bool injected;  // failed by an armed fault
  };

  explicit FaultyFileSystem(FileSystem& inner = RealFileSystem::Instance());

  void Fail(CallFault fault);
  void Fail(FileFault fault);
  // Forgets every armed fault and the counts of calls seen for them.
  void Disarm();

  const std::vector<Call>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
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
  std::optional<std::filesystem::path> ResolveLinks(const std::filesystem::path& path) override;

 private:
  struct ArmedCall {
    CallFault fault;
    int seen = 0;
  };
  struct ArmedFile {
    FileFault fault;
    int seen = 0;
  };

  bool ShouldFail(FileOperation operation, const std::filesystem::path& path);
  std::unique_ptr<File> Open(FileOperation opening, const std::filesystem::path& path);
  void Record(FileOperation operation, const std::filesystem::path& path,
              const std::filesystem::path& to, bool succeeded, bool injected);

  FileSystem& inner_;
  std::vector<ArmedCall> armedCalls_;
  std::vector<ArmedFile> armedFiles_;
  std::vector<Call> calls_;
  int faultsFired_ = 0;
};

}  // namespace dravik
