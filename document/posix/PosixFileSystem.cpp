// SPDX-License-Identifier: BSD-2-Clause
// The file system of POSIX systems: every name operation of a save relative
// to one open directory (openat, linkat, renameat2, unlinkat, fstatat).
#include "FileSystem.h"

#include "PosixAttributes.h"
#include "RetryAfterSignal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

namespace dravik {
namespace {

std::error_code LastError() {
  return {errno, std::system_category()};
}

// Where a scattered read or a gathered write stands in its buffers: the
// next system call's vectors, and the part of a buffer a short read or
// write left undone.
template <typename Byte>
class ScatterCursor {
 public:
  explicit ScatterCursor(std::span<const std::span<Byte>> buffers) : buffers_(buffers) {}
  bool Done() const { return first_ == buffers_.size(); }
  // The next call's vectors into vectors: how many.
  int Next(std::span<iovec> vectors) const {
    std::size_t count = 0;
    for (std::size_t index = first_; index < buffers_.size() && count < vectors.size(); ++index) {
      const std::size_t skip = index == first_ ? filled_ : 0;
      // A write's iovec points at bytes it only reads.
      vectors[count++] = iovec{const_cast<char*>(buffers_[index].data()) + skip,  // NOLINT
                               buffers_[index].size() - skip};
    }
    return static_cast<int>(count);
  }
  void Advance(std::size_t count) {
    while (first_ < buffers_.size() && count >= buffers_[first_].size() - filled_) {
      count -= buffers_[first_].size() - filled_;
      ++first_;
      filled_ = 0;
    }
    filled_ += count;
  }

 private:
  std::span<const std::span<Byte>> buffers_;
  std::size_t first_ = 0;
  std::size_t filled_ = 0;
};

// A vectored read or write (preadv, pwritev) over every buffer in turn,
// IOV_MAX a call, on after a short one until the system answers 0: how far
// it got, or -1 on a failure, errno telling why.
template <typename Byte, typename Call>
std::int64_t Vectored(std::span<const std::span<Byte>> buffers, std::int64_t offset, Call call,
                      int descriptor) {
  const std::int64_t start = offset;
  ScatterCursor<Byte> cursor(buffers);
  // On the stack: a copy reads a piece a call, and an allocation per call
  // would cost as much as the read.
  std::array<iovec, IOV_MAX> vectors;
  while (!cursor.Done()) {
    const int used = cursor.Next(vectors);
    const ssize_t count =
        RetryAfterSignal(-1, call, descriptor, vectors.data(), used, static_cast<off_t>(offset));
    if (count < 0)
      return -1;
    if (count == 0)
      break;
    offset += count;
    cursor.Advance(static_cast<std::size_t>(count));
  }
  return offset - start;
}

class PosixFile final : public File {
 public:
  explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
  ~PosixFile() override {
    Close();
    if (!mapped_.empty())
      ::munmap(const_cast<char*>(mapped_.data()), mapped_.size());  // NOLINT
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // Positioned reads and writes at an offset kept here: a jump costs no
  // system call of its own.
  std::int64_t Read(std::span<char> buffer) override {
    const ssize_t count = RetryAfterSignal(-1, ::pread, descriptor_, buffer.data(), buffer.size(),
                                           static_cast<off_t>(offset_));
    if (count < 0)
      return Failed(-1);
    offset_ += count;
    return count;
  }
  // preadv, IOV_MAX buffers a call, on after a short read until the end.
  std::int64_t ReadScatteredAt(std::int64_t offset,
                               std::span<const std::span<char>> buffers) override {
    const std::int64_t count = Vectored(buffers, offset, ::preadv, descriptor_);
    if (count < 0)
      return Failed(-1);
    offset_ = offset + count;
    return count;
  }
  bool Write(std::span<const char> data) override {
    while (!data.empty()) {
      const ssize_t count = RetryAfterSignal(-1, ::pwrite, descriptor_, data.data(), data.size(),
                                             static_cast<off_t>(offset_));
      if (count < 0)
        return Failed(false);
      if (count == 0) {
        error_ = std::make_error_code(std::errc::no_space_on_device);
        return false;
      }
      offset_ += count;
      data = data.subspan(static_cast<std::size_t>(count));
    }
    StartWriteBack();
    return true;
  }
  // pwritev, IOV_MAX pieces a call, on after a short write.
  bool WriteGathered(std::span<const std::span<const char>> pieces) override {
    std::int64_t total = 0;
    for (const std::span<const char> piece : pieces)
      total += static_cast<std::int64_t>(piece.size());
    const std::int64_t count = Vectored(pieces, offset_, ::pwritev, descriptor_);
    if (count < 0)
      return Failed(false);
    offset_ += count;
    if (count < total) {
      error_ = std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    StartWriteBack();
    return true;
  }
  bool SeekTo(std::int64_t offset) override {
    if (offset < 0) {
      error_ = std::make_error_code(std::errc::invalid_argument);
      return false;
    }
    offset_ = offset;
    return true;
  }
  bool Sync() override {
    if (RetryAfterSignal(-1, ::fsync, descriptor_) == 0)
      return true;
    // Pipes and terminals cannot be synced and need not be.
    if (errno == EINVAL || errno == ENOTSUP)
      return true;
    return Failed(false);
  }
  bool Close() override {
    if (descriptor_ < 0) {
      error_ = std::make_error_code(std::errc::bad_file_descriptor);
      return false;
    }
    // Never retry close on EINTR: the descriptor is gone either way, and a
    // retry could close one that another part of the process just opened.
    const int result = ::close(descriptor_);
    descriptor_ = -1;
    if (result == 0 || errno == EINTR)
      return true;
    return Failed(false);
  }
  // Pages of the page cache, mapped where they are: no fresh memory to
  // fill and no copy.
  std::span<const char> MapAll() override {
    struct stat status {};
    if (mapped_.empty() && descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0 &&
        S_ISREG(status.st_mode) && status.st_size > 0 &&
        std::in_range<std::size_t>(status.st_size)) {
      const auto size = static_cast<std::size_t>(status.st_size);
      void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor_, 0);
      if (bytes != MAP_FAILED)
        mapped_ = std::span<const char>(static_cast<const char*>(bytes), size);
    }
    return mapped_;
  }
  std::intptr_t NativeHandle() const override { return descriptor_; }
  std::error_code Error() const override { return error_; }

 private:
  template <typename T>
  T Failed(T answer) {
    error_ = LastError();
    return answer;
  }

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
  std::error_code error_;
  std::span<const char> mapped_;
};

class PosixDirectory final : public Directory {
 public:
  PosixDirectory(int descriptor, std::filesystem::path path)
      : descriptor_(descriptor), path_(std::move(path)) {}
  ~PosixDirectory() override { ::close(descriptor_); }
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

  const std::filesystem::path& Path() const override { return path_; }
  std::intptr_t NativeHandle() const override { return descriptor_; }

 private:
  int descriptor_;
  std::filesystem::path path_;
};

int DescriptorOf(const File& file) {
  return static_cast<int>(file.NativeHandle());
}

int DescriptorOf(const Directory& directory) {
  return static_cast<int>(directory.NativeHandle());
}

Result<std::unique_ptr<File>> Opened(int descriptor) {
  if (descriptor < 0)
    return LastError();
  return std::unique_ptr<File>(std::make_unique<PosixFile>(descriptor));
}

// The open descriptor as a file, where it is a regular file.
Result<std::unique_ptr<File>> Regular(int descriptor) {
  if (descriptor < 0)
    return LastError();
  std::unique_ptr<File> file = std::make_unique<PosixFile>(descriptor);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0)
    return LastError();
  if (S_ISDIR(status.st_mode))
    return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(status.st_mode))
    return FileError::notRegularFile;
  return file;
}

// Opens without waiting (a named pipe would block the open for ever) and
// keeps only regular files, checked before the first read.
Result<std::unique_ptr<File>> OpenRegular(int directory, const char* name, int flags) {
  const int descriptor = ::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
  Result<std::unique_ptr<File>> file = Regular(descriptor);
  if (!file)
    return file;
  const int mode = ::fcntl(descriptor, F_GETFL);
  if (mode < 0 || ::fcntl(descriptor, F_SETFL, mode & ~O_NONBLOCK) != 0)
    return LastError();
  return file;
}

// The answers of a file system that cannot rename without replacing, as
// not_supported.
std::error_code UnsupportedAsSuch(std::error_code error) {
  if (error == std::errc::invalid_argument || error == std::errc::operation_not_permitted ||
      error == std::errc::function_not_supported || error == std::errc::operation_not_supported)
    return std::make_error_code(std::errc::not_supported);
  return error;
}

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::error_code Retried(int (*call)(int), int descriptor) {
  if (RetryAfterSignal(-1, call, descriptor) == 0)
    return {};
  return LastError();
}

}  // namespace

bool RenamesOverOpenFiles() {
  return true;
}

bool NamesNothing(std::error_code error) {
  return error == std::errc::no_such_file_or_directory;
}

RealFileSystem& RealFileSystem::Instance() {
  static RealFileSystem instance;
  return instance;
}

Result<std::unique_ptr<File>> RealFileSystem::OpenForReading(const Path& path) {
  return OpenRegular(AT_FDCWD, path.c_str(), 0);
}

Result<std::unique_ptr<File>> RealFileSystem::OpenForWriting(const Path& path) {
  return Opened(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

Result<std::unique_ptr<Directory>> RealFileSystem::OpenDirectory(const Path& path) {
  const int descriptor =
      ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0)
    return LastError();
  return std::unique_ptr<Directory>(std::make_unique<PosixDirectory>(descriptor, path));
}

Result<std::unique_ptr<File>> RealFileSystem::OpenForSaving(Directory& directory,
                                                            const Path& name) {
  return OpenRegular(DescriptorOf(directory), name.c_str(), O_NOFOLLOW);
}

Result<std::unique_ptr<File>> RealFileSystem::CreateExclusive(Directory& directory,
                                                              const Path& name) {
  return Opened(::openat(DescriptorOf(directory), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// flock for other saves; a read lock on the open file description for the
// programs that lock with fcntl (a write lock of theirs refuses it).
std::error_code RealFileSystem::Lock(File& file) {
  const int descriptor = DescriptorOf(file);
  if (const std::error_code error =
          Retried([](int handle) { return ::flock(handle, LOCK_EX | LOCK_NB); }, descriptor)) {
    return error;
  }
#ifdef F_OFD_SETLK
  return Retried(
      [](int handle) {
        struct flock range {};
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET;
        return ::fcntl(handle, F_OFD_SETLK, &range);
      },
      descriptor);
#else
  return {};
#endif
}

Result<FileStatus> RealFileSystem::Status(File& file) {
  struct stat status {};
  if (::fstat(DescriptorOf(file), &status) != 0)
    return LastError();
  return FileStatus{static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino),
                    static_cast<std::int64_t>(status.st_size),
                    Nanoseconds(status.st_mtim),
                    Nanoseconds(status.st_ctim),
                    static_cast<std::uint64_t>(status.st_nlink),
                    status.st_uid == ::geteuid()};
}

Result<bool> RealFileSystem::SameFile(File& file, Directory& directory, const Path& name) {
  struct stat open {};
  struct stat named {};
  if (::fstat(DescriptorOf(file), &open) != 0)
    return LastError();
  if (::fstatat(DescriptorOf(directory), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Result<bool>(false) : Result<bool>(LastError());
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::error_code RealFileSystem::CopyAttributes(File& from, File& to) {
  return posix::CopyAttributes(DescriptorOf(from), DescriptorOf(to));
}

Result<bool> RealFileSystem::Exists(Directory& directory, const Path& name) {
  struct stat status {};
  if (::fstatat(DescriptorOf(directory), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
    return true;
  if (errno == ENOENT)
    return false;
  return LastError();
}

Result<std::vector<FileSystem::Path>> RealFileSystem::Names(Directory& directory) {
  const int descriptor = ::openat(DescriptorOf(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0)
    return LastError();
  DIR* listing = ::fdopendir(descriptor);
  if (listing == nullptr) {
    const std::error_code error = LastError();
    ::close(descriptor);
    return error;
  }
  std::vector<Path> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      names.emplace_back(name);
  }
  const std::error_code error = errno != 0 ? LastError() : std::error_code();
  ::closedir(listing);
  if (error)
    return error;
  return names;
}

Result<EntryKind> RealFileSystem::KindOf(Directory& directory, const Path& name) {
  struct stat status {};
  if (::fstatat(DescriptorOf(directory), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Result<EntryKind>(EntryKind::none) : Result<EntryKind>(LastError());
  if (S_ISREG(status.st_mode))
    return EntryKind::file;
  if (S_ISDIR(status.st_mode))
    return EntryKind::directory;
  if (S_ISLNK(status.st_mode))
    return EntryKind::link;
  return EntryKind::other;
}

Result<std::unique_ptr<Directory>> RealFileSystem::OpenSubdirectory(Directory& directory,
                                                                    const Path& name) {
  const int descriptor = ::openat(DescriptorOf(directory), name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0)
    return LastError();
  return std::unique_ptr<Directory>(std::make_unique<PosixDirectory>(
      descriptor, directory.Path().empty() ? name : directory.Path() / name));
}

Result<bool> RealFileSystem::AtItsPath(Directory& directory) {
  struct stat open {};
  struct stat named {};
  if (::fstat(DescriptorOf(directory), &open) != 0)
    return LastError();
  const Path& path = directory.Path();
  if (::stat(path.empty() ? "." : path.c_str(), &named) != 0)
    return errno == ENOENT || errno == ENOTDIR ? Result<bool>(false) : Result<bool>(LastError());
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::error_code RealFileSystem::Remove(Directory& directory, const Path& name) {
  if (::unlinkat(DescriptorOf(directory), name.c_str(), 0) == 0)
    return {};
  return LastError();
}

// renameat2's no-replace flag; without it, a hard link and the old name's
// removal (link fails where `to` exists). Where the file system has
// neither (exFAT and FAT through FUSE, some network file systems), the
// answer is not_supported, whatever errno the system chose to say it.
std::error_code RealFileSystem::RenameNoReplace(Directory& directory, const Path& from,
                                                const Path& to) {
  const int handle = DescriptorOf(directory);
#ifdef RENAME_NOREPLACE
  if (::renameat2(handle, from.c_str(), handle, to.c_str(), RENAME_NOREPLACE) == 0)
    return {};
  if (errno != EINVAL && errno != ENOSYS)
    return UnsupportedAsSuch(LastError());
#endif
  if (::linkat(handle, from.c_str(), handle, to.c_str(), 0) != 0)
    return UnsupportedAsSuch(LastError());
  if (::unlinkat(handle, from.c_str(), 0) == 0)
    return {};
  const std::error_code error = LastError();
  ::unlinkat(handle, to.c_str(), 0);
  return error;
}

std::error_code RealFileSystem::Link(Directory& directory, const Path& from, const Path& to) {
  const int handle = DescriptorOf(directory);
  if (::linkat(handle, from.c_str(), handle, to.c_str(), 0) == 0)
    return {};
  return LastError();
}

std::error_code RealFileSystem::RenameReplacing(Directory& directory, const Path& from,
                                                const Path& to) {
  const int handle = DescriptorOf(directory);
  if (::renameat(handle, from.c_str(), handle, to.c_str()) == 0)
    return {};
  return LastError();
}

std::error_code RealFileSystem::ReplaceKeepingAttributes(Directory&, const Path&, const Path&) {
  return std::make_error_code(std::errc::not_supported);
}

std::error_code RealFileSystem::SyncDirectory(Directory& directory) {
  if (RetryAfterSignal(-1, ::fsync, DescriptorOf(directory)) == 0)
    return {};
  // Some file systems cannot sync a directory and need not.
  if (errno == EINVAL || errno == ENOTSUP)
    return {};
  return LastError();
}

namespace {

// The one file whose writers are watched (until EndWatch), its read lease
// (until it breaks or the watch ends), and whether it broke. The lease's
// signal (SIGIO) lets it go at once, so the program that opened the file
// for writing goes on without waiting for the lease to time out. One
// watch at a time: a second save meanwhile has the other checks alone.
std::atomic<int> watched{-1};
std::atomic<int> leased{-1};
std::atomic<bool> leaseBroken{false};

void LetLeaseGo(int) {
  const int saved = errno;
  const int descriptor = leased.exchange(-1);
  if (descriptor >= 0) {
    ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
    leaseBroken.store(true);
  }
  errno = saved;
}

// The handler stays once installed: a break that comes late must not end
// the program, as SIGIO's default action would. Where the program has a
// SIGIO action of its own, no lease is taken.
bool LeaseSignalReady() {
  static const bool ready = [] {
    struct sigaction current {};
    if (::sigaction(SIGIO, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
      return false;
    struct sigaction action {};
    action.sa_handler = LetLeaseGo;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGIO, &action, nullptr) == 0;
  }();
  return ready;
}

}  // namespace

std::error_code RealFileSystem::WatchWrites(File& file) {
#ifdef F_SETLEASE
  if (!LeaseSignalReady())
    return std::make_error_code(std::errc::not_supported);
  const int descriptor = DescriptorOf(file);
  int none = -1;
  if (!watched.compare_exchange_strong(none, descriptor))
    return std::make_error_code(std::errc::device_or_resource_busy);
  leaseBroken.store(false);
  leased.store(descriptor);
  if (::fcntl(descriptor, F_SETSIG, 0) == 0 && ::fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0)
    return {};
  const std::error_code error = LastError();
  leased.store(-1);
  watched.store(-1);
  return error;
#else
  (void)file;
  return std::make_error_code(std::errc::not_supported);
#endif
}

bool RealFileSystem::WritesSeen(File& file) {
#ifdef F_SETLEASE
  return watched.load() == DescriptorOf(file) && leaseBroken.load();
#else
  (void)file;
  return false;
#endif
}

void RealFileSystem::EndWatch(File& file) {
#ifdef F_SETLEASE
  if (watched.load() != DescriptorOf(file))
    return;
  const int descriptor = leased.exchange(-1);
  if (descriptor >= 0)
    ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
  leaseBroken.store(false);
  watched.store(-1);
#else
  (void)file;
#endif
}

Result<std::unique_ptr<File>> RealFileSystem::StandardInputFile() {
  return Regular(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3));
}

}  // namespace dravik
