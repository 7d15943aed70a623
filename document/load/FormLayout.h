// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "ChunkedArray.h"

#include <cstdint>
#include <optional>

namespace dravik {

// Where a range's lines lie in the bytes of a file, so that a copy can go
// straight there instead of counting lines.
struct RangeBytes {
  std::int64_t beginOffset = 0;
  std::int64_t endOffset = 0;
  // The bytes copy as they stand: a copy line by line would write them back
  // unchanged (every CR directly before an LF, every LF directly after one,
  // no 0x1A, the last line ended). Known from the read that saw them.
  bool plain = false;
};

struct LineOffset {
  std::int32_t line = 0;
  std::int64_t offset = 0;
};

// How a form divides: the header (the lines before firstFunctionLine), the
// functions (by their place in file order; their lines are the list's
// ranges) and the trailer, in lines and in bytes, and which parts copy as
// they stand.
struct FormLayout {
  std::int32_t firstFunctionLine = 0;
  std::int32_t lastFunctionLine = 0;
  ChunkedArray<RangeBytes> rangeBytes;
  std::optional<LineOffset> trailerStart;  // none where nothing follows the last range
  // firstLine of the range that runs to the end of the file for want of an
  // end line, or 0: followed by anything else it would swallow it.
  std::int32_t unterminatedRangeLine = 0;
  bool headerPlain = false;   // the header's lines copy as they stand
  bool trailerPlain = false;  // the trailer's lines copy as they stand
  // Saved in file order, the form would be written as it is.
  bool copiesAsItStands = false;
};

}  // namespace dravik
