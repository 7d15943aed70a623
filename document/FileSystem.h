#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace dravik {

// One open file of raw bytes, read or written from the start on. No
// translation happens here; TextStream adds that. Every call reports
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
};

// The one seam between the document and the operating system. Tests wrap
// RealFileSystem to make any one call fail and then check the bytes on disk.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // An existing regular file, for reading; null when missing, not a regular
  // file (a directory, say) or not readable.
  virtual std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) = 0;
  // A file for writing: an existing one is truncated, a missing one created.
  virtual std::unique_ptr<File> OpenForWriting(const std::filesystem::path& path) = 0;
  // Whether anything exists at path (a dangling link counts).
  virtual bool Exists(const std::filesystem::path& path) = 0;
  virtual bool Remove(const std::filesystem::path& path) = 0;
  // Renames, failing when a file already exists at `to`; never replaces one.
  virtual bool RenameNoReplace(const std::filesystem::path& from,
                               const std::filesystem::path& to) = 0;
  // The file that path finally names, following every symbolic link; the
  // path itself when it is no link; nullopt when a link cannot be followed.
  virtual std::optional<std::filesystem::path> ResolveLinks(const std::filesystem::path& path) = 0;
};

// The operating system's file system.
class RealFileSystem final : public FileSystem {
 public:
  static RealFileSystem& Instance();

  std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenForWriting(const std::filesystem::path& path) override;
  bool Exists(const std::filesystem::path& path) override;
  bool Remove(const std::filesystem::path& path) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::optional<std::filesystem::path> ResolveLinks(const std::filesystem::path& path) override;
};

}  // namespace dravik
