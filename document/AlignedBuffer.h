// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace dravik {

// Bytes for reads to land in, starting on a cache line: the kernel copies
// into a buffer that is not aligned several times slower. Left
// uninitialised; the reads fill it.
class AlignedBuffer {
 public:
  explicit AlignedBuffer(std::size_t size = 0)
      : lines_(std::make_unique_for_overwrite<Line[]>((size + sizeof(Line) - 1) / sizeof(Line))),
        size_(size) {}

  char* data() const { return reinterpret_cast<char*>(lines_.get()); }
  std::size_t size() const { return size_; }
  std::span<char> Span() const { return {data(), size_}; }

 private:
  struct alignas(64) Line {
    char bytes[64];
  };
  std::unique_ptr<Line[]> lines_;
  std::size_t size_;
};

}  // namespace dravik
