// SPDX-License-Identifier: BSD-2-Clause
#include "CliFileSystems.h"

#include "CommandLine.h"
#include "ConsoleIo.h"

#include <array>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <cstdlib>
#else
#include <random>
#endif

namespace dravik::cli {
namespace {

class RecordingFile final : public File {
 public:
  RecordingFile(std::unique_ptr<File> file, ReasonRecordingFileSystem& owner)
      : file_(std::move(file)), owner_(owner) {}

  std::int64_t Read(std::span<char> buffer) override {
    ClearSystemError();
    const std::int64_t count = file_->Read(buffer);
    if (count < 0)
      owner_.Record();
    return count;
  }
  bool Write(std::span<const char> data) override {
    ClearSystemError();
    return Checked(file_->Write(data));
  }
  bool SeekTo(std::int64_t offset) override {
    ClearSystemError();
    return Checked(file_->SeekTo(offset));
  }
  bool Sync() override {
    ClearSystemError();
    return Checked(file_->Sync());
  }
  bool Close() override {
    ClearSystemError();
    return Checked(file_->Close());
  }
  std::intptr_t NativeHandle() const override { return file_->NativeHandle(); }

 private:
  bool Checked(bool succeeded) {
    if (!succeeded)
      owner_.Record();
    return succeeded;
  }

  std::unique_ptr<File> file_;
  ReasonRecordingFileSystem& owner_;
};

}  // namespace

std::string ReasonRecordingFileSystem::TakeReason() {
  return std::exchange(reason_, std::string());
}

void ReasonRecordingFileSystem::Record(const std::filesystem::path* path) {
  const int code = LastSystemError();
  if (code != 0) {
    reason_ = SystemErrorText(code);
    return;
  }
  // The one failure without a system error: a path that is there but no
  // regular file, which the file system refuses to read.
  std::error_code error;
  if (path != nullptr && std::filesystem::exists(*path, error)) {
    reason_ = std::filesystem::is_directory(*path, error)
                  ? SystemErrorText(static_cast<int>(std::errc::is_a_directory))
                  : std::string("Not a regular file");
    return;
  }
  reason_.clear();
}

bool ReasonRecordingFileSystem::Checked(bool succeeded) {
  if (!succeeded)
    Record();
  return succeeded;
}

std::unique_ptr<File> ReasonRecordingFileSystem::Opened(std::unique_ptr<File> file,
                                                        const std::filesystem::path* path) {
  if (!file) {
    Record(path);
    return nullptr;
  }
  return std::make_unique<RecordingFile>(std::move(file), *this);
}

std::unique_ptr<File> ReasonRecordingFileSystem::OpenForReading(const std::filesystem::path& path) {
  ClearSystemError();
  return Opened(Inner().OpenForReading(path), &path);
}

std::unique_ptr<File> ReasonRecordingFileSystem::OpenForWriting(const std::filesystem::path& path) {
  ClearSystemError();
  return Opened(Inner().OpenForWriting(path), nullptr);
}

std::unique_ptr<File> ReasonRecordingFileSystem::OpenForSaving(const std::filesystem::path& path) {
  ClearSystemError();
  return Opened(Inner().OpenForSaving(path), &path);
}

std::unique_ptr<File> ReasonRecordingFileSystem::CreateExclusive(
    const std::filesystem::path& path) {
  ClearSystemError();
  return Opened(Inner().CreateExclusive(path), nullptr);
}

bool ReasonRecordingFileSystem::Lock(File& file) {
  ClearSystemError();
  return Checked(Inner().Lock(file));
}

bool ReasonRecordingFileSystem::CopyAttributes(File& from, File& to) {
  ClearSystemError();
  return Checked(Inner().CopyAttributes(from, to));
}

bool ReasonRecordingFileSystem::Remove(const std::filesystem::path& path) {
  ClearSystemError();
  return Checked(Inner().Remove(path));
}

bool ReasonRecordingFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                                const std::filesystem::path& to) {
  ClearSystemError();
  return Checked(Inner().RenameNoReplace(from, to));
}

bool ReasonRecordingFileSystem::Link(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  ClearSystemError();
  return Checked(Inner().Link(from, to));
}

bool ReasonRecordingFileSystem::RenameReplacing(const std::filesystem::path& from,
                                                const std::filesystem::path& to) {
  ClearSystemError();
  return Checked(Inner().RenameReplacing(from, to));
}

bool ReasonRecordingFileSystem::SyncDirectory(const std::filesystem::path& directory) {
  ClearSystemError();
  return Checked(Inner().SyncDirectory(directory));
}

std::optional<std::filesystem::path> ReasonRecordingFileSystem::ResolveLinks(
    const std::filesystem::path& path) {
  ClearSystemError();
  std::optional<std::filesystem::path> resolved = Inner().ResolveLinks(path);
  if (!resolved)
    Record();
  return resolved;
}

// --- Standard input ---------------------------------------------------------------

std::unique_ptr<SpooledStandardInput> SpooledStandardInput::Spool(FileSystem& fileSystem,
                                                                  std::string& error) {
  std::error_code code;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(code);
  if (code) {
    error = "no temporary directory for standard input: " + code.message();
    return nullptr;
  }
  // A directory of our own, made in one step with only our access, so that
  // nobody can put a link where the copy goes.
#ifdef _WIN32
  std::filesystem::path directory;
  std::random_device random;
  for (int attempt = 0; directory.empty(); ++attempt) {
    const std::filesystem::path candidate =
        temporary / ("dravik-cli-" + std::to_string(random()) + std::to_string(random()));
    if (std::filesystem::create_directory(candidate, code)) {
      directory = candidate;
    } else if (code || attempt == 100) {
      error = "cannot make a temporary directory for standard input: " + code.message();
      return nullptr;
    }
  }
#else
  std::string pattern = (temporary / "dravik-cli-XXXXXX").string();
  ClearSystemError();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a temporary directory for standard input: " +
            SystemErrorText(LastSystemError());
    return nullptr;
  }
  const std::filesystem::path directory = pattern;
#endif
  std::unique_ptr<SpooledStandardInput> spooled(
      new SpooledStandardInput(directory, directory / "standard-input"));

  ClearSystemError();
  std::unique_ptr<File> copy = fileSystem.OpenForWriting(spooled->Path());
  if (!copy) {
    error =
        "cannot make a temporary file for standard input: " + SystemErrorText(LastSystemError());
    return nullptr;
  }
  std::vector<char> block(64 * 1024);
  for (;;) {
    ClearSystemError();
    const std::int64_t count = ReadStandardInput(block);
    if (count < 0) {
      error = "Error reading standard input: " + SystemErrorText(LastSystemError());
      return nullptr;
    }
    if (count == 0)
      break;
    ClearSystemError();
    if (!copy->Write(std::span<const char>(block.data(), static_cast<std::size_t>(count)))) {
      error =
          "Error copying standard input to a temporary file: " + SystemErrorText(LastSystemError());
      return nullptr;
    }
  }
  ClearSystemError();
  if (!copy->Close()) {
    error =
        "Error copying standard input to a temporary file: " + SystemErrorText(LastSystemError());
    return nullptr;
  }
  return spooled;
}

SpooledStandardInput::~SpooledStandardInput() {
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
  std::filesystem::remove(directory_, ignored);
}

bool StandardInputFileSystem::IsStandardInput(const std::filesystem::path& path) const {
  return path == std::filesystem::path(standardInputName);
}

std::unique_ptr<File> StandardInputFileSystem::OpenForReading(const std::filesystem::path& path) {
  return Inner().OpenForReading(IsStandardInput(path) ? spooled_ : path);
}

std::unique_ptr<File> StandardInputFileSystem::OpenForWriting(const std::filesystem::path& path) {
  return IsStandardInput(path) ? nullptr : Inner().OpenForWriting(path);
}

// Read as the check and the copy of a save read, never saved over: the
// switch refuses it below.
std::unique_ptr<File> StandardInputFileSystem::OpenForSaving(const std::filesystem::path& path) {
  return Inner().OpenForSaving(IsStandardInput(path) ? spooled_ : path);
}

bool StandardInputFileSystem::SameFile(File& file, const std::filesystem::path& path) {
  return Inner().SameFile(file, IsStandardInput(path) ? spooled_ : path);
}

bool StandardInputFileSystem::Exists(const std::filesystem::path& path) {
  return IsStandardInput(path) || Inner().Exists(path);
}

bool StandardInputFileSystem::Remove(const std::filesystem::path& path) {
  return !IsStandardInput(path) && Inner().Remove(path);
}

bool StandardInputFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
  return !IsStandardInput(from) && !IsStandardInput(to) && Inner().RenameNoReplace(from, to);
}

bool StandardInputFileSystem::Link(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  return !IsStandardInput(from) && !IsStandardInput(to) && Inner().Link(from, to);
}

bool StandardInputFileSystem::RenameReplacing(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
  return !IsStandardInput(from) && !IsStandardInput(to) && Inner().RenameReplacing(from, to);
}

std::optional<std::filesystem::path> StandardInputFileSystem::ResolveLinks(
    const std::filesystem::path& path) {
  if (IsStandardInput(path))
    return path;
  return Inner().ResolveLinks(path);
}

std::optional<std::string> ReadAllStandardInput(std::string& error) {
  std::string bytes;
  std::array<char, 64 * 1024> block{};
  for (;;) {
    ClearSystemError();
    const std::int64_t count = ReadStandardInput(block);
    if (count < 0) {
      error = "Error reading standard input: " + SystemErrorText(LastSystemError());
      return std::nullopt;
    }
    if (count == 0)
      return bytes;
    bytes.append(block.data(), static_cast<std::size_t>(count));
  }
}

std::optional<std::string> ReadWholeFile(ReasonRecordingFileSystem& fileSystem,
                                         const std::filesystem::path& path, std::string& error) {
  std::unique_ptr<File> file = fileSystem.OpenForReading(path);
  const auto failed = [&](std::string_view what) {
    error = std::string(what);
    if (const std::string reason = fileSystem.TakeReason(); !reason.empty())
      error += ": " + reason;
    return std::nullopt;
  };
  if (!file)
    return failed("Error opening file");
  std::string bytes;
  std::array<char, 64 * 1024> block{};
  for (;;) {
    const std::int64_t count = file->Read(block);
    if (count < 0)
      return failed("Error reading file");
    if (count == 0)
      return bytes;
    bytes.append(block.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace dravik::cli
