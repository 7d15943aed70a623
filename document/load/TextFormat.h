// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>

namespace dravik {

// The text form of a .wxf file as TextReader reads it and TextWriter writes
// it: CR LF on disk, LF in the program, lines of at most 255 characters.
struct TextFormat {
  static constexpr std::size_t maximumLineLength = 255;
  static constexpr std::size_t defaultBlockSize = 64 * 1024;
};

}  // namespace dravik
