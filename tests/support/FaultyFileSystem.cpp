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
  FaultyFile(std::unique_ptr<File> inner, FaultyFileSystem::FileFault fault, int& faultsFired)
      : inner_(std::move(inner)), fault_(std::move(fault)), faultsFired_(faultsFired) {}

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
    if (call.operation == FileOperation::renameNoReplace) {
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

std::unique_ptr<File> FaultyFileSystem::Open(FileOperation opening,
                                             const std::filesystem::path& path) {
  if (ShouldFail(opening, path)) {
    Record(opening, path, {}, false, true);
    return nullptr;
  }
  std::unique_ptr<File> file = opening == FileOperation::openForReading
                                   ? inner_.OpenForReading(path)
                                   : inner_.OpenForWriting(path);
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
    return std::make_unique<FaultyFile>(std::move(file), armed.fault, faultsFired_);
  }
  return file;
}

std::unique_ptr<File> FaultyFileSystem::OpenForReading(const std::filesystem::path& path) {
  return Open(FileOperation::openForReading, path);
}

std::unique_ptr<File> FaultyFileSystem::OpenForWriting(const std::filesystem::path& path) {
  return Open(FileOperation::openForWriting, path);
}

bool FaultyFileSystem::Exists(const std::filesystem::path& path) {
  const bool truth = inner_.Exists(path);
  const bool injected = ShouldFail(FileOperation::exists, path);
  const bool answer = injected ? !truth : truth;
  Record(FileOperation::exists, path, {}, answer, injected);
  return answer;
}

bool FaultyFileSystem::Remove(const std::filesystem::path& path) {
  if (ShouldFail(FileOperation::remove, path)) {
    Record(FileOperation::remove, path, {}, false, true);
    return false;
  }
  const bool removed = inner_.Remove(path);
  Record(FileOperation::remove, path, {}, removed, false);
  return removed;
}

bool FaultyFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  if (ShouldFail(FileOperation::renameNoReplace, from)) {
    Record(FileOperation::renameNoReplace, from, to, false, true);
    return false;
  }
  const bool renamed = inner_.RenameNoReplace(from, to);
  Record(FileOperation::renameNoReplace, from, to, renamed, false);
  return renamed;
}

std::optional<std::filesystem::path> FaultyFileSystem::ResolveLinks(
    const std::filesystem::path& path) {
  if (ShouldFail(FileOperation::resolveLinks, path)) {
    Record(FileOperation::resolveLinks, path, {}, false, true);
    return std::nullopt;
  }
  std::optional<std::filesystem::path> resolved = inner_.ResolveLinks(path);
  Record(FileOperation::resolveLinks, path, {}, resolved.has_value(), false);
  return resolved;
}

}  // namespace dravik
