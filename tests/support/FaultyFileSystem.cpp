// SPDX-License-Identifier: BSD-2-Clause
#include "FaultyFileSystem.h"

#include <algorithm>
#include <utility>

namespace dravik {

namespace {

bool SamePath(const std::filesystem::path& armed, const std::filesystem::path& actual) {
  return armed.empty() || armed.lexically_normal() == actual.lexically_normal();
}

// A File that passes every call on and fails the ones its fault names.
class FaultyFile final : public File {
 public:
  FaultyFile(std::unique_ptr<File> inner, std::filesystem::path path,
             FaultyFileSystem::FileFault fault, int& faultsFired)
      : inner_(std::move(inner)),
        path_(std::move(path)),
        fault_(std::move(fault)),
        faultsFired_(faultsFired) {}

  const std::filesystem::path& Path() const { return path_; }
  std::intptr_t NativeHandle() const override { return inner_->NativeHandle(); }

  std::int64_t Read(std::span<char> buffer) override {
    if (fault_.readFailsAfter) {
      const std::int64_t left = *fault_.readFailsAfter - bytesRead_;
      if (left <= 0) {
        ++faultsFired_;
        return -1;
      }
      buffer = buffer.first(static_cast<std::size_t>(
          std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size()))));
    }
    const std::int64_t count = inner_->Read(buffer);
    if (count > 0)
      bytesRead_ += count;
    return count;
  }

  bool Write(std::span<const char> data) override {
    if (fault_.writeFailsAfter &&
        bytesWritten_ + static_cast<std::int64_t>(data.size()) > *fault_.writeFailsAfter) {
      // Like a full disk: what fits reaches the file, then the write fails.
      const auto fits = static_cast<std::size_t>(
          std::max<std::int64_t>(0, *fault_.writeFailsAfter - bytesWritten_));
      if (fits > 0)
        inner_->Write(data.first(fits));
      bytesWritten_ += static_cast<std::int64_t>(fits);
      ++faultsFired_;
      return false;
    }
    if (!inner_->Write(data))
      return false;
    bytesWritten_ += static_cast<std::int64_t>(data.size());
    return true;
  }

  bool SeekTo(std::int64_t offset) override { return inner_->SeekTo(offset); }

  bool Sync() override {
    const bool synced = inner_->Sync();
    if (!fault_.syncFails)
      return synced;
    ++faultsFired_;
    return false;
  }

  bool Close() override {
    const bool closed = inner_->Close();
    if (!fault_.closeFails || closeReported_)
      return closed;
    closeReported_ = true;
    ++faultsFired_;
    return false;
  }

 private:
  std::unique_ptr<File> inner_;
  std::filesystem::path path_;
  FaultyFileSystem::FileFault fault_;
  int& faultsFired_;
  std::int64_t bytesRead_ = 0;
  std::int64_t bytesWritten_ = 0;
  bool closeReported_ = false;
};

}  // namespace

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
    case FileOperation::replaceWithBackup:
      return "ReplaceWithBackup";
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
  }
  return "?";
}

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

void FaultyFileSystem::Fail(CallFault fault) {
  armedCalls_.push_back({std::move(fault)});
}

void FaultyFileSystem::Fail(FileFault fault) {
  armedFiles_.push_back({std::move(fault)});
}

void FaultyFileSystem::Disarm() {
  armedCalls_.clear();
  armedFiles_.clear();
  faultsFired_ = 0;
}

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

bool FaultyFileSystem::ShouldFail(FileOperation operation, const std::filesystem::path& path) {
  bool fail = false;
  for (ArmedCall& armed : armedCalls_) {
    if (armed.fault.operation != operation || !SamePath(armed.fault.path, path))
      continue;
    ++armed.seen;
    if (armed.fault.nth == 0 || armed.fault.nth == armed.seen)
      fail = true;
  }
  if (fail)
    ++faultsFired_;
  return fail;
}

void FaultyFileSystem::Record(FileOperation operation, const std::filesystem::path& path,
                              const std::filesystem::path& to, bool succeeded, bool injected) {
  calls_.push_back({operation, path, to, succeeded, injected});
}

void FaultyFileSystem::Announce(FileOperation operation, const std::filesystem::path& path,
                                const std::filesystem::path& to) {
  ++announced_;
  if (before_)
    before_(announced_, operation, path, to);
}

const std::filesystem::path& FaultyFileSystem::PathOf(const File& file) {
  static const std::filesystem::path unknown;
  const auto* faulty = dynamic_cast<const FaultyFile*>(&file);
  return faulty ? faulty->Path() : unknown;
}

template <typename Forward>
bool FaultyFileSystem::Forwarded(FileOperation operation, const std::filesystem::path& path,
                                 const std::filesystem::path& to, Forward forward) {
  Announce(operation, path, to);
  if (ShouldFail(operation, path)) {
    Record(operation, path, to, false, true);
    return false;
  }
  const bool succeeded = forward();
  Record(operation, path, to, succeeded, false);
  return succeeded;
}

std::unique_ptr<File> FaultyFileSystem::Open(FileOperation opening,
                                             const std::filesystem::path& path) {
  Announce(opening, path, {});
  if (ShouldFail(opening, path)) {
    Record(opening, path, {}, false, true);
    return nullptr;
  }
  std::unique_ptr<File> file;
  switch (opening) {
    case FileOperation::openForWriting:
      file = inner_.OpenForWriting(path);
      break;
    case FileOperation::openForSaving:
      file = inner_.OpenForSaving(path);
      break;
    case FileOperation::createExclusive:
      file = inner_.CreateExclusive(path);
      break;
    default:
      file = inner_.OpenForReading(path);
      break;
  }
  Record(opening, path, {}, file != nullptr, false);
  if (!file)
    return nullptr;
  for (ArmedFile& armed : armedFiles_) {
    if (armed.fault.opening != opening || !SamePath(armed.fault.path, path))
      continue;
    ++armed.seen;
    if (armed.fault.nthOpen != 0 && armed.fault.nthOpen != armed.seen)
      continue;
    // The first matching fault arms the file; one per file is enough.
    return std::make_unique<FaultyFile>(std::move(file), path, armed.fault, faultsFired_);
  }
  // Unarmed, but still known by its path for the calls on open files.
  return std::make_unique<FaultyFile>(std::move(file), path, FileFault{}, faultsFired_);
}

std::unique_ptr<File> FaultyFileSystem::OpenForSaving(const std::filesystem::path& path) {
  return Open(FileOperation::openForSaving, path);
}

std::unique_ptr<File> FaultyFileSystem::CreateExclusive(const std::filesystem::path& path) {
  return Open(FileOperation::createExclusive, path);
}

bool FaultyFileSystem::Lock(File& file) {
  return Forwarded(FileOperation::lock, PathOf(file), {}, [&] { return inner_.Lock(file); });
}

bool FaultyFileSystem::SameFile(File& file, const std::filesystem::path& path) {
  return Forwarded(FileOperation::sameFile, path, {}, [&] { return inner_.SameFile(file, path); });
}

bool FaultyFileSystem::CopyAttributes(File& from, File& to) {
  return Forwarded(FileOperation::copyAttributes, PathOf(from), PathOf(to),
                   [&] { return inner_.CopyAttributes(from, to); });
}

bool FaultyFileSystem::Link(const std::filesystem::path& from, const std::filesystem::path& to) {
  return Forwarded(FileOperation::link, from, to, [&] { return inner_.Link(from, to); });
}

bool FaultyFileSystem::RenameReplacing(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  return Forwarded(FileOperation::renameReplacing, from, to,
                   [&] { return inner_.RenameReplacing(from, to); });
}

FileSystem::Replacement FaultyFileSystem::ReplaceWithBackup(
    const std::filesystem::path& replacement, const std::filesystem::path& target,
    const std::filesystem::path& backup) {
  Replacement answer = Replacement::failed;
  const bool succeeded = Forwarded(FileOperation::replaceWithBackup, replacement, target, [&] {
    answer = withoutReplaceFile_ ? Replacement::unsupported
                                 : inner_.ReplaceWithBackup(replacement, target, backup);
    return answer != Replacement::failed;
  });
  return succeeded ? answer : Replacement::failed;
}

bool FaultyFileSystem::SyncDirectory(const std::filesystem::path& directory) {
  return Forwarded(FileOperation::syncDirectory, directory, {},
                   [&] { return inner_.SyncDirectory(directory); });
}

std::unique_ptr<File> FaultyFileSystem::OpenForReading(const std::filesystem::path& path) {
  return Open(FileOperation::openForReading, path);
}

std::unique_ptr<File> FaultyFileSystem::OpenForWriting(const std::filesystem::path& path) {
  return Open(FileOperation::openForWriting, path);
}

bool FaultyFileSystem::Exists(const std::filesystem::path& path) {
  Announce(FileOperation::exists, path, {});
  const bool truth = inner_.Exists(path);
  const bool injected = ShouldFail(FileOperation::exists, path);
  const bool answer = injected ? !truth : truth;
  Record(FileOperation::exists, path, {}, answer, injected);
  return answer;
}

bool FaultyFileSystem::Remove(const std::filesystem::path& path) {
  return Forwarded(FileOperation::remove, path, {}, [&] { return inner_.Remove(path); });
}

bool FaultyFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  return Forwarded(FileOperation::renameNoReplace, from, to,
                   [&] { return inner_.RenameNoReplace(from, to); });
}

std::optional<std::filesystem::path> FaultyFileSystem::ResolveLinks(
    const std::filesystem::path& path) {
  Announce(FileOperation::resolveLinks, path, {});
  if (ShouldFail(FileOperation::resolveLinks, path)) {
    Record(FileOperation::resolveLinks, path, {}, false, true);
    return std::nullopt;
  }
  std::optional<std::filesystem::path> resolved = inner_.ResolveLinks(path);
  Record(FileOperation::resolveLinks, path, {}, resolved.has_value(), false);
  return resolved;
}

}  // namespace dravik
