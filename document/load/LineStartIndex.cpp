// SPDX-License-Identifier: BSD-2-Clause
#include "load/LineStartIndex.h"

#include <algorithm>

namespace dravik {

// At least two entries, so that thinning a full index leaves one free slot for the append.
LineStartIndex::LineStartIndex(std::size_t memoryBytes)
    : capacity_(std::max<std::size_t>(memoryBytes / sizeof(std::int64_t), 2)) {}

LineStartIndex::Start LineStartIndex::Nearest(std::int64_t line) const {
  if (starts_.empty() || line <= 1)
    return Start{};
  const auto index = std::min(static_cast<std::size_t>((line - 1) / spacing_), starts_.size() - 1);
  return Start{1 + static_cast<std::int64_t>(index) * spacing_, starts_[index]};
}

void LineStartIndex::Append(std::int64_t line, std::int64_t offset) {
  if (starts_.size() == capacity_) {
    // Full: every other entry goes and the spacing doubles.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < starts_.size(); index += 2)
      starts_[kept++] = starts_[index];
    starts_.resize(kept);
    spacing_ *= 2;
    if (((line - 1) & (spacing_ - 1)) != 0 ||
        static_cast<std::size_t>((line - 1) / spacing_) != starts_.size()) {
      return;
    }
  }
  // Grow by doubling, but never past what the memory allows.
  if (starts_.size() == starts_.capacity())
    starts_.reserve(std::min(capacity_, std::max<std::size_t>(16, starts_.capacity() * 2)));
  starts_.push_back(offset);
}

}  // namespace dravik
