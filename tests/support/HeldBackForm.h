// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Bytes.h"

#include <string>

namespace dravik::heldback {

// A form of four functions without prototype blocks, and what a sorted save
// writes of it: the first two are held back in front, the other two sorted.
inline const std::string unsorted =
    CrLf({"@begin Form f", "@end;", "@begin UserFunction c()", "c", "@end;",
          "@begin UserFunction b()", "b", "@end;", "@begin UserFunction e()", "e", "@end;",
          "@begin UserFunction d()", "d", "@end;", "@begin Object t", "@end;"});
inline const std::string sorted =
    CrLf({"@begin Form f", "@end;", "@begin UserFunction c()", "c", "@end;",
          "@begin UserFunction b()", "b", "@end;", "@begin UserFunction d()", "d", "@end;",
          "@begin UserFunction e()", "e", "@end;", "@begin Object t", "@end;"});

}  // namespace dravik::heldback
