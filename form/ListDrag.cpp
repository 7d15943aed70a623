// SPDX-License-Identifier: BSD-2-Clause
#include "ListDrag.h"

namespace dravik {

bool ListDrag::Begin(int from, int count) {
  // Cleared before the range test, so a refused start leaves no older drag active.
  from_ = -1;
  if (from < 0 || from >= count)
    return false;
  from_ = from;
  count_ = count;
  return true;
}

std::optional<ListDrag::Move> ListDrag::Target(int gap) const {
  if (from_ < 0 || gap < 0 || gap > count_)
    return std::nullopt;
  // Taking the entry out shifts those below it up by one. With from 2, gap 5 gives index 4 and gap
  // 0 gives 0; gaps 2 and 3 both give 2, which is no move.
  const int to = gap > from_ ? gap - 1 : gap;
  if (to == from_)
    return std::nullopt;
  return Move{from_, to};
}

std::optional<ListDrag::Move> ListDrag::Drop(int gap) {
  const std::optional<Move> move = Target(gap);
  // Cleared only after Target, which reads it.
  from_ = -1;
  return move;
}

}  // namespace dravik
