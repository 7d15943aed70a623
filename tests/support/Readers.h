// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"
#include "load/Fingerprint.h"
#include "load/LineStartIndex.h"
#include "load/TextReader.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace dravik {

// SeekToLine as the plain rereading from the start: the reference the
// remembering one is proven against (and measured against in the benchmarks).
inline void SeekToLineByRereading(TextReader& reader, std::int32_t n) {
  reader.Seek(0);
  std::string line;
  for (std::int32_t read = 1; read < n; ++read) {
    if (!reader.GetLine(line))
      return;
  }
}

// A file whose every byte is in memory and handed to a reader without a
// copy (File::Held), as the merge hands its reader a side.
class HeldFile final : public File {
 public:
  explicit HeldFile(std::string bytes) : bytes_(std::move(bytes)) {}

  std::int64_t Read(std::span<char> buffer) override {
    const std::span<const char> held = Held(offset_, buffer.size());
    std::copy(held.begin(), held.end(), buffer.begin());
    offset_ += static_cast<std::int64_t>(held.size());
    return static_cast<std::int64_t>(held.size());
  }
  std::span<const char> Held(std::int64_t offset, std::size_t most) override {
    if (offset < 0 || static_cast<std::size_t>(offset) >= bytes_.size())
      return {};
    const auto at = static_cast<std::size_t>(offset);
    return {bytes_.data() + at, std::min(most, bytes_.size() - at)};
  }
  bool Write(std::span<const char> /*data*/) override { return false; }
  bool SeekTo(std::int64_t offset) override {
    offset_ = offset;
    return offset >= 0;
  }
  bool Sync() override { return true; }
  bool Close() override { return true; }

 private:
  std::string bytes_;
  std::int64_t offset_ = 0;
};

// A reader of path through the real file system reading blockSize bytes at
// a time (small blocks put lines across buffer boundaries), or finding
// them in memory (held); null when the file cannot be opened.
inline std::unique_ptr<TextReader> OpenReader(const std::filesystem::path& path,
                                              std::size_t blockSize = TextFormat::defaultBlockSize,
                                              bool held = false) {
  if (held) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
      return nullptr;
    std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    return std::make_unique<TextReader>(std::make_unique<HeldFile>(std::move(bytes)), blockSize);
  }
  Result<std::unique_ptr<File>> file = RealFileSystem::Instance().OpenForReading(path);
  if (!file)
    return nullptr;
  return std::make_unique<TextReader>(std::move(*file), blockSize);
}

// The parts a reader of the product is given, held for the reader's life.
struct HeldReaderParts {
  RunningFingerprint fingerprint;
  LineStartIndex lineStarts;
};

// A reader with a fingerprint and a line-start memory of its own, as the
// save gives its reader; FinishFingerprint completes that fingerprint.
class ReaderWithParts : private HeldReaderParts, public TextReader {
 public:
  ReaderWithParts(std::unique_ptr<File> file, std::size_t blockSize,
                  std::size_t lineStartMemory = LineStartIndex::defaultMemoryBytes)
      : HeldReaderParts{RunningFingerprint(), LineStartIndex(lineStartMemory)},
        TextReader(std::move(file), blockSize, Parts{&fingerprint, &lineStarts}) {}

  std::optional<FileFingerprint> FinishFingerprint() {
    return CompleteFingerprint(*this, fingerprint);
  }
};

// The same over path through fileSystem; null when the file cannot be opened.
inline std::unique_ptr<ReaderWithParts> OpenReaderWithParts(
    FileSystem& fileSystem, const std::filesystem::path& path,
    std::size_t blockSize = TextFormat::defaultBlockSize,
    std::size_t lineStartMemory = LineStartIndex::defaultMemoryBytes) {
  Result<std::unique_ptr<File>> file = fileSystem.OpenForReading(path);
  if (!file)
    return nullptr;
  return std::make_unique<ReaderWithParts>(std::move(*file), blockSize, lineStartMemory);
}

inline std::unique_ptr<ReaderWithParts> OpenReaderWithParts(
    const std::filesystem::path& path, std::size_t blockSize = TextFormat::defaultBlockSize,
    std::size_t lineStartMemory = LineStartIndex::defaultMemoryBytes) {
  return OpenReaderWithParts(RealFileSystem::Instance(), path, blockSize, lineStartMemory);
}

// A file of many short and long lines, CR pairs, NULs and (odd seeds)
// end-of-file marks.
inline std::string VariedFile(unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (int line = 0; line < 400; ++line) {
    const int kind = static_cast<int>(random() % 10);
    const std::size_t length = kind == 0 ? 255 + random() % 600 : random() % 40;
    bytes += std::string(length, static_cast<char>('a' + line % 26));
    if (kind == 1)
      bytes += '\r';
    if (kind == 2)
      bytes += std::string(1, '\0');
    if (kind == 3 && seed % 2 == 1)
      bytes += '\x1A';
    bytes += kind == 4 ? "\n" : "\r\n";
  }
  return bytes;
}

}  // namespace dravik
