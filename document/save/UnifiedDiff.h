// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <string>
#include <string_view>

namespace dravik {

// The difference of two texts as diff -u prints it: "--- name" and
// "+++ name", hunks with three lines of context, lines split after each LF
// and compared as bytes (so a CR the new text adds shows), "\ No newline at
// end of file" after a last line without LF. Empty when the texts are the
// same. 'patch -p0' turns the old text into the new one with it.
// With colored, in the colours git gives a diff on a terminal.
std::string UnifiedDiff(std::string_view name, std::string_view before, std::string_view after,
                        bool colored = false);

}  // namespace dravik
