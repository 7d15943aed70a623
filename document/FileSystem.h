// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace dravik {

// One open file of raw bytes, read or written from the start on. No
// translation happens here; TextReader and TextWriter add that. Every call reports
// failure instead of throwing.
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
  // Forces what was written to the storage device (fsync, FlushFileBuffers).
  virtual bool Sync() = 0;
  // Closes the file; further calls fail. A failed close is a failed write.
  virtual bool Close() = 0;
  // The operating system's handle (a descriptor, a HANDLE), for the file
  // system calls that work on an open file; -1 for a file of no system.
  virtual std::intptr_t NativeHandle() const { return -1; }
};

// The one seam between the document and the operating system. Tests wrap
// RealFileSystem to make any one call fail and then check the bytes on disk.
//
// Opening never blocks and gives regular files only: a named pipe, a device,
// a socket or a directory answers null at once.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // An existing regular file, for reading; null when missing, not a regular
  // file or not readable.
  virtual std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) = 0;
  // A file for writing: an existing one is truncated, a missing one created.
  // Not for saving a form: the save writes a new file beside it.
  virtual std::unique_ptr<File> OpenForWriting(const std::filesystem::path& path) = 0;
  // The file a save replaces, for reading, never through a link: kept open
  // to the end of the save and locked there. Others may still read it, and
  // the save may rename it, but nobody may write it meanwhile (Windows).
  virtual std::unique_ptr<File> OpenForSaving(const std::filesystem::path& path) = 0;
  // A new file for writing, created only where nothing stands at path (a
  // link counts), readable and writable by its owner only; null otherwise.
  virtual std::unique_ptr<File> CreateExclusive(const std::filesystem::path& path) = 0;
  // Takes an exclusive lock on a file opened by OpenForSaving, without
  // waiting: false when another save holds it.
  virtual bool Lock(File& file) = 0;
  // Whether path, its links not followed, names the open file.
  virtual bool SameFile(File& file, const std::filesystem::path& path) = 0;
  // Gives `to` what `from` has beside its bytes: permissions, owner and group
  // as far as the system allows, extended attributes and access lists.
  virtual bool CopyAttributes(File& from, File& to) = 0;
  // Whether anything exists at path (a dangling link counts).
  virtual bool Exists(const std::filesystem::path& path) = 0;
  // Removes the name path, never what a link at path points to.
  virtual bool Remove(const std::filesystem::path& path) = 0;
  // Renames, failing when a file already exists at `to`; never replaces one.
  virtual bool RenameNoReplace(const std::filesystem::path& from,
                               const std::filesystem::path& to) = 0;
  // A second name `to` for the file named `from`, failing when something
  // stands at `to`; false also where the file system has no hard links.
  virtual bool Link(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Renames `from` over `to` in one step, replacing what `to` named: the
  // switch to a finished new file, and for nothing else.
  virtual bool RenameReplacing(const std::filesystem::path& from,
                               const std::filesystem::path& to) = 0;
  // Replaces `target` with `replacement`, the old file taking the name
  // `backup`, in one call that keeps the old file's attributes (Windows'
  // ReplaceFile). Where the system has no such call: unsupported, nothing done.
  enum class Replacement { replaced, failed, unsupported };
  virtual Replacement ReplaceWithBackup(const std::filesystem::path& replacement,
                                        const std::filesystem::path& target,
                                        const std::filesystem::path& backup) = 0;
  // Forces the names in directory to the storage device, so that renames
  // survive a power loss.
  virtual bool SyncDirectory(const std::filesystem::path& directory) = 0;
  // The file that path finally names, following every symbolic link; the
  // path itself when it is no link; nullopt when a link cannot be followed.
  virtual std::optional<std::filesystem::path> ResolveLinks(const std::filesystem::path& path) = 0;
};

// Passes every call on to another file system: the base of a file system
// that changes only a few calls (tests, standard input, recorded reasons).
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) override {
    return inner_.OpenForReading(path);
  }
  std::unique_ptr<File> OpenForWriting(const std::filesystem::path& path) override {
    return inner_.OpenForWriting(path);
  }
  std::unique_ptr<File> OpenForSaving(const std::filesystem::path& path) override {
    return inner_.OpenForSaving(path);
  }
  std::unique_ptr<File> CreateExclusive(const std::filesystem::path& path) override {
    return inner_.CreateExclusive(path);
  }
  bool Lock(File& file) override { return inner_.Lock(file); }
  bool SameFile(File& file, const std::filesystem::path& path) override {
    return inner_.SameFile(file, path);
  }
  bool CopyAttributes(File& from, File& to) override { return inner_.CopyAttributes(from, to); }
  bool Exists(const std::filesystem::path& path) override { return inner_.Exists(path); }
  bool Remove(const std::filesystem::path& path) override { return inner_.Remove(path); }
  bool RenameNoReplace(const std::filesystem::path& from,
                       const std::filesystem::path& to) override {
    return inner_.RenameNoReplace(from, to);
  }
  bool Link(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return inner_.Link(from, to);
  }
  bool RenameReplacing(const std::filesystem::path& from,
                       const std::filesystem::path& to) override {
    return inner_.RenameReplacing(from, to);
  }
  Replacement ReplaceWithBackup(const std::filesystem::path& replacement,
                                const std::filesystem::path& target,
                                const std::filesystem::path& backup) override {
    return inner_.ReplaceWithBackup(replacement, target, backup);
  }
  bool SyncDirectory(const std::filesystem::path& directory) override {
    return inner_.SyncDirectory(directory);
  }
  std::optional<std::filesystem::path> ResolveLinks(const std::filesystem::path& path) override {
    return inner_.ResolveLinks(path);
  }

 protected:
  FileSystem& Inner() { return inner_; }

 private:
  FileSystem& inner_;
};

// The operating system's file system.
class RealFileSystem final : public FileSystem {
 public:
  static RealFileSystem& Instance();

  std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenForWriting(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenForSaving(const std::filesystem::path& path) override;
  std::unique_ptr<File> CreateExclusive(const std::filesystem::path& path) override;
  bool Lock(File& file) override;
  bool SameFile(File& file, const std::filesystem::path& path) override;
  bool CopyAttributes(File& from, File& to) override;
  bool Exists(const std::filesystem::path& path) override;
  bool Remove(const std::filesystem::path& path) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Link(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Replacement ReplaceWithBackup(const std::filesystem::path& replacement,
                                const std::filesystem::path& target,
                                const std::filesystem::path& backup) override;
  bool SyncDirectory(const std::filesystem::path& directory) override;
  std::optional<std::filesystem::path> ResolveLinks(const std::filesystem::path& path) override;
};

}  // namespace dravik
