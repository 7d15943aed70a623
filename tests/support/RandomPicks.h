// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <random>

namespace dravik {

// A whole number from low to high, both included.
inline int Pick(std::mt19937& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

// True in percent cases of a hundred.
inline bool Chance(std::mt19937& random, int percent) {
  return Pick(random, 1, 100) <= percent;
}

}  // namespace dravik
