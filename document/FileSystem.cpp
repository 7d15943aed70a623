// SPDX-License-Identifier: BSD-2-Clause
// What every platform's file system shares; the calls themselves live in
// posix/ and windows/, one of them built.
#include "FileSystem.h"

#include <cstring>
#include <memory>
#include <string>

namespace dravik {
namespace {

class FileErrorCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "dravik-file"; }
  std::string message(int condition) const override {
    switch (static_cast<FileError>(condition)) {
      case FileError::notRegularFile:
        return "Not a regular file";
      case FileError::readOnly:
        return "The file is read-only";
      case FileError::directoryMoved:
        return "The folder was moved or replaced";
    }
    return "Unknown error";
  }
};

}  // namespace

const std::error_category& FileErrorCategory() {
  static const FileErrorCategoryImpl category;
  return category;
}

std::int64_t ReadFull(File& file, std::span<char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::int64_t count = file.Read(buffer.subspan(filled));
    if (count < 0)
      return -1;
    if (count == 0)
      break;
    filled += static_cast<std::size_t>(count);
  }
  return static_cast<std::int64_t>(filled);
}

std::int64_t File::ReadScatteredAt(std::int64_t offset, std::span<const std::span<char>> buffers) {
  if (!SeekTo(offset))
    return -1;
  std::int64_t total = 0;
  for (const std::span<char> buffer : buffers) {
    for (std::size_t filled = 0; filled < buffer.size();) {
      const std::int64_t count = Read(buffer.subspan(filled));
      if (count <= 0)
        return count < 0 ? -1 : total;
      filled += static_cast<std::size_t>(count);
      total += count;
    }
  }
  return total;
}

// Small pieces are joined into blocks of one write each, so that a system
// without gathered writes is not asked for a call a piece; a large piece
// goes as it is.
bool File::WriteGathered(std::span<const std::span<const char>> pieces) {
  if (pieces.size() == 1)
    return Write(pieces.front());
  constexpr std::size_t blockBytes = std::size_t{64} * 1024;
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(blockBytes);
  std::size_t filled = 0;
  const auto flush = [&] {
    const bool written = filled == 0 || Write(std::span<const char>(block.get(), filled));
    filled = 0;
    return written;
  };
  for (const std::span<const char> piece : pieces) {
    if (filled + piece.size() > blockBytes && !flush())
      return false;
    if (piece.size() >= blockBytes) {
      if (!Write(piece))
        return false;
      continue;
    }
    std::memcpy(block.get() + filled, piece.data(), piece.size());
    filled += piece.size();
  }
  return flush();
}

// std::filesystem follows links alike on every platform.
Result<FileSystem::Path> RealFileSystem::ResolveLinks(const Path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
    return path;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error)
    return error;
  return resolved;
}

}  // namespace dravik
