// SPDX-License-Identifier: BSD-2-Clause
#include "FaultyFileSystem.h"

#include <algorithm>
#include <utility>

namespace dravik {

namespace {

// An empty armed path matches every actual path. Otherwise both are compared after lexical
// normalisation only, so "a/./b" matches "a/b", but a symbolic link does not match its target, nor
// a relative path its absolute form.
bool SamePath(const std::filesystem::path& armed, const std::filesystem::path& actual) {
  return armed.empty() || armed.lexically_normal() == actual.lexically_normal();
}

// A File that passes every call on and fails the ones its fault names.
class FaultyFile final : public File {
 public:
  // The fault is this file's own copy, so disarming the file system later does not stop it. The
  // counter is a reference to the file system's, which therefore has to outlive every file it
  // opened.
  FaultyFile(std::unique_ptr<File> inner, std::filesystem::path path,
             FaultyFileSystem::FileFault fault, int& faultsFired)
      : inner_(std::move(inner)),
        path_(std::move(path)),
        fault_(std::move(fault)),
        faultsFired_(faultsFired) {}

  const std::filesystem::path& Path() const { return path_; }
  // Lock, Status and the other calls on open files hand this wrapper itself to the inner file
  // system, so the handle has to be the real file's.
  std::intptr_t NativeHandle() const override { return inner_->NativeHandle(); }
  // The fault's code is reported once a fault has fired, and stays until a write refused by the
  // inner file clears the flag.
  std::error_code Error() const override { return injected_ ? fault_.code : inner_->Error(); }

  // With readFailsAfter at 10 and a buffer of 8, the first full read returns 8 bytes, the second
  // is cut to the 2 left, and the third returns -1 without touching the inner file. At 0 the very
  // first read fails.
  std::int64_t Read(std::span<char> buffer) override {
    if (fault_.readFailsAfter) {
      const std::int64_t left = *fault_.readFailsAfter - bytesRead_;
      if (left <= 0) {
        Injected();
        return -1;
      }
      // Shortening the buffer makes the failure come at the exact byte, whatever block size the
      // caller reads with.
      buffer = buffer.first(static_cast<std::size_t>(
          std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size()))));
    }
    const std::int64_t count = inner_->Read(buffer);
    // Only bytes that arrived use up the allowance; adding the negative count of a failed read
    // would enlarge it.
    if (count > 0)
      bytesRead_ += count;
    return count;
  }

  // Exactly writeFailsAfter bytes still succeed. With a limit of 10 and 8 bytes written, a block
  // of 5 would reach 13, so 2 bytes go through and the call fails; from then on any block that
  // isn't empty fails with nothing written.
  bool Write(std::span<const char> data) override {
    if (fault_.writeFailsAfter &&
        bytesWritten_ + static_cast<std::int64_t>(data.size()) > *fault_.writeFailsAfter) {
      // Like a full disk: what fits reaches the file, then the write fails.
      const auto fits = static_cast<std::size_t>(
          std::max<std::int64_t>(0, *fault_.writeFailsAfter - bytesWritten_));
      // The inner result is not looked at here, since the call reports the injected failure either
      // way.
      if (fits > 0)
        inner_->Write(data.first(fits));
      bytesWritten_ += static_cast<std::int64_t>(fits);
      Injected();
      return false;
    }
    if (!inner_->Write(data)) {
      // This failure is the inner file's own, so Error() has to report its code and not one left
      // from an earlier injected failure.
      injected_ = false;
      return false;
    }
    bytesWritten_ += static_cast<std::int64_t>(data.size());
    return true;
  }

  // Seeking leaves both byte counts alone: the limits are on bytes transferred in total, not on a
  // position in the file.
  bool SeekTo(std::int64_t offset) override { return inner_->SeekTo(offset); }

  bool Sync() override {
    // The inner sync runs even when the failure is to be injected, so only the report is false.
    // Unlike the one in Close(), this fault fires at every call.
    const bool synced = inner_->Sync();
    if (!fault_.syncFails)
      return synced;
    Injected();
    return false;
  }

  bool Close() override {
    // The inner file is closed first, so an injected failure does not keep its handle open. The
    // fault is reported once; a second Close() returns the inner file's answer.
    const bool closed = inner_->Close();
    if (!fault_.closeFails || closeReported_)
      return closed;
    closeReported_ = true;
    Injected();
    return false;
  }

 private:
  void Injected() {
    ++faultsFired_;
    injected_ = true;
  }

  std::unique_ptr<File> inner_;
  std::filesystem::path path_;
  FaultyFileSystem::FileFault fault_;
  int& faultsFired_;
  std::int64_t bytesRead_ = 0;
  std::int64_t bytesWritten_ = 0;
  bool closeReported_ = false;
  bool injected_ = false;  // the last failure was the fault's
};

// The path a call in directory is known by.
std::filesystem::path PathIn(const Directory& directory, const std::filesystem::path& name) {
  // Faults and the call log know a file by this joined path, while the inner file system still
  // gets the directory and the bare name.
  return directory.Path().empty() ? name : directory.Path() / name;
}

}  // namespace

// These names begin the lines of CallLog(), so changing one changes the text that callers compare.
// With no default label, a compiler can warn when a new enumerator has no case.
std::string_view NameOf(FileOperation operation) {
  switch (operation) {
    case FileOperation::openForReading:
      return "OpenForReading";
    case FileOperation::openForWriting:
      return "OpenForWriting";
    case FileOperation::openForSaving:
      return "OpenForSaving";
    case FileOperation::createExclusive:
      return "CreateExclusive";
    case FileOperation::lock:
      return "Lock";
    case FileOperation::sameFile:
      return "SameFile";
    case FileOperation::copyAttributes:
      return "CopyAttributes";
    case FileOperation::link:
      return "Link";
    case FileOperation::renameReplacing:
      return "RenameReplacing";
    case FileOperation::replaceKeepingAttributes:
      return "ReplaceKeepingAttributes";
    case FileOperation::syncDirectory:
      return "SyncDirectory";
    case FileOperation::exists:
      return "Exists";
    case FileOperation::remove:
      return "Remove";
    case FileOperation::renameNoReplace:
      return "RenameNoReplace";
    case FileOperation::resolveLinks:
      return "ResolveLinks";
    case FileOperation::openDirectory:
      return "OpenDirectory";
    case FileOperation::status:
      return "Status";
    case FileOperation::names:
      return "Names";
    case FileOperation::kindOf:
      return "KindOf";
    case FileOperation::openSubdirectory:
      return "OpenSubdirectory";
    case FileOperation::atItsPath:
      return "AtItsPath";
    case FileOperation::watchWrites:
      return "WatchWrites";
  }
  return "?";
}

// Creating the file still works; its first write that isn't empty fails with nothing stored,
// because the allowance is 0.
FaultyFileSystem::FileFault FaultyFileSystem::FullDiskForTheNewFile() {
  FileFault full;
  full.opening = FileOperation::createExclusive;
  full.writeFailsAfter = 0;
  full.code = std::make_error_code(std::errc::no_space_on_device);
  return full;
}

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

void FaultyFileSystem::Fail(CallFault fault) {
  armedCalls_.push_back({std::move(fault)});
}

void FaultyFileSystem::Fail(FileFault fault) {
  armedFiles_.push_back({std::move(fault)});
}

// The call log, the hook and the running call number stay as they are. Files already open keep
// their faults, and can raise the counter again after this reset.
void FaultyFileSystem::Disarm() {
  armedCalls_.clear();
  armedFiles_.clear();
  faultsFired_ = 0;
}

// A line reads like "RenameNoReplace a.tmp -> a.bak !", where the mark means an injected failure.
// A failure of the inner file system's own gets no mark, and files of the same name in different
// directories look alike.
std::vector<std::string> FaultyFileSystem::CallLog() const {
  std::vector<std::string> log;
  for (const Call& call : calls_) {
    std::string text(NameOf(call.operation));
    text += ' ';
    text += call.path.filename().string();
    if (!call.to.empty()) {
      text += " -> ";
      text += call.to.filename().string();
    }
    if (call.injected)
      text += " !";
    log.push_back(std::move(text));
  }
  return log;
}

// A fault with nth at 2 lets the first matching call pass, fails the second and lets the third
// pass; nth at 0 fails each one. When several faults hit the same call, the last one armed gives
// the code, and the counter still rises by one.
std::error_code FaultyFileSystem::ShouldFail(FileOperation operation,
                                             const std::filesystem::path& path) {
  std::error_code code;
  for (ArmedCall& armed : armedCalls_) {
    if (armed.fault.operation != operation || !SamePath(armed.fault.path, path))
      continue;
    // The loop goes on after a hit so that every matching fault counts this call; stopping early
    // would shift the nth of those armed later.
    ++armed.seen;
    if (armed.fault.nth == 0 || armed.fault.nth == armed.seen)
      code = armed.fault.code;
  }
  if (code)
    ++faultsFired_;
  return code;
}

void FaultyFileSystem::Record(FileOperation operation, const std::filesystem::path& path,
                              const std::filesystem::path& to, bool succeeded, bool injected) {
  calls_.push_back({operation, path, to, succeeded, injected});
}

// The hook runs before any fault is looked up and before the inner file system is reached. If it
// ends the process, as a raised signal may, the call has neither happened nor been recorded.
void FaultyFileSystem::Announce(FileOperation operation, const std::filesystem::path& path,
                                const std::filesystem::path& to) {
  ++announced_;
  if (before_)
    before_(announced_, operation, path, to);
}

// A file that this class did not open has the empty path, which only faults armed without a path
// match. The static object keeps the returned reference valid.
const std::filesystem::path& FaultyFileSystem::PathOf(const File& file) {
  static const std::filesystem::path unknown;
  const auto* faulty = dynamic_cast<const FaultyFile*>(&file);
  return faulty ? faulty->Path() : unknown;
}

namespace {

bool Succeeded(const std::error_code& error) {
  return !error;
}
// For a Result this means that an answer came, whatever it says: a SameFile() that answers false
// is recorded as succeeded.
template <typename T>
bool Succeeded(const Result<T>& result) {
  return static_cast<bool>(result);
}

}  // namespace

// The common path of most calls: announce, look for a fault, then forward and record. An injected
// failure never reaches the inner file system, so the disk stays unchanged. Only path is matched
// against faults; to just goes to the hook and the log, so a rename is armed by its source.
template <typename Answer, typename Forward>
Answer FaultyFileSystem::Forwarded(FileOperation operation, const std::filesystem::path& path,
                                   const std::filesystem::path& to, Forward forward) {
  Announce(operation, path, to);
  if (const std::error_code code = ShouldFail(operation, path)) {
    Record(operation, path, to, false, true);
    return Answer(code);
  }
  Answer answer = forward();
  Record(operation, path, to, Succeeded(answer), false);
  return answer;
}

// A call fault stops the opening itself, while a file fault lets it succeed and breaks the file
// later. Openings that fail are not counted towards nthOpen.
template <typename Opener>
Result<std::unique_ptr<File>> FaultyFileSystem::Open(FileOperation opening,
                                                     const std::filesystem::path& path,
                                                     Opener opener) {
  Result<std::unique_ptr<File>> file =
      Forwarded<Result<std::unique_ptr<File>>>(opening, path, {}, opener);
  if (!file)
    return file;
  for (ArmedFile& armed : armedFiles_) {
    if (armed.fault.opening != opening || !SamePath(armed.fault.path, path))
      continue;
    // Counting ends at the fault that is taken. With two faults armed for the same path, both with
    // nthOpen at 1, the first opening takes the first fault; the second opening is number 2 for
    // that one but number 1 for the other, which then applies.
    ++armed.seen;
    if (armed.fault.nthOpen != 0 && armed.fault.nthOpen != armed.seen)
      continue;
    // The first matching fault arms the file; one per file is enough.
    return std::unique_ptr<File>(
        std::make_unique<FaultyFile>(std::move(*file), path, armed.fault, faultsFired_));
  }
  // Unarmed, but still known by its path for the calls on open files.
  return std::unique_ptr<File>(
      std::make_unique<FaultyFile>(std::move(*file), path, FileFault{}, faultsFired_));
}

Result<std::unique_ptr<File>> FaultyFileSystem::OpenForReading(const Path& path) {
  return Open(FileOperation::openForReading, path, [&] { return inner_.OpenForReading(path); });
}

Result<std::unique_ptr<File>> FaultyFileSystem::OpenForWriting(const Path& path) {
  return Open(FileOperation::openForWriting, path, [&] { return inner_.OpenForWriting(path); });
}

Result<FileSystem::Path> FaultyFileSystem::ResolveLinks(const Path& path) {
  return Forwarded<Result<Path>>(FileOperation::resolveLinks, path, {},
                                 [&] { return inner_.ResolveLinks(path); });
}

Result<std::unique_ptr<Directory>> FaultyFileSystem::OpenDirectory(const Path& path) {
  return Forwarded<Result<std::unique_ptr<Directory>>>(FileOperation::openDirectory, path, {},
                                                       [&] { return inner_.OpenDirectory(path); });
}

Result<std::unique_ptr<File>> FaultyFileSystem::OpenForSaving(Directory& directory,
                                                              const Path& name) {
  return Open(FileOperation::openForSaving, PathIn(directory, name),
              [&] { return inner_.OpenForSaving(directory, name); });
}

Result<std::unique_ptr<File>> FaultyFileSystem::CreateExclusive(Directory& directory,
                                                                const Path& name) {
  return Open(FileOperation::createExclusive, PathIn(directory, name),
              [&] { return inner_.CreateExclusive(directory, name); });
}

std::error_code FaultyFileSystem::Lock(File& file) {
  return Forwarded<std::error_code>(FileOperation::lock, PathOf(file), {},
                                    [&] { return inner_.Lock(file); });
}

Result<FileStatus> FaultyFileSystem::Status(File& file) {
  return Forwarded<Result<FileStatus>>(FileOperation::status, PathOf(file), {},
                                       [&] { return inner_.Status(file); });
}

// The fault is matched by the name looked up in the directory, not by the path of the open file.
Result<bool> FaultyFileSystem::SameFile(File& file, Directory& directory, const Path& name) {
  return Forwarded<Result<bool>>(FileOperation::sameFile, PathIn(directory, name), {},
                                 [&] { return inner_.SameFile(file, directory, name); });
}

// A fault for this call is armed with the path of the file the attributes come from.
std::error_code FaultyFileSystem::CopyAttributes(File& from, File& to) {
  return Forwarded<std::error_code>(FileOperation::copyAttributes, PathOf(from), PathOf(to),
                                    [&] { return inner_.CopyAttributes(from, to); });
}

// An injected fault turns the answer round instead of returning its code, so the inner file system
// has to be asked first. An error from there stays an error, though the call still counts as
// injected.
Result<bool> FaultyFileSystem::Exists(Directory& directory, const Path& name) {
  const Path path = PathIn(directory, name);
  Announce(FileOperation::exists, path, {});
  Result<bool> truth = inner_.Exists(directory, name);
  const bool injected = static_cast<bool>(ShouldFail(FileOperation::exists, path));
  if (injected && truth)
    truth = !*truth;
  Record(FileOperation::exists, path, {}, truth && *truth, injected);
  return truth;
}

Result<std::vector<FileSystem::Path>> FaultyFileSystem::Names(Directory& directory) {
  return Forwarded<Result<std::vector<Path>>>(FileOperation::names, directory.Path(), {},
                                              [&] { return inner_.Names(directory); });
}

// Like Exists, wrong when it fails: nothing where something stands, a file
// where nothing does.
Result<EntryKind> FaultyFileSystem::KindOf(Directory& directory, const Path& name) {
  const Path path = PathIn(directory, name);
  Announce(FileOperation::kindOf, path, {});
  Result<EntryKind> truth = inner_.KindOf(directory, name);
  const bool injected = static_cast<bool>(ShouldFail(FileOperation::kindOf, path));
  if (injected && truth)
    truth = *truth == EntryKind::none ? EntryKind::file : EntryKind::none;
  // Success in the record means that something stands there, so a correct answer of none is
  // recorded as not succeeded.
  Record(FileOperation::kindOf, path, {}, truth && *truth != EntryKind::none, injected);
  return truth;
}

Result<std::unique_ptr<Directory>> FaultyFileSystem::OpenSubdirectory(Directory& directory,
                                                                      const Path& name) {
  return Forwarded<Result<std::unique_ptr<Directory>>>(
      FileOperation::openSubdirectory, PathIn(directory, name), {},
      [&] { return inner_.OpenSubdirectory(directory, name); });
}

// A folder's path that an armed fault fails leads elsewhere.
Result<bool> FaultyFileSystem::AtItsPath(Directory& directory) {
  Announce(FileOperation::atItsPath, directory.Path(), {});
  Result<bool> truth = inner_.AtItsPath(directory);
  const bool injected = static_cast<bool>(ShouldFail(FileOperation::atItsPath, directory.Path()));
  // Here the fault also replaces an error of the inner call, where Exists() and KindOf() would let
  // the error stand.
  if (injected)
    truth = false;
  Record(FileOperation::atItsPath, directory.Path(), {}, truth && *truth, injected);
  return truth;
}

std::error_code FaultyFileSystem::WatchWrites(File& file) {
  return Forwarded<std::error_code>(FileOperation::watchWrites, PathOf(file), {},
                                    [&] { return inner_.WatchWrites(file); });
}

std::error_code FaultyFileSystem::Remove(Directory& directory, const Path& name) {
  return Forwarded<std::error_code>(FileOperation::remove, PathIn(directory, name), {},
                                    [&] { return inner_.Remove(directory, name); });
}

std::error_code FaultyFileSystem::RenameNoReplace(Directory& directory, const Path& from,
                                                  const Path& to) {
  return Forwarded<std::error_code>(FileOperation::renameNoReplace, PathIn(directory, from),
                                    PathIn(directory, to),
                                    [&] { return inner_.RenameNoReplace(directory, from, to); });
}

std::error_code FaultyFileSystem::Link(Directory& directory, const Path& from, const Path& to) {
  return Forwarded<std::error_code>(FileOperation::link, PathIn(directory, from),
                                    PathIn(directory, to),
                                    [&] { return inner_.Link(directory, from, to); });
}

std::error_code FaultyFileSystem::RenameReplacing(Directory& directory, const Path& from,
                                                  const Path& to) {
  return Forwarded<std::error_code>(FileOperation::renameReplacing, PathIn(directory, from),
                                    PathIn(directory, to),
                                    [&] { return inner_.RenameReplacing(directory, from, to); });
}

std::error_code FaultyFileSystem::ReplaceKeepingAttributes(Directory& directory,
                                                           const Path& replacement,
                                                           const Path& target) {
  return Forwarded<std::error_code>(FileOperation::replaceKeepingAttributes,
                                    PathIn(directory, replacement), PathIn(directory, target), [&] {
                                      // The refusal sits inside the forwarded call, so an armed
                                      // fault takes precedence over it. It is recorded as an
                                      // ordinary failure: no mark in the log, and the fault
                                      // counter does not move.
                                      return withoutReplaceFile_
                                                 ? std::make_error_code(std::errc::not_supported)
                                                 : inner_.ReplaceKeepingAttributes(
                                                       directory, replacement, target);
                                    });
}

std::error_code FaultyFileSystem::SyncDirectory(Directory& directory) {
  // The directory's own path is what a fault has to name here, and its last component is what the
  // log shows.
  return Forwarded<std::error_code>(FileOperation::syncDirectory, directory.Path(), {},
                                    [&] { return inner_.SyncDirectory(directory); });
}

}  // namespace dravik
