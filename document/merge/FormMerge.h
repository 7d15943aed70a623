// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "merge/MergeOutput.h"

#include <string_view>

namespace dravik::merge {

// The bytes of the three sides of a merge, each read once.
struct MergeSides {
  std::string_view base;
  std::string_view ours;
  std::string_view theirs;
};

// What a merge came to. Every byte of the sides is kept: where two sides
// are equal the answer is the third (or ours), byte for byte; a side with
// a NUL byte is binary and not merged at all (as git does); otherwise the
// forms are merged function by function, or, where that cannot be done
// faithfully, as text.
struct MergeResult {
  enum class Kind {
    oursKept,  // OURS is the answer as it stands: nothing to write
    binary,    // a side holds a NUL byte: OURS stays, a conflict
    merged,    // output holds the answer
  };
  explicit MergeResult(std::string_view lineEnd) : output(lineEnd) {}

  Kind kind = Kind::merged;
  bool clean = true;
  // Both sides reordered the functions, each differently: ours' order kept
  // (a conflict, though no markers tell it).
  bool bothReordered = false;
  MergeOutput output;
};

// Functions are paired by name and occurrence, only where each name that
// occurs more than once in a side occurs equally often in all three. The
// order is that of the side that changed it (both: ours, and where theirs
// differs a conflict); a function added on one side follows its
// predecessor there; each function's bytes, the header's and the trailer's
// are merged three ways as text (removed against unchanged is removed,
// against changed a conflict; added on both sides with the same bytes is
// kept once, with different bytes a conflict in place). Every part keeps
// its own line ends. Where neither side changed the order, where a side
// does not divide as the load divides it, where the names do not pair,
// or where a clean result would not load again as exactly the functions
// merged, the whole files are merged as text instead.
MergeResult Merge(const MergeSides& sides, const ConflictMarkers& markers);

}  // namespace dravik::merge
