// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dravik {

// Where some line starts of a file lie, for seeking to a line without
// reading from the start: the offset of every spacing-th line from line 1,
// in at most memoryBytes. When full it keeps every other entry and doubles
// the spacing, so a file of any number of lines fits, at the cost of reading
// further on from the nearest entry.
class LineStartIndex {
 public:
  static constexpr std::size_t defaultMemoryBytes = 64 * 1024 * 1024;
  static constexpr std::int64_t firstSpacing = 8;

  struct Start {
    std::int64_t line = 1;
    std::int64_t offset = 0;
  };

  explicit LineStartIndex(std::size_t memoryBytes = defaultMemoryBytes);

  // Line `line` (1-based) starts at offset. Lines are told in reading order
  // from line 1 on; one not next in turn is not kept.
  void Remember(std::int64_t line, std::int64_t offset) {
    if (((line - 1) & (spacing_ - 1)) != 0)
      return;
    if (static_cast<std::size_t>((line - 1) / spacing_) == starts_.size())
      Append(line, offset);
  }

  // The remembered line start nearest before or at line; line 1 at offset 0
  // when none is.
  Start Nearest(std::int64_t line) const;

  std::int64_t Spacing() const { return spacing_; }
  // The memory the entries take, reserved ones included.
  std::size_t MemoryBytes() const { return starts_.capacity() * sizeof(std::int64_t); }

 private:
  void Append(std::int64_t line, std::int64_t offset);

  std::vector<std::int64_t> starts_;     // offset of line 1 + k * spacing_ at k
  std::size_t capacity_;                 // entries that fit in the memory allowed
  std::int64_t spacing_ = firstSpacing;  // a power of two
};

}  // namespace dravik
