// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <functional>
#include <string>

namespace dravik {

// Why Qt would find no display to show a window on, from the environment
// alone: the platforms QT_QPA_PLATFORM names (X11 when it names none), each
// needing its display variable. Empty when one of them may work, or when a
// platform needs no display (offscreen); a display that is named but does
// not answer is found only by trying it (StartUp). environment answers a
// variable's value, empty when it is unset.
std::string WhyNoDisplay(const std::function<std::string(const char*)>& environment);

}  // namespace dravik
