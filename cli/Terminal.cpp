// SPDX-License-Identifier: BSD-2-Clause
#include "Terminal.h"

#include <cstdlib>
#include <string_view>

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
  // An empty NO_COLOR counts as unset, and a terminal that says it is dumb
  // shows escape sequences as text.
  const char* noColor = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return (noColor != nullptr && *noColor != '\0') ||
         (term != nullptr && std::string_view(term) == "dumb");
}

}  // namespace dravik::cli
