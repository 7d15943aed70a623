#include "FileSystem.h"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#endif

namespace dravik {
namespace {

#ifdef _WIN32

class WindowsFile final : public File {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override { Close(); }

  std::int64_t Read(std::span<char> buffer) override {
    DWORD count = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!ReadFile(handle_, buffer.data(), size, &count, nullptr))
      return -1;
    return count;
  }
  bool Write(std::span<const char> data) override {
    while (!data.empty()) {
      DWORD count = 0;
      const DWORD size = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
      if (!WriteFile(handle_, data.data(), size, &count, nullptr) || count == 0)
        return false;
      data = data.subspan(count);
    }
    return true;
  }
  bool SeekTo(std::int64_t offset) override {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN) != 0;
  }
  bool Sync() override { return FlushFileBuffers(handle_) != 0; }
  bool Close() override {
    if (handle_ == INVALID_HANDLE_VALUE)
      return false;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

#else

class PosixFile final : public File {
 public:
  explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
  ~PosixFile() override { Close(); }

  // Positioned reads and writes at an offset kept here: a jump costs no
  // system call of its own.
  std::int64_t Read(std::span<char> buffer) override {
    for (;;) {
      const ssize_t count =
          ::pread(descriptor_, buffer.data(), buffer.size(), static_cast<off_t>(offset_));
      if (count >= 0) {
        offset_ += count;
        return count;
      }
      if (errno != EINTR)
        return -1;
    }
  }
  bool Write(std::span<const char> data) override {
    while (!data.empty()) {
      const ssize_t count =
          ::pwrite(descriptor_, data.data(), data.size(), static_cast<off_t>(offset_));
      if (count < 0 && errno == EINTR)
        continue;
      if (count <= 0)
        return false;
      offset_ += count;
      data = data.subspan(static_cast<std::size_t>(count));
    }
    StartWriteBack();
    return true;
  }
  bool SeekTo(std::int64_t offset) override {
    if (offset < 0)
      return false;
    offset_ = offset;
    return true;
  }
  bool Sync() override {
    for (;;) {
      if (::fsync(descriptor_) == 0)
        return true;
      // Pipes and terminals cannot be synced and need not be.
      if (errno == EINVAL || errno == ENOTSUP)
        return true;
      if (errno != EINTR)
        return false;
    }
  }
  bool Close() override {
    if (descriptor_ < 0)
      return false;
    // Never retry close on EINTR: the descriptor is gone either way, and a
    // retry could close one that another part of the process just opened.
    const int result = ::close(descriptor_);
    descriptor_ = -1;
    return result == 0 || errno == EINTR;
  }

 private:
  // A save ends in an fsync: starting the device on what is written so far
  // lets it work while the copy goes on, so less is left for the fsync. A
  // hint only; the fsync reports what failed.
  void StartWriteBack() {
#ifdef SYNC_FILE_RANGE_WRITE
    constexpr std::int64_t stretch = 8 * 1024 * 1024;
    if (offset_ - writtenBackTo_ < stretch)
      return;
    ::sync_file_range(descriptor_, writtenBackTo_, offset_ - writtenBackTo_, SYNC_FILE_RANGE_WRITE);
    writtenBackTo_ = offset_;
#endif
  }

  int descriptor_;
  std::int64_t offset_ = 0;
  std::int64_t writtenBackTo_ = 0;
};

#endif

}  // namespace

RealFileSystem& RealFileSystem::Instance() {
  static RealFileSystem instance;
  return instance;
}

#ifdef _WIN32

std::unique_ptr<File> RealFileSystem::OpenForReading(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<WindowsFile>(handle);
}

std::unique_ptr<File> RealFileSystem::OpenForWriting(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  return std::make_unique<WindowsFile>(handle);
}

bool RealFileSystem::Remove(const std::filesystem::path& path) {
  return DeleteFileW(path.c_str()) != 0;
}

bool RealFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  // Virus scanners and indexers hold files open for a moment; retry those
  // failures for about a second before giving up.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), 0))
      return true;
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == 10) {
      return false;
    }
    Sleep(100);
  }
}

#else

std::unique_ptr<File> RealFileSystem::OpenForReading(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return nullptr;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return nullptr;
  }
  return std::make_unique<PosixFile>(descriptor);
}

std::unique_ptr<File> RealFileSystem::OpenForWriting(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0)
    return nullptr;
  return std::make_unique<PosixFile>(descriptor);
}

bool RealFileSystem::Remove(const std::filesystem::path& path) {
  return ::unlink(path.c_str()) == 0;
}

bool RealFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS)
    return false;
#endif
  // Without renameat2 support, link then unlink: link fails if `to` exists.
  if (::link(from.c_str(), to.c_str()) != 0)
    return false;
  if (::unlink(from.c_str()) == 0)
    return true;
  ::unlink(to.c_str());
  return false;
}

#endif

bool RealFileSystem::Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::optional<std::filesystem::path> RealFileSystem::ResolveLinks(
    const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
    return path;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error)
    return std::nullopt;
  return resolved;
}

}  // namespace dravik
