// SPDX-License-Identifier: BSD-2-Clause
#include "Terminal.h"

#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace dravik::cli {

// Both answers are asked afresh on each call, from descriptor 1 and from the environment, and
// neither affects the other.
bool StandardOutputIsTerminal() {
#ifdef _WIN32
  return _isatty(1) != 0;
#else
  return ::isatty(STDOUT_FILENO) != 0;
#endif
}

bool NoColorAsked() {
  return std::getenv("NO_COLOR") != nullptr;
}

}  // namespace dravik::cli
