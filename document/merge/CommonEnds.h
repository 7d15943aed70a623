// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <span>
#include <utility>

namespace dravik {

// How many items two sequences share at their start and, after that, at
// their end: what a diff can leave out before it compares.
template <typename Item>
std::pair<std::size_t, std::size_t> CommonEnds(std::span<const Item> a, std::span<const Item> b) {
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
    ++prefix;
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  return {prefix, suffix};
}

}  // namespace dravik
