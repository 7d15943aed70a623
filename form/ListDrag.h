// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <optional>

namespace dravik {

// The decision of a drag inside lb_1, the same for every toolkit: which
// entry is dragged, whether a drop at a gap would move it, and where it
// goes. The toolkit only reports the pointer (ListDragData in Toolkit.h);
// Form1's handlers ask this and make the move.
//
// Gaps: gap g lies before entry g, from 0 to the entry count; -1 is outside
// the list. Dropping entry `from` at gap g puts it at index g when g is
// above it, at g - 1 when below; the two gaps beside it leave it where it
// is, and so does a drop outside the list or a cancelled drag.
class ListDrag {
 public:
  struct Move {
    int from = 0;
    int to = 0;
    friend bool operator==(const Move&, const Move&) = default;
  };

  // A drag of entry from of a list of count entries; false, and no drag,
  // when from is not an entry. A drag still going on is dropped first.
  bool Begin(int from, int count);
  bool Active() const { return from_ >= 0; }
  // The dragged entry; -1 when no drag is going on.
  int From() const { return from_; }

  // Whether a drop at gap would move the entry.
  bool MovesAt(int gap) const { return Target(gap).has_value(); }
  // Ends the drag at gap: the move to make, or nullopt when it moves
  // nothing.
  std::optional<Move> Drop(int gap);
  // Ends the drag with nothing moved (Escape, or the drag was lost).
  void Cancel() { from_ = -1; }

 private:
  std::optional<Move> Target(int gap) const;

  int from_ = -1;
  int count_ = 0;
};

}  // namespace dravik
