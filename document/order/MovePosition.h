// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// The one move of a list: the entry at `from` goes to `to` and the entries
// between shift by one towards where it was. The function list, the Qt
// list's rows and the test fake all move this way.

#include <algorithm>
#include <iterator>

namespace dravik {

// Where the entry that stood at index stands after the move.
constexpr int PositionAfterMove(int index, int from, int to) {
  if (index == from)
    return to;
  if (from < index && index <= to)
    return index - 1;
  if (to <= index && index < from)
    return index + 1;
  return index;
}

// Moves the element at from to to; both in [0, size).
template <class RandomAccessIterator>
void MoveElement(RandomAccessIterator first, int from, int to) {
  using Difference = typename std::iterator_traits<RandomAccessIterator>::difference_type;
  const auto at = [first](int index) { return first + static_cast<Difference>(index); };
  if (from < to)
    std::rotate(at(from), at(from + 1), at(to + 1));
  else if (to < from)
    std::rotate(at(to), at(from), at(from + 1));
}

}  // namespace dravik
