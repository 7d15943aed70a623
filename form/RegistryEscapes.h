// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <string>
#include <string_view>

namespace dravik {

// The escapes of a Wine registry file's quoted names and texts: \\ \" \[ \]
// (and any other character after a backslash) stand for themselves; \xNNNN
// (one to four hex digits), up to three octal digits and the C letters
// (\n, \t, ...) are UTF-16 code units, written to text as UTF-8, a
// surrogate pair as one character and a lone surrogate as U+FFFD.

// Decodes from the front of rest up to the first unescaped terminator,
// appends the text and consumes both; false when the terminator is
// missing.
bool TakeEscaped(std::string_view& rest, char terminator, std::string& text);

}  // namespace dravik
