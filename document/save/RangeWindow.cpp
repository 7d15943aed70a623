// SPDX-License-Identifier: BSD-2-Clause
#include "save/RangeWindow.h"

#include <algorithm>
#include <cstring>

namespace dravik {

RangeWindow::RangeWindow(TextReader& source, std::vector<Extent> extents, Limits limits)
    : source_(source), extents_(std::move(extents)), limits_(limits) {
  limits_.readBytes = std::max<std::size_t>(limits_.readBytes, 1);
  limits_.windowBytes = std::max(limits_.windowBytes, limits_.readBytes);
  // No more room than all of it needs: a small file takes a small window.
  std::size_t total = 0;
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
  for (const Extent& extent : extents_) {
    if (!Holdable(extent))
      continue;
    const std::int64_t end = extent.offset + static_cast<std::int64_t>(extent.length);
    lowest = total == 0 ? extent.offset : std::min(lowest, extent.offset);
    highest = std::max(highest, end);
    total += extent.length;
  }
  if (total == 0)
    return;
  limits_.windowBytes = std::min(total, limits_.windowBytes);
  filling_ = std::min(limits_.readBytes, limits_.windowBytes);
  window_ = std::make_unique_for_overwrite<char[]>(limits_.windowBytes);
  staging_ = AlignedBuffer(static_cast<std::size_t>(
      std::min<std::int64_t>(highest - lowest, static_cast<std::int64_t>(limits_.readBytes))));
}

std::optional<std::string_view> RangeWindow::BytesOf(std::size_t index) {
  if (index >= extents_.size() || !Holdable(extents_[index]))
    return std::nullopt;
  if (index < first_ || index >= end_)
    ReadFrom(index);
  const std::size_t slot = slots_[index - first_];
  if (slot == notHeld)
    return std::nullopt;
  return std::string_view(window_.get() + slot, extents_[index].length);
}

void RangeWindow::ReadFrom(std::size_t first) {
  // The window covers the extents from first on that fit, in asking order.
  first_ = first;
  slots_.clear();
  std::vector<std::size_t> byOffset;
  std::size_t used = 0;
  std::size_t index = first;
  for (; index < extents_.size(); ++index) {
    const Extent& extent = extents_[index];
    if (!Holdable(extent)) {
      slots_.push_back(notHeld);
      continue;
    }
    if (used + extent.length > filling_)
      break;
    slots_.push_back(used);
    used += extent.length;
    byOffset.push_back(index);
  }
  end_ = index;
  // The first windows are small and each one twice the last: a copy that
  // stops early (a comparison at its first difference) has read little.
  filling_ = std::min(filling_ * 2, limits_.windowBytes);
  std::sort(byOffset.begin(), byOffset.end(), [this](std::size_t left, std::size_t right) {
    return extents_[left].offset < extents_[right].offset;
  });
  char* const staging = staging_.data();

  // Neighbours in the file share a read while the gap between them is small
  // and the read stays within its limit.
  for (std::size_t start = 0; start < byOffset.size();) {
    const std::int64_t begin = extents_[byOffset[start]].offset;
    std::int64_t end = begin + static_cast<std::int64_t>(extents_[byOffset[start]].length);
    std::size_t stop = start + 1;
    for (; stop < byOffset.size(); ++stop) {
      const Extent& next = extents_[byOffset[stop]];
      const std::int64_t nextEnd = next.offset + static_cast<std::int64_t>(next.length);
      if (next.offset - end > static_cast<std::int64_t>(limits_.gapBytes) ||
          std::max(end, nextEnd) - begin > static_cast<std::int64_t>(staging_.size())) {
        break;
      }
      end = std::max(end, nextEnd);
    }
    const std::int64_t count =
        source_.ReadRawAt(begin, std::span<char>(staging, static_cast<std::size_t>(end - begin)));
    for (; start < stop; ++start) {
      const std::size_t held = byOffset[start];
      const Extent& extent = extents_[held];
      const std::int64_t from = extent.offset - begin;
      std::size_t& slot = slots_[held - first_];
      if (count < from + static_cast<std::int64_t>(extent.length)) {
        slot = notHeld;  // a failed or short read: the copy reads it its own way
        continue;
      }
      std::memcpy(window_.get() + slot, staging + from, extent.length);
    }
  }
}

}  // namespace dravik
