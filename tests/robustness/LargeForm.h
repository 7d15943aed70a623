// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// A generated .wxf file of many functions in shuffled order, and the bytes
// a sorted save of it must write, worked out from how it was generated: the
// constructor and the destructor first, then the functions by number, each
// with its prototype block, and no empty lines between them.
struct LargeForm {
  std::string original;
  std::string sorted;
  int functionCount = 0;
};

// About bytesWanted bytes; the same seed gives the same file.
LargeForm MakeLargeForm(std::int64_t bytesWanted, std::uint32_t seed);

}  // namespace dravik
