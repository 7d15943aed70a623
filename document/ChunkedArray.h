// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace dravik {

// An array that grows a chunk of 2^chunkShift elements at a time and never
// moves what it holds: an element keeps its address, and growing never
// needs the old and the new block at once, so a load of a million
// functions takes the memory of its records and no more. A chunk is
// reserved, not filled: a small form touches only the pages of the records
// it has, where zeroing whole chunks cost every load megabytes of writes.
template <typename T, unsigned chunkShift = 15>
class ChunkedArray {
 public:
  static constexpr std::size_t chunkSize = std::size_t{1} << chunkShift;

  std::size_t size() const { return size_; }
  bool Empty() const { return size_ == 0; }

  T& operator[](std::size_t index) { return chunks_[index >> chunkShift][index & (chunkSize - 1)]; }
  const T& operator[](std::size_t index) const {
    return chunks_[index >> chunkShift][index & (chunkSize - 1)];
  }
  T& Back() { return (*this)[size_ - 1]; }
  const T& Back() const { return (*this)[size_ - 1]; }

  void PushBack(const T& value) {
    if ((size_ & (chunkSize - 1)) == 0 && (size_ >> chunkShift) == chunks_.size()) {
      chunks_.emplace_back();
      chunks_.back().reserve(chunkSize);
    }
    // Within its capacity a chunk never reallocates, so addresses hold.
    chunks_[size_ >> chunkShift].push_back(value);
    ++size_;
  }

  // The index of an element of this array, or -1 for any other address.
  std::ptrdiff_t IndexOf(const T* element) const {
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
      const T* first = chunks_[chunk].data();
      const std::less<const T*> before;
      if (!before(element, first) && before(element, first + chunkSize)) {
        const std::size_t index = (chunk << chunkShift) + static_cast<std::size_t>(element - first);
        return index < size_ ? static_cast<std::ptrdiff_t>(index) : -1;
      }
    }
    return -1;
  }

  // Empties the array and gives its memory back.
  void Clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    size_ = 0;
  }

 private:
  std::vector<std::vector<T>> chunks_;
  std::size_t size_ = 0;
};

// Names side by side in blocks of 1 MiB that never move: a name is known
// by a number that says where it stands and how long it is.
class NameStore {
 public:
  static constexpr unsigned lengthBits = 24;  // names up to 16 MiB
  static constexpr unsigned blockShift = 20;
  static constexpr std::size_t blockSize = std::size_t{1} << blockShift;

  std::uint64_t Append(std::string_view name);
  std::string_view At(std::uint64_t name) const {
    if ((name & ((std::uint64_t{1} << lengthBits) - 1)) == 0)
      return {};
    // Every name stands in memory, so its place and length fit a size_t
    // (32 bits on 32-bit Windows).
    const auto start = static_cast<std::size_t>(name >> lengthBits);
    return std::string_view(
        blocks_[start >> blockShift].get() + (start & (blockSize - 1)),
        static_cast<std::size_t>(name & ((std::uint64_t{1} << lengthBits) - 1)));
  }
  void Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    used_ = blockSize;
  }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = blockSize;  // in the last block; full before the first
};

}  // namespace dravik
