// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravik::cli {

// Function names are the bytes of the file. On a terminal and in a LIST
// they are Latin-1 written as UTF-8, with the bytes 00-1F, 7F-9F and the
// backslash written \xHH (two lower-case hex digits), so that no name can
// move the cursor or change colours and every name reads back as it was.
std::string EscapedName(std::string_view bytes);

// A name as a message quotes it: escaped as above, and cut after at most
// 200 bytes (no escape or character split) with "..." after it.
std::string QuotedName(std::string_view bytes);

// Latin-1 to UTF-8 for every byte, without escapes (for JSON).
std::string Latin1ToUtf8(std::string_view bytes);

// One line of a LIST (without its line end) back to the name's bytes:
// \x and two hex digits (either case) is that byte, any other character
// its Latin-1 byte (a backslash not followed so stands for itself). The
// error, when the line is not UTF-8 or holds a character beyond U+00FF.
struct ParsedName {
  std::string bytes;
  std::string error;  // empty when the line was read
};
ParsedName ParseListedName(std::string_view line);

// Text fit for one message line: valid UTF-8 as it stands, but the control
// characters (00-1F, 7F, and U+0080-U+009F in both their bytes) and every
// byte that is not part of valid UTF-8 written \xHH, so that no text can
// drive the terminal.
std::string ShownText(std::string_view text);

// A path as a line of output or a message shows it: as ShownText, and the
// backslash too (but on Windows, whose paths are written with it), so that
// every path reads back as it was.
std::string ShownPath(std::string_view path);

}  // namespace dravik::cli
