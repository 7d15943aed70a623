// SPDX-License-Identifier: BSD-2-Clause
// The one seam between the document and the operating system.
//
// Every call answers its reason with its result: a Result<T> holds the value
// or the error, a std::error_code is empty on success. Nobody reads errno or
// GetLastError after the fact, so no call in between can change the reason.
// A File keeps the reason of its own last failed call (File::Error).
//
// The save does every name operation through one Directory, opened once at
// its start: a directory renamed, or swapped for a link, meanwhile changes
// nothing the save does. A name given with a Directory is one component (no
// separator); it is never followed when it is a link.
//
// The contract of each call, for whoever implements it (the real systems,
// the fault-injecting and simulated doubles of the tests):
//
// - OpenForReading(path): an existing regular file, links followed, for
//   reading; never blocks (a FIFO answers at once); a directory answers
//   is_a_directory, any other non-regular file FileError::notRegularFile.
// - OpenForWriting(path): truncates or creates path for writing; not used by
//   the save.
// - ResolveLinks(path): the path the file finally has, every link followed;
//   path itself when it is no link.
// - OpenDirectory(path): the directory at path ("" is the current one),
//   links in path followed. Its names are those of the calls below.
// - OpenForSaving(directory, name): the regular file at name, never through
//   a link, for reading; kept open to the end of the save. Others may read
//   it, and the save may rename it; on Windows nobody may write it meanwhile.
// - CreateExclusive(directory, name): a new empty file, created only where
//   nothing (not even a dangling link) stands at name, readable and
//   writable by its owner only; file_exists where something stands there.
// - Lock(file): an exclusive lock on a file from OpenForSaving, without
//   waiting: flock, and an open-file-description read lock that programs
//   locking with fcntl see (Windows: LockFileEx on a byte far past the end).
//   Fails where another save or an fcntl write lock holds the file.
// - Status(file): what the open file is (device and inode: which file,
//   whatever names it has) and its size and times, in nanoseconds.
// - SameFile(file, directory, name): whether name, its link not followed,
//   names the open file; false (no error) where name names another file or
//   nothing.
// - CopyAttributes(from, to): gives `to` what `from` has beside its bytes:
//   permissions, owner and group as far as the system allows, extended
//   attributes and access lists (Windows: hidden, system, archive; a
//   read-only file is refused with FileError::readOnly).
// - Exists(directory, name): whether anything stands at name (a dangling
//   link counts).
// - Names(directory): every name in the directory but "." and "..".
// - KindOf(directory, name): what stands at name, its link not followed:
//   EntryKind::none where nothing does.
// - OpenSubdirectory(directory, name): the directory at name, never through
//   a link (a link there answers too_many_symbolic_link_levels, anything
//   but a directory not_a_directory); its Path() is directory's joined with
//   name.
// - AtItsPath(directory): whether the directory's path (links followed)
//   still leads to the open directory; false where it leads elsewhere or
//   nowhere.
// - WatchWrites(file): from now on an open of the file for writing by any
//   other program is seen (Linux: a read lease, let go at once when it
//   breaks, so the writer is not kept waiting); not_supported, or the
//   system's reason, where the system grants no such watch.
// - WritesSeen(file): whether such an open came since WatchWrites; false
//   where nothing is watched.
// - EndWatch(file): ends the watch of WatchWrites.
// - Remove(directory, name): removes the name, never what a link at name
//   points to; is_a_directory for a directory.
// - RenameNoReplace(directory, from, to): renames, failing with file_exists
//   where anything stands at `to`; never replaces. not_supported where the
//   file system can rename only by replacing.
// - Link(directory, from, to): a second name `to` for the file at `from`
//   (from's link not followed); file_exists where anything stands at `to`,
//   any other error where the file system has no hard links.
// - RenameReplacing(directory, from, to): renames `from` over `to` in one
//   step (the switch to a finished file, and for nothing else).
// - ReplaceKeepingAttributes(directory, replacement, target): Windows'
//   ReplaceFile without a backup name: `replacement` takes the name `target`
//   in one replacing rename, and keeps the attributes and access list of the
//   file it replaces. No name must hold the old file alone: it may be gone
//   from `target` after a failure. Where the system or the file system has
//   no such call: not_supported, nothing done.
// - SyncDirectory(directory): forces the directory's names to the storage
//   device, so that renames survive a power loss.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace dravik {

// The failures that have no code of the system's own.
enum class FileError {
  notRegularFile = 1,  // a FIFO, device or socket where a file was asked for
  readOnly,            // a read-only file, which a save does not replace
  directoryMoved,      // the save's open directory no longer has its path
};
const std::error_category& FileErrorCategory();
// The name std::error_code looks for.
inline std::error_code make_error_code(FileError error) {  // NOLINT(readability-identifier-naming)
  return {static_cast<int>(error), FileErrorCategory()};
}

// Whether error says that nothing stands at the name (ENOENT; Windows' file
// or path not found).
bool NamesNothing(std::error_code error);

// Whether the system renames a file over a name that an open file holds
// (POSIX does; Windows replaces no such name, so a save closes the original
// before its switch). Answered by the platform's file system.
bool RenamesOverOpenFiles();

}  // namespace dravik

template <>
struct std::is_error_code_enum<dravik::FileError> : std::true_type {};

namespace dravik {

// A value, or the reason there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}     // NOLINT(google-explicit-constructor)
  Result(std::error_code error) : value_(error) {}  // NOLINT(google-explicit-constructor)
  Result(FileError error) : value_(make_error_code(error)) {}  // NOLINT

  explicit operator bool() const { return std::holds_alternative<T>(value_); }
  std::error_code Error() const {
    return std::holds_alternative<T>(value_) ? std::error_code()
                                             : std::get<std::error_code>(value_);
  }
  T& operator*() { return std::get<T>(value_); }
  const T& operator*() const { return std::get<T>(value_); }
  T* operator->() { return &std::get<T>(value_); }
  const T* operator->() const { return &std::get<T>(value_); }
  // The value, or fallback when there is none.
  T ValueOr(T fallback) && {
    return std::holds_alternative<T>(value_) ? std::move(std::get<T>(value_)) : std::move(fallback);
  }

 private:
  std::variant<T, std::error_code> value_;
};

// One open file of raw bytes, read or written from the start on. No
// translation happens here; TextReader and TextWriter add that. Every call
// reports failure instead of throwing, and the file keeps why (Error).
class File {
 public:
  virtual ~File() = default;

  // Reads up to buffer.size() bytes: the count read, 0 at the end of the
  // file, -1 on a read error.
  virtual std::int64_t Read(std::span<char> buffer) = 0;
  // Writes all of data, or fails.
  virtual bool Write(std::span<const char> data) = 0;
  // Moves to a byte offset from the start of the file.
  virtual bool SeekTo(std::int64_t offset) = 0;
  // Reads from offset on into each buffer in turn, as far as the file
  // goes: the count read (less than the buffers hold only at the end of the
  // file), -1 on a read error. Where the system reads into many buffers in
  // one call, one call; here, as SeekTo and Read would.
  virtual std::int64_t ReadScatteredAt(std::int64_t offset,
                                       std::span<const std::span<char>> buffers);
  // Writes each piece in turn, all of them, or fails. Where the system
  // writes from many buffers in one call, one call; here, small pieces
  // joined into blocks of one Write each.
  virtual bool WriteGathered(std::span<const std::span<const char>> pieces);
  // The bytes from offset on that the file holds in memory, at most most
  // of them, without a copy: empty where it holds none there (a file of the
  // system holds none). They stay valid while the file is open.
  virtual std::span<const char> Held(std::int64_t /*offset*/, std::size_t /*most*/) { return {}; }
  // All of the file's bytes as the system maps them into memory, read-only
  // and without a copy: a regular file that is not empty, where the system
  // maps files (POSIX); else empty, and the caller reads them. They stay
  // valid while this object lives, closed or not. A program that shortens
  // the file meanwhile ends this one (SIGBUS) where it touches bytes past
  // the new end; the temporary files of a save go first, as on SIGTERM.
  virtual std::span<const char> MapAll() { return {}; }
  // Forces what was written to the storage device (fsync, FlushFileBuffers).
  virtual bool Sync() = 0;
  // Closes the file; further calls fail. A failed close is a failed write.
  virtual bool Close() = 0;
  // The operating system's handle (a descriptor, a HANDLE), for the file
  // system calls that work on an open file; -1 for a file of no system.
  virtual std::intptr_t NativeHandle() const { return -1; }
  // Why the last failed call of this file failed; empty where none did or
  // the file has no reason to give.
  virtual std::error_code Error() const { return {}; }
};

// Reads from file into buffer until it is full or the file ends: the count
// read, -1 on a read error.
std::int64_t ReadFull(File& file, std::span<char> buffer);

// An open directory, for the name operations of a save.
class Directory {
 public:
  virtual ~Directory() = default;
  // The path it was opened at: for the systems that name files by path
  // (after checking that the handle still has it) and for messages.
  virtual const std::filesystem::path& Path() const = 0;
  // A descriptor or HANDLE; -1 for a directory of no system.
  virtual std::intptr_t NativeHandle() const { return -1; }
};

// Which file, and its state, as the system tells it of an open file.
struct FileStatus {
  std::uint64_t device = 0;  // Windows: the volume's serial number
  std::uint64_t inode = 0;   // Windows: the file index
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  std::int64_t changed = 0;   // of the inode (Windows: of the file), ns
  std::uint64_t links = 1;    // the names the file has
  bool ownedBySaver = true;   // the owner is the user this program runs as

  bool SameFileAs(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
  // The same file with the same size and times: nobody wrote it between.
  bool SameStateAs(const FileStatus& other) const {
    return SameFileAs(other) && size == other.size && modified == other.modified &&
           changed == other.changed;
  }
  // Times in whole seconds (exFAT, FAT, some network file systems): a
  // write of the same size within a second can leave size and times as
  // they were.
  bool CoarseTimes() const {
    constexpr std::int64_t second = 1'000'000'000;
    return modified % second == 0 && changed % second == 0;
  }
  bool operator==(const FileStatus&) const = default;
};

// What stands at a name, its link not followed.
enum class EntryKind { none, file, directory, link, other };

class FileSystem {
 public:
  using Path = std::filesystem::path;
  virtual ~FileSystem() = default;

  virtual Result<std::unique_ptr<File>> OpenForReading(const Path& path) = 0;
  virtual Result<std::unique_ptr<File>> OpenForWriting(const Path& path) = 0;
  virtual Result<Path> ResolveLinks(const Path& path) = 0;
  virtual Result<std::unique_ptr<Directory>> OpenDirectory(const Path& path) = 0;

  virtual Result<std::unique_ptr<File>> OpenForSaving(Directory& directory, const Path& name) = 0;
  virtual Result<std::unique_ptr<File>> CreateExclusive(Directory& directory, const Path& name) = 0;
  virtual std::error_code Lock(File& file) = 0;
  virtual Result<FileStatus> Status(File& file) = 0;
  virtual Result<bool> SameFile(File& file, Directory& directory, const Path& name) = 0;
  virtual std::error_code CopyAttributes(File& from, File& to) = 0;

  virtual Result<bool> Exists(Directory& directory, const Path& name) = 0;
  virtual Result<std::vector<Path>> Names(Directory& directory) = 0;
  virtual Result<EntryKind> KindOf(Directory& directory, const Path& name) = 0;
  virtual Result<std::unique_ptr<Directory>> OpenSubdirectory(Directory& directory,
                                                              const Path& name) = 0;
  virtual Result<bool> AtItsPath(Directory& directory) = 0;
  virtual std::error_code WatchWrites(File& /*file*/) {
    return std::make_error_code(std::errc::not_supported);
  }
  virtual bool WritesSeen(File& /*file*/) { return false; }
  virtual void EndWatch(File& /*file*/) {}
  virtual std::error_code Remove(Directory& directory, const Path& name) = 0;
  virtual std::error_code RenameNoReplace(Directory& directory, const Path& from,
                                          const Path& to) = 0;
  virtual std::error_code Link(Directory& directory, const Path& from, const Path& to) = 0;
  virtual std::error_code RenameReplacing(Directory& directory, const Path& from,
                                          const Path& to) = 0;
  virtual std::error_code ReplaceKeepingAttributes(Directory& directory, const Path& replacement,
                                                   const Path& target) = 0;
  virtual std::error_code SyncDirectory(Directory& directory) = 0;
};

// Passes every call on to another file system: the base of a file system
// that changes only a few calls (tests, standard input).
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  Result<std::unique_ptr<File>> OpenForReading(const Path& path) override {
    return inner_.OpenForReading(path);
  }
  Result<std::unique_ptr<File>> OpenForWriting(const Path& path) override {
    return inner_.OpenForWriting(path);
  }
  Result<Path> ResolveLinks(const Path& path) override { return inner_.ResolveLinks(path); }
  Result<std::unique_ptr<Directory>> OpenDirectory(const Path& path) override {
    return inner_.OpenDirectory(path);
  }
  Result<std::unique_ptr<File>> OpenForSaving(Directory& directory, const Path& name) override {
    return inner_.OpenForSaving(directory, name);
  }
  Result<std::unique_ptr<File>> CreateExclusive(Directory& directory, const Path& name) override {
    return inner_.CreateExclusive(directory, name);
  }
  std::error_code Lock(File& file) override { return inner_.Lock(file); }
  Result<FileStatus> Status(File& file) override { return inner_.Status(file); }
  Result<bool> SameFile(File& file, Directory& directory, const Path& name) override {
    return inner_.SameFile(file, directory, name);
  }
  std::error_code CopyAttributes(File& from, File& to) override {
    return inner_.CopyAttributes(from, to);
  }
  Result<bool> Exists(Directory& directory, const Path& name) override {
    return inner_.Exists(directory, name);
  }
  Result<std::vector<Path>> Names(Directory& directory) override { return inner_.Names(directory); }
  Result<EntryKind> KindOf(Directory& directory, const Path& name) override {
    return inner_.KindOf(directory, name);
  }
  Result<std::unique_ptr<Directory>> OpenSubdirectory(Directory& directory,
                                                      const Path& name) override {
    return inner_.OpenSubdirectory(directory, name);
  }
  Result<bool> AtItsPath(Directory& directory) override { return inner_.AtItsPath(directory); }
  std::error_code WatchWrites(File& file) override { return inner_.WatchWrites(file); }
  bool WritesSeen(File& file) override { return inner_.WritesSeen(file); }
  void EndWatch(File& file) override { inner_.EndWatch(file); }
  std::error_code Remove(Directory& directory, const Path& name) override {
    return inner_.Remove(directory, name);
  }
  std::error_code RenameNoReplace(Directory& directory, const Path& from, const Path& to) override {
    return inner_.RenameNoReplace(directory, from, to);
  }
  std::error_code Link(Directory& directory, const Path& from, const Path& to) override {
    return inner_.Link(directory, from, to);
  }
  std::error_code RenameReplacing(Directory& directory, const Path& from, const Path& to) override {
    return inner_.RenameReplacing(directory, from, to);
  }
  std::error_code ReplaceKeepingAttributes(Directory& directory, const Path& replacement,
                                           const Path& target) override {
    return inner_.ReplaceKeepingAttributes(directory, replacement, target);
  }
  std::error_code SyncDirectory(Directory& directory) override {
    return inner_.SyncDirectory(directory);
  }

 protected:
  FileSystem& Inner() { return inner_; }

 private:
  FileSystem& inner_;
};

// The operating system's file system (document/posix/, document/windows/).
class RealFileSystem final : public FileSystem {
 public:
  static RealFileSystem& Instance();

  Result<std::unique_ptr<File>> OpenForReading(const Path& path) override;
  Result<std::unique_ptr<File>> OpenForWriting(const Path& path) override;
  Result<Path> ResolveLinks(const Path& path) override;
  Result<std::unique_ptr<Directory>> OpenDirectory(const Path& path) override;
  Result<std::unique_ptr<File>> OpenForSaving(Directory& directory, const Path& name) override;
  Result<std::unique_ptr<File>> CreateExclusive(Directory& directory, const Path& name) override;
  std::error_code Lock(File& file) override;
  Result<FileStatus> Status(File& file) override;
  Result<bool> SameFile(File& file, Directory& directory, const Path& name) override;
  std::error_code CopyAttributes(File& from, File& to) override;
  Result<bool> Exists(Directory& directory, const Path& name) override;
  Result<std::vector<Path>> Names(Directory& directory) override;
  Result<EntryKind> KindOf(Directory& directory, const Path& name) override;
  Result<std::unique_ptr<Directory>> OpenSubdirectory(Directory& directory,
                                                      const Path& name) override;
  Result<bool> AtItsPath(Directory& directory) override;
  std::error_code WatchWrites(File& file) override;
  bool WritesSeen(File& file) override;
  void EndWatch(File& file) override;
  // Standard input as the file it is, read through its own descriptor
  // (positioned reads; never reopened by a name, which would ask for the
  // permission of the name): a regular file only, not_supported where the
  // system cannot lend it so.
  static Result<std::unique_ptr<File>> StandardInputFile();
  std::error_code Remove(Directory& directory, const Path& name) override;
  std::error_code RenameNoReplace(Directory& directory, const Path& from, const Path& to) override;
  std::error_code Link(Directory& directory, const Path& from, const Path& to) override;
  std::error_code RenameReplacing(Directory& directory, const Path& from, const Path& to) override;
  std::error_code ReplaceKeepingAttributes(Directory& directory, const Path& replacement,
                                           const Path& target) override;
  std::error_code SyncDirectory(Directory& directory) override;
};

}  // namespace dravik
