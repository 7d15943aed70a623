// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "order/FunctionList.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dravik::cli {

// The entries of a list by name, for the order a LIST gives: the k-th time
// a name is taken it gives the k-th entry of that name in list order. A
// few integers per entry (an open-addressing table of each name's first
// entry, a chain to the next entry of the same name, the next one to give),
// no copy of a name, so a million entries cost some twenty megabytes.
class NameIndex {
 public:
  explicit NameIndex(const FunctionList& list);

  enum class Taken { entry, unknown, tooOften };
  // The next entry of name into index.
  Taken Take(std::string_view name, int& index);
  // The first entry in list order not taken yet, or -1.
  int FirstLeft() const;

 private:
  static constexpr std::uint32_t none = ~std::uint32_t{0};
  // The table's slot of name: the one holding it, or the empty one where
  // it would go.
  std::size_t SlotOf(std::string_view name) const;

  const FunctionList& list_;
  std::vector<std::uint32_t> slots_;  // a name's first entry + 1; 0 empty
  std::vector<std::uint32_t> next_;   // per entry, the next of its name
  std::vector<std::uint32_t> left_;   // per first entry, its name's next to give
};

}  // namespace dravik::cli
