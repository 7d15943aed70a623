// SPDX-License-Identifier: BSD-2-Clause
#include "MemoryFile.h"

#include <algorithm>
#include <cstring>

namespace dravik {

// Serves reads and writes from one byte string through a single shared position, so SeekTo(0) must
// come before reading back what was just written; once Close has run, each operation here reports
// failure.
std::int64_t MemoryFile::Read(std::span<char> buffer) {
  if (closed_)
    return -1;
  const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
  if (count > 0)
    std::memcpy(buffer.data(), bytes_.data() + position_, count);
  position_ += count;
  return static_cast<std::int64_t>(count);
}

bool MemoryFile::Write(std::span<const char> data) {
  if (closed_)
    return false;
  // Bytes already there are overwritten and only the overhang grows the string: 4 bytes written at
  // position 3 of 5 resize it to 7.
  if (position_ + data.size() > bytes_.size())
    bytes_.resize(position_ + data.size());
  std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
  position_ += data.size();
  return true;
}

bool MemoryFile::SeekTo(std::int64_t offset) {
  if (closed_ || offset < 0 || static_cast<std::size_t>(offset) > bytes_.size())
    return false;
  position_ = static_cast<std::size_t>(offset);
  return true;
}

bool MemoryFile::Close() {
  if (closed_)
    return false;
  closed_ = true;
  return true;
}

}  // namespace dravik
