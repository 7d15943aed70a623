// SPDX-License-Identifier: BSD-2-Clause
// The file system of Windows. Windows names files by path only, so the
// save's directory is held open and its final path checked before every
// name operation: a folder renamed or replaced meanwhile fails the call.
#include "FileSystem.h"

#include <algorithm>
#include <optional>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace dravik {
namespace {

std::error_code SystemError(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}

std::error_code LastError() {
  return SystemError(GetLastError());
}

class WindowsFile final : public File {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override { Close(); }

  std::int64_t Read(std::span<char> buffer) override {
    DWORD count = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!ReadFile(handle_, buffer.data(), size, &count, nullptr)) {
      error_ = LastError();
      return -1;
    }
    return count;
  }
  bool Write(std::span<const char> data) override {
    while (!data.empty()) {
      DWORD count = 0;
      const DWORD size = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
      if (!WriteFile(handle_, data.data(), size, &count, nullptr))
        return Failed();
      if (count == 0) {
        error_ = SystemError(ERROR_DISK_FULL);
        return false;
      }
      data = data.subspan(count);
    }
    return true;
  }
  bool SeekTo(std::int64_t offset) override {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN) != 0 || Failed();
  }
  bool Sync() override { return FlushFileBuffers(handle_) != 0 || Failed(); }
  bool Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) {
      error_ = SystemError(ERROR_INVALID_HANDLE);
      return false;
    }
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed || Failed();
  }
  std::intptr_t NativeHandle() const override { return reinterpret_cast<std::intptr_t>(handle_); }
  std::error_code Error() const override { return error_; }

 private:
  bool Failed() {
    error_ = LastError();
    return false;
  }

  HANDLE handle_;
  std::error_code error_;
};

// The folder's path as the system has it now, or nullopt.
std::optional<std::wstring> FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0)
      return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

class WindowsDirectory final : public Directory {
 public:
  WindowsDirectory(HANDLE handle, std::filesystem::path path, std::optional<std::wstring> final)
      : handle_(handle), path_(std::move(path)), final_(std::move(final)) {}
  ~WindowsDirectory() override { CloseHandle(handle_); }
  WindowsDirectory(const WindowsDirectory&) = delete;
  WindowsDirectory& operator=(const WindowsDirectory&) = delete;

  const std::filesystem::path& Path() const override { return path_; }
  std::intptr_t NativeHandle() const override { return reinterpret_cast<std::intptr_t>(handle_); }

  // The path of name in this folder, once the folder is seen to be still
  // where it was opened; the error otherwise.
  Result<std::filesystem::path> Named(const std::filesystem::path& name) const {
    if (final_ && FinalPath(handle_) != final_)
      return FileError::directoryMoved;
    return path_.empty() ? name : path_ / name;
  }

 private:
  HANDLE handle_;
  std::filesystem::path path_;
  std::optional<std::wstring> final_;
};

HANDLE HandleOf(const File& file) {
  return reinterpret_cast<HANDLE>(file.NativeHandle());
}

// The folder's paths for names; a folder of no system has no handle to
// check, and its names are taken as they are.
Result<std::filesystem::path> Named(Directory& directory, const std::filesystem::path& name) {
  if (const auto* windows = dynamic_cast<const WindowsDirectory*>(&directory))
    return windows->Named(name);
  return directory.Path().empty() ? name : directory.Path() / name;
}

// Virus scanners and indexers hold files open for a moment; those failures
// are retried for about a second before they count.
template <typename Call>
std::error_code Retrying(Call call) {
  for (int attempt = 0;; ++attempt) {
    if (call())
      return {};
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == 10)
      return SystemError(error);
    Sleep(100);
  }
}

// A file on disk, no directory; opened without following links, no link
// either (other reparse points, such as cloud placeholders, are files).
Result<std::unique_ptr<File>> OpenDisk(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE)
    return LastError();
  std::unique_ptr<File> file = std::make_unique<WindowsFile>(handle);
  FILE_ATTRIBUTE_TAG_INFO information{};
  if (GetFileType(handle) != FILE_TYPE_DISK)
    return FileError::notRegularFile;
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &information,
                                    sizeof(information))) {
    return LastError();
  }
  if ((information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return SystemError(ERROR_ACCESS_DENIED);
  const bool link = (information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                    (information.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
                     information.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
  if (link)
    return SystemError(ERROR_CANT_ACCESS_FILE);
  return file;
}

// A file for writing alone, shared with nobody, made as disposition says.
Result<std::unique_ptr<File>> OpenForWritingAs(const std::filesystem::path& path,
                                               DWORD disposition) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return LastError();
  return std::unique_ptr<File>(std::make_unique<WindowsFile>(handle));
}

std::int64_t Nanoseconds(const LARGE_INTEGER& time) {
  return time.QuadPart * 100;
}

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

}  // namespace

bool RenamesOverOpenFiles() {
  return false;
}

bool NamesNothing(std::error_code error) {
  return error == std::errc::no_such_file_or_directory ||
         error == SystemError(ERROR_FILE_NOT_FOUND) || error == SystemError(ERROR_PATH_NOT_FOUND);
}

RealFileSystem& RealFileSystem::Instance() {
  static RealFileSystem instance;
  return instance;
}

Result<std::unique_ptr<File>> RealFileSystem::OpenForReading(const Path& path) {
  return OpenDisk(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

Result<std::unique_ptr<File>> RealFileSystem::OpenForWriting(const Path& path) {
  return OpenForWritingAs(path, CREATE_ALWAYS);
}

Result<std::unique_ptr<Directory>> RealFileSystem::OpenDirectory(const Path& path) {
  const std::filesystem::path opened = path.empty() ? std::filesystem::path(L".") : path;
  HANDLE handle = CreateFileW(opened.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return LastError();
  return std::unique_ptr<Directory>(
      std::make_unique<WindowsDirectory>(handle, path, FinalPath(handle)));
}

// Read and delete sharing but no write sharing: others can read the file
// and the switch can rename it, but nobody writes it while it is saved.
Result<std::unique_ptr<File>> RealFileSystem::OpenForSaving(Directory& directory,
                                                            const Path& name) {
  const Result<Path> path = Named(directory, name);
  if (!path)
    return path.Error();
  return OpenDisk(CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

Result<std::unique_ptr<File>> RealFileSystem::CreateExclusive(Directory& directory,
                                                              const Path& name) {
  const Result<Path> path = Named(directory, name);
  if (!path)
    return path.Error();
  // CREATE_NEW fails on anything at path, a link included.
  Result<std::unique_ptr<File>> file = OpenForWritingAs(*path, CREATE_NEW);
  if (!file && file.Error() == SystemError(ERROR_FILE_EXISTS))
    return std::make_error_code(std::errc::file_exists);
  return file;
}

// One byte far beyond the end: a lock there blocks no read of the file,
// only a second save that asks for the same byte.
std::error_code RealFileSystem::Lock(File& file) {
  OVERLAPPED where{};
  where.Offset = 0;
  where.OffsetHigh = 0x40000000;
  if (LockFileEx(HandleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &where)) {
    return {};
  }
  return LastError();
}

Result<FileStatus> RealFileSystem::Status(File& file) {
  BY_HANDLE_FILE_INFORMATION information{};
  FILE_BASIC_INFO times{};
  if (!GetFileInformationByHandle(HandleOf(file), &information) ||
      !GetFileInformationByHandleEx(HandleOf(file), FileBasicInfo, &times, sizeof times)) {
    return LastError();
  }
  FileStatus status;
  status.device = information.dwVolumeSerialNumber;
  status.inode =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  status.size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
  status.modified = Nanoseconds(times.LastWriteTime);
  status.changed = Nanoseconds(times.ChangeTime);
  status.links = information.nNumberOfLinks;
  return status;
}

Result<bool> RealFileSystem::SameFile(File& file, Directory& directory, const Path& name) {
  const std::optional<FileIdentity> open = IdentityOf(HandleOf(file));
  if (!open)
    return LastError();
  const Result<Path> path = Named(directory, name);
  if (!path)
    return path.Error();
  HANDLE named = CreateFileW(
      path->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return false;
    return SystemError(error);
  }
  const std::optional<FileIdentity> identity = IdentityOf(named);
  CloseHandle(named);
  if (!identity || identity->indexHigh != open->indexHigh || identity->indexLow != open->indexLow)
    return false;
  // Once the open file is renamed Wine answers volume 0 for it; the names a
  // save asks about lie in the file's own directory, on its volume.
  return identity->volume == open->volume || open->volume == 0;
}

// The attributes a user sets (hidden, system, archive, not indexed) go over
// to the new file here, for the switch by MoveFileEx and for Wine, whose
// ReplaceFile does not carry them; Windows' ReplaceFile keeps them and the
// access list itself. A read-only file is one the user (or version
// control) keeps from changes, and Windows replaces none: it is refused
// here, before any name is touched, whichever way the switch would go.
std::error_code RealFileSystem::CopyAttributes(File& from, File& to) {
  FILE_BASIC_INFO old{};
  if (!GetFileInformationByHandleEx(HandleOf(from), FileBasicInfo, &old, sizeof old))
    return LastError();
  if (old.FileAttributes & FILE_ATTRIBUTE_READONLY)
    return FileError::readOnly;
  constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO created{};  // times 0: left as they are
  created.FileAttributes =
      (old.FileAttributes & kept) != 0 ? old.FileAttributes & kept : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(HandleOf(to), FileBasicInfo, &created, sizeof created))
    return LastError();
  return {};
}

Result<bool> RealFileSystem::Exists(Directory& directory, const Path& name) {
  const Result<Path> path = Named(directory, name);
  if (!path)
    return path.Error();
  if (GetFileAttributesW(path->c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return false;
  return SystemError(error);
}

Result<std::vector<FileSystem::Path>> RealFileSystem::Names(Directory& directory) {
  const Result<Path> pattern = Named(directory, L"*");
  if (!pattern)
    return pattern.Error();
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern->c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return LastError();
  std::vector<Path> names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..")
      names.emplace_back(name);
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES)
    return SystemError(error);
  return names;
}

Result<EntryKind> RealFileSystem::KindOf(Directory& directory, const Path& name) {
  const Result<Path> path = Named(directory, name);
  if (!path)
    return path.Error();
  const DWORD attributes = GetFileAttributesW(path->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return EntryKind::none;
    return SystemError(error);
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return EntryKind::link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return EntryKind::directory;
  return EntryKind::file;
}

// Opened without following a reparse point, then seen to be a folder that
// is none.
Result<std::unique_ptr<Directory>> RealFileSystem::OpenSubdirectory(Directory& directory,
                                                                    const Path& name) {
  const Result<Path> path = Named(directory, name);
  if (!path)
    return path.Error();
  HANDLE handle =
      CreateFileW(path->c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return LastError();
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) {
    const std::error_code error = LastError();
    CloseHandle(handle);
    return error;
  }
  std::error_code refused;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    refused = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    refused = std::make_error_code(std::errc::not_a_directory);
  if (refused) {
    CloseHandle(handle);
    return refused;
  }
  return std::unique_ptr<Directory>(
      std::make_unique<WindowsDirectory>(handle, *path, FinalPath(handle)));
}

Result<bool> RealFileSystem::AtItsPath(Directory& directory) {
  const Result<Path> path = Named(directory, L".");
  if (!path && path.Error() == FileError::directoryMoved)
    return false;
  if (!path)
    return path.Error();
  return true;
}

// Windows lends no descriptor of standard input to read by position here;
// the command line copies it aside.
Result<std::unique_ptr<File>> RealFileSystem::StandardInputFile() {
  return std::make_error_code(std::errc::not_supported);
}

// No lease of Windows' own is taken (an opportunistic lock would be the
// like); the checks of size, times and content stand.
std::error_code RealFileSystem::WatchWrites(File&) {
  return std::make_error_code(std::errc::not_supported);
}

bool RealFileSystem::WritesSeen(File&) {
  return false;
}

void RealFileSystem::EndWatch(File&) {}

std::error_code RealFileSystem::Remove(Directory& directory, const Path& name) {
  const Result<Path> path = Named(directory, name);
  if (!path)
    return path.Error();
  if (DeleteFileW(path->c_str()))
    return {};
  return LastError();
}

std::error_code RealFileSystem::RenameNoReplace(Directory& directory, const Path& from,
                                                const Path& to) {
  const Result<Path> source = Named(directory, from);
  const Result<Path> target = Named(directory, to);
  if (!source || !target)
    return source ? target.Error() : source.Error();
  const std::error_code error =
      Retrying([&] { return MoveFileExW(source->c_str(), target->c_str(), 0) != 0; });
  if (error == SystemError(ERROR_ALREADY_EXISTS) || error == SystemError(ERROR_FILE_EXISTS))
    return std::make_error_code(std::errc::file_exists);
  return error;
}

namespace {

// Whether a name of the file at path can be taken away now: not while
// another program holds the file without delete sharing. ReplaceFile would
// fail then (and Wine's leave a file of its own beside it), and no name
// given to the file meanwhile could be removed again.
bool Replaceable(const std::filesystem::path& path) {
  HANDLE handle =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(handle);
  return true;
}

}  // namespace

// CreateHardLink replaces nothing. NTFS has links; FAT, exFAT and many
// shares answer that they have none, and the save copies instead, as it
// does for a file held where its second name could not go again.
std::error_code RealFileSystem::Link(Directory& directory, const Path& from, const Path& to) {
  const Result<Path> source = Named(directory, from);
  const Result<Path> target = Named(directory, to);
  if (!source || !target)
    return source ? target.Error() : source.Error();
  if (const std::error_code held = Retrying([&] { return Replaceable(*source); }))
    return held;
  const std::error_code error =
      Retrying([&] { return CreateHardLinkW(target->c_str(), source->c_str(), nullptr) != 0; });
  if (error == SystemError(ERROR_ALREADY_EXISTS) || error == SystemError(ERROR_FILE_EXISTS))
    return std::make_error_code(std::errc::file_exists);
  return error;
}

std::error_code RealFileSystem::RenameReplacing(Directory& directory, const Path& from,
                                                const Path& to) {
  const Result<Path> source = Named(directory, from);
  const Result<Path> target = Named(directory, to);
  if (!source || !target)
    return source ? target.Error() : source.Error();
  return Retrying([&] {
    return MoveFileExW(source->c_str(), target->c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
}

// No backup name: the save gave it already, so this is one replacing rename
// that keeps the old file's attributes and access list.
std::error_code RealFileSystem::ReplaceKeepingAttributes(Directory& directory,
                                                         const Path& replacement,
                                                         const Path& target) {
  const Result<Path> replacing = Named(directory, replacement);
  const Result<Path> named = Named(directory, target);
  if (!replacing || !named)
    return !replacing ? replacing.Error() : named.Error();
  // Wine's ReplaceFile looks for the folder in the name: it must have one.
  std::error_code error;
  const Path replaced =
      directory.Path().empty() ? std::filesystem::absolute(*named, error) : *named;
  if (error)
    return error;
  if (const std::error_code held = Retrying([&] { return Replaceable(replaced); }))
    return held;
  error = Retrying([&] {
    return ReplaceFileW(replaced.c_str(), replacing->c_str(), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
  });
  // Wine's takes no name past MAX_PATH without a backup name, and fails
  // before it touches a file: MoveFileEx takes that name then.
  if (error == SystemError(ERROR_INVALID_FUNCTION) || error == SystemError(ERROR_NOT_SUPPORTED) ||
      error == SystemError(ERROR_INVALID_PARAMETER) || error == SystemError(ERROR_INVALID_NAME)) {
    return std::make_error_code(std::errc::not_supported);
  }
  return error;
}

// NTFS journals its names and MoveFileEx is asked to write through; a
// directory handle cannot be flushed here.
std::error_code RealFileSystem::SyncDirectory(Directory&) {
  return {};
}

}  // namespace dravik
