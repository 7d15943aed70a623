// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>

#ifdef _WIN32
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace dravik {

// Bytes for reads to land in, starting on a cache line: the kernel copies
// into a buffer that is not aligned several times slower. Left
// uninitialised; the reads fill it. A large one is laid on huge pages where
// the system has them, so that filling it takes a fault per 2 MiB instead
// of one per 4 KiB, and giving it back is as quick.
class AlignedBuffer {
 public:
  explicit AlignedBuffer(std::size_t size = 0) : bytes_(Allocate(size)), size_(size) {}
  // A buffer moved from is empty.
  AlignedBuffer(AlignedBuffer&& other) noexcept
      : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  ~AlignedBuffer() = default;

  char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::span<char> Span() const { return {data(), size_}; }

 private:
  static constexpr std::size_t lineBytes = 64;
  static constexpr std::size_t hugePageBytes = std::size_t{2} * 1024 * 1024;

  struct Free {
    void operator()(char* bytes) const {
#ifdef _WIN32
      _aligned_free(bytes);
#else
      std::free(bytes);  // NOLINT(cppcoreguidelines-no-malloc)
#endif
    }
  };

  static char* Allocate(std::size_t size) {
    const std::size_t alignment = size >= 2 * hugePageBytes ? hugePageBytes : lineBytes;
    const std::size_t rounded =
        (std::max<std::size_t>(size, 1) + alignment - 1) / alignment * alignment;
#ifdef _WIN32
    auto* bytes = static_cast<char*>(_aligned_malloc(rounded, alignment));
#else
    auto* bytes = static_cast<char*>(std::aligned_alloc(alignment, rounded));  // NOLINT
#endif
    if (bytes == nullptr)
      throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Whole huge pages only: the tail stays on small pages, so no more is
    // taken than is filled.
    if (alignment == hugePageBytes)
      ::madvise(bytes, size / hugePageBytes * hugePageBytes, MADV_HUGEPAGE);
#endif
    return bytes;
  }

  std::unique_ptr<char[], Free> bytes_;
  std::size_t size_;
};

}  // namespace dravik
