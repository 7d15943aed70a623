// SPDX-License-Identifier: BSD-2-Clause
#include "MemorySink.h"

namespace dravik {

std::int64_t MemorySink::Read(std::span<char> /*buffer*/) {
  return -1;
}

bool MemorySink::Write(std::span<const char> data) {
  // Overflow is sticky: with limit 10 and 8 bytes held, 3 more are refused whole, then even 1, so
  // bytes_ stays a gapless prefix.
  if (overflowed_ || bytes_.size() + data.size() > limit_) {
    overflowed_ = true;
    return false;
  }
  bytes_.append(data.data(), data.size());
  return true;
}

bool MemorySink::SeekTo(std::int64_t /*offset*/) {
  return false;
}

// Succeeds even after an overflow; only Write and Overflowed report that.
bool MemorySink::Sync() {
  return true;
}

bool MemorySink::Close() {
  return true;
}

}  // namespace dravik
