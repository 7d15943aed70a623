// SPDX-License-Identifier: BSD-2-Clause
#include "FileSystem.h"

#include <algorithm>
#include <optional>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define DRAVIK_HAS_XATTR 1
#endif
#endif

namespace dravik {
namespace {

#ifdef _WIN32

// Which file on which volume: the same whatever names the file has.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

std::optional<FileIdentity> IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information))
    return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                      information.nFileIndexLow};
}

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
  std::intptr_t NativeHandle() const override { return reinterpret_cast<std::intptr_t>(handle_); }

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
  std::intptr_t NativeHandle() const override { return descriptor_; }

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

namespace {

HANDLE HandleOf(const File& file) {
  return reinterpret_cast<HANDLE>(file.NativeHandle());
}

// Virus scanners and indexers hold files open for a moment; those failures
// are retried for about a second before they count.
template <typename Call>
bool Retrying(Call call) {
  for (int attempt = 0;; ++attempt) {
    if (call())
      return true;
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == 10)
      return false;
    Sleep(100);
  }
}

// A file on disk, no directory; opened without following links, no link
// either (other reparse points, such as cloud placeholders, are files).
std::unique_ptr<File> OpenDisk(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  FILE_ATTRIBUTE_TAG_INFO information{};
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                       GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &information,
                                                    sizeof(information)) &&
                       (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                       ((information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
                        (information.ReparseTag != IO_REPARSE_TAG_SYMLINK &&
                         information.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT));
  if (!regular) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<WindowsFile>(handle);
}

// A file for writing alone, shared with nobody, made as disposition says.
std::unique_ptr<File> OpenForWritingAs(const std::filesystem::path& path, DWORD disposition) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  return std::make_unique<WindowsFile>(handle);
}

}  // namespace

std::unique_ptr<File> RealFileSystem::OpenForReading(const std::filesystem::path& path) {
  return OpenDisk(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::unique_ptr<File> RealFileSystem::OpenForWriting(const std::filesystem::path& path) {
  return OpenForWritingAs(path, CREATE_ALWAYS);
}

// Read and delete sharing but no write sharing: others can read the file
// and the switch can rename it, but nobody writes it while it is saved.
std::unique_ptr<File> RealFileSystem::OpenForSaving(const std::filesystem::path& path) {
  return OpenDisk(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

std::unique_ptr<File> RealFileSystem::CreateExclusive(const std::filesystem::path& path) {
  // CREATE_NEW fails on anything at path, a link included.
  return OpenForWritingAs(path, CREATE_NEW);
}

// One byte far beyond the end: a lock there blocks no read of the file,
// only a second save that asks for the same byte.
bool RealFileSystem::Lock(File& file) {
  OVERLAPPED where{};
  where.Offset = 0;
  where.OffsetHigh = 0x40000000;
  return LockFileEx(HandleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &where) != 0;
}

bool RealFileSystem::SameFile(File& file, const std::filesystem::path& path) {
  const std::optional<FileIdentity> open = IdentityOf(HandleOf(file));
  if (!open)
    return false;
  HANDLE named = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE)
    return false;
  const std::optional<FileIdentity> identity = IdentityOf(named);
  CloseHandle(named);
  if (!identity || identity->indexHigh != open->indexHigh || identity->indexLow != open->indexLow)
    return false;
  // Once the open file is renamed Wine answers volume 0 for it; the names a
  // save asks about lie in the file's own directory, on its volume.
  return identity->volume == open->volume || open->volume == 0;
}

// The attributes a user sets (hidden, system, archive, not indexed) go over
// to the new file here, for the rename sequence and for Wine, whose
// ReplaceFile does not carry them; Windows' ReplaceFile keeps them and the
// access list itself. A read-only file is one the user (or version
// control) keeps from changes, and Windows replaces none: it is refused
// here, before any name is touched, whichever way the switch would go.
bool RealFileSystem::CopyAttributes(File& from, File& to) {
  FILE_BASIC_INFO old{};
  if (!GetFileInformationByHandleEx(HandleOf(from), FileBasicInfo, &old, sizeof old))
    return false;
  if (old.FileAttributes & FILE_ATTRIBUTE_READONLY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO created{};  // times 0: left as they are
  created.FileAttributes =
      (old.FileAttributes & kept) != 0 ? old.FileAttributes & kept : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(HandleOf(to), FileBasicInfo, &created, sizeof created) != 0;
}

bool RealFileSystem::Remove(const std::filesystem::path& path) {
  return DeleteFileW(path.c_str()) != 0;
}

bool RealFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  return Retrying([&] { return MoveFileExW(from.c_str(), to.c_str(), 0) != 0; });
}

// A second name would leave the open file holding its own name, and
// Windows renames nothing over a name that an open file holds (POSIX
// semantics aside, which Wine lacks): the switch would fail every time.
// Without ReplaceFile the save takes the rename sequence instead.
bool RealFileSystem::Link(const std::filesystem::path&, const std::filesystem::path&) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

bool RealFileSystem::RenameReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  return Retrying([&] {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
}

FileSystem::Replacement RealFileSystem::ReplaceWithBackup(const std::filesystem::path& replacement,
                                                          const std::filesystem::path& target,
                                                          const std::filesystem::path& backup) {
  DWORD error = ERROR_SUCCESS;
  const bool replaced = Retrying([&] {
    if (ReplaceFileW(target.c_str(), replacement.c_str(), backup.c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      return true;
    }
    error = GetLastError();
    return false;
  });
  if (replaced)
    return Replacement::replaced;
  switch (error) {
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
      return Replacement::unsupported;
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      // The old file has the backup name and the new one its own: give the
      // old file its name back.
      MoveFileExW(backup.c_str(), target.c_str(), 0);
      return Replacement::failed;
    default:
      return Replacement::failed;
  }
}

// NTFS journals its names and MoveFileEx is asked to write through; a
// directory handle cannot be flushed here.
bool RealFileSystem::SyncDirectory(const std::filesystem::path&) {
  return true;
}

#else

namespace {

int DescriptorOf(const File& file) {
  return static_cast<int>(file.NativeHandle());
}

// Opens without waiting (a named pipe would block the open for ever) and
// keeps only regular files, checked before the first read.
std::unique_ptr<File> OpenRegular(const std::filesystem::path& path, int flags) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
  if (descriptor < 0)
    return nullptr;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return nullptr;
  }
  const int mode = ::fcntl(descriptor, F_GETFL);
  if (mode < 0 || ::fcntl(descriptor, F_SETFL, mode & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  return std::make_unique<PosixFile>(descriptor);
}

#ifdef DRAVIK_HAS_XATTR
constexpr std::string_view accessListName = "system.posix_acl_access";

// The names of the file's extended attributes; empty where it has none or
// the file system keeps none.
std::optional<std::vector<std::string> > AttributeNames(int descriptor) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = ::flistxattr(descriptor, nullptr, 0);
    if (size < 0)
      return errno == ENOTSUP ? std::optional(std::vector<std::string>{}) : std::nullopt;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(descriptor, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE)
      return std::nullopt;
  }
  std::vector<std::string> list;
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = std::min(names.size(), start + std::strlen(names.data() + start));
    list.emplace_back(names.data() + start, end - start);
    start = end + 1;
  }
  return list;
}

// Every extended attribute of from, onto to. The user's own attributes and
// the access lists must arrive; the system's (security labels, trusted
// attributes) arrive where the saver may set them.
bool CopyExtendedAttributes(int from, int to) {
  const std::optional<std::vector<std::string> > names = AttributeNames(from);
  if (!names)
    return false;
  bool accessListCopied = false;
  std::vector<char> value;
  for (const std::string& name : *names) {
    ssize_t size = 0;
    for (;;) {
      size = ::fgetxattr(from, name.c_str(), nullptr, 0);
      if (size < 0)
        break;
      value.resize(static_cast<std::size_t>(size));
      size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
      if (size >= 0 || errno != ERANGE)
        break;
    }
    const bool needed = name.starts_with("user.") || name.starts_with("system.posix_acl_");
    if (size < 0) {
      if (errno == ENODATA || !needed)
        continue;
      return false;
    }
    if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
      if (needed)
        return false;
      continue;
    }
    accessListCopied = accessListCopied || name == accessListName;
  }
  // An access list the directory handed down that the old file lacked.
  if (!accessListCopied && ::fremovexattr(to, accessListName.data()) != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    return false;
  }
  return true;
}
#endif

}  // namespace

std::unique_ptr<File> RealFileSystem::OpenForReading(const std::filesystem::path& path) {
  return OpenRegular(path, 0);
}

std::unique_ptr<File> RealFileSystem::OpenForWriting(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0)
    return nullptr;
  return std::make_unique<PosixFile>(descriptor);
}

std::unique_ptr<File> RealFileSystem::OpenForSaving(const std::filesystem::path& path) {
  return OpenRegular(path, O_NOFOLLOW);
}

std::unique_ptr<File> RealFileSystem::CreateExclusive(const std::filesystem::path& path) {
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0)
    return nullptr;
  return std::make_unique<PosixFile>(descriptor);
}

bool RealFileSystem::Lock(File& file) {
  for (;;) {
    if (::flock(DescriptorOf(file), LOCK_EX | LOCK_NB) == 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

bool RealFileSystem::SameFile(File& file, const std::filesystem::path& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(DescriptorOf(file), &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Owner and group first (a change of owner clears the set-id bits), then the
// extended attributes (an access list sets the group bits), then the mode.
// An owner or group the saver may not give stays the saver's, and the
// set-id bit that went with it is dropped.
bool RealFileSystem::CopyAttributes(File& from, File& to) {
  const int source = DescriptorOf(from);
  const int target = DescriptorOf(to);
  struct stat old {};
  struct stat fresh {};
  if (::fstat(source, &old) != 0 || ::fstat(target, &fresh) != 0)
    return false;
  bool ownerKept = fresh.st_uid == old.st_uid;
  bool groupKept = fresh.st_gid == old.st_gid;
  if (!ownerKept || !groupKept) {
    if (::fchown(target, old.st_uid, old.st_gid) == 0) {
      ownerKept = groupKept = true;
    } else if (!groupKept && ::fchown(target, static_cast<uid_t>(-1), old.st_gid) == 0) {
      groupKept = true;
    }
  }
#ifdef DRAVIK_HAS_XATTR
  if (!CopyExtendedAttributes(source, target))
    return false;
#endif
  mode_t mode = old.st_mode & 07777;
  if (!ownerKept)
    mode &= ~static_cast<mode_t>(S_ISUID);
  if (!groupKept)
    mode &= ~static_cast<mode_t>(S_ISGID);
  return ::fchmod(target, mode) == 0;
}

bool RealFileSystem::Remove(const std::filesystem::path& path) {
  return ::unlink(path.c_str()) == 0;
}

bool RealFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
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

bool RealFileSystem::Link(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::link(from.c_str(), to.c_str()) == 0;
}

bool RealFileSystem::RenameReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

FileSystem::Replacement RealFileSystem::ReplaceWithBackup(const std::filesystem::path&,
                                                          const std::filesystem::path&,
                                                          const std::filesystem::path&) {
  return Replacement::unsupported;
}

bool RealFileSystem::SyncDirectory(const std::filesystem::path& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  bool synced = false;
  for (;;) {
    if (::fsync(descriptor) == 0) {
      synced = true;
      break;
    }
    // Some file systems cannot sync a directory and need not.
    if (errno == EINVAL || errno == ENOTSUP) {
      synced = true;
      break;
    }
    if (errno != EINTR)
      break;
  }
  ::close(descriptor);
  return synced;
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
