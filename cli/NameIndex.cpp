// SPDX-License-Identifier: BSD-2-Clause
#include "NameIndex.h"

#include <bit>
#include <functional>

namespace dravik::cli {

NameIndex::NameIndex(const FunctionList& list)
    : list_(list),
      slots_(std::bit_ceil(2 * static_cast<std::size_t>(list.Count()) + 2), 0),
      next_(static_cast<std::size_t>(list.Count()), none),
      left_(static_cast<std::size_t>(list.Count()), none) {
  // From the last entry back, so each name's chain runs in list order and
  // its slot ends on its first entry.
  for (int index = list.Count() - 1; index >= 0; --index) {
    std::uint32_t& slot = slots_[SlotOf(list.NameAt(index))];
    const auto entry = static_cast<std::uint32_t>(index);
    next_[entry] = slot == 0 ? none : slot - 1;
    slot = entry + 1;
  }
  for (const std::uint32_t slot : slots_) {
    if (slot != 0)
      left_[slot - 1] = slot - 1;
  }
}

std::size_t NameIndex::SlotOf(std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  const std::size_t hash = std::hash<std::string_view>{}(name);
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == 0 || list_.NameAt(static_cast<int>(held - 1)) == name)
      return slot;
  }
}

NameIndex::Taken NameIndex::Take(std::string_view name, int& index) {
  const std::uint32_t slot = slots_[SlotOf(name)];
  if (slot == 0)
    return Taken::unknown;
  std::uint32_t& left = left_[slot - 1];
  if (left == none)
    return Taken::tooOften;
  index = static_cast<int>(left);
  left = next_[left];
  return Taken::entry;
}

// An entry is left where its name's next to give is at or before it: a
// name's entries are given in list order.
int NameIndex::FirstLeft() const {
  for (int index = 0; index < list_.Count(); ++index) {
    const std::uint32_t left = left_[slots_[SlotOf(list_.NameAt(index))] - 1];
    if (left != none && left <= static_cast<std::uint32_t>(index))
      return index;
  }
  return -1;
}

}  // namespace dravik::cli
