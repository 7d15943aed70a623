// SPDX-License-Identifier: BSD-2-Clause
// What every platform's file system shares; the calls themselves live in
// posix/ and windows/, one of them built.
#include "FileSystem.h"

#include <algorithm>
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

bool File::WriteGathered(std::span<const std::span<const char>> pieces) {
  return std::all_of(pieces.begin(), pieces.end(),
                     [this](std::span<const char> piece) { return Write(piece); });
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
