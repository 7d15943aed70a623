// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// The Windows side of dravik-cli's entry: the command line as UTF-8 and
// standard output and error that reach a console as Unicode.

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::cli {

// How many leading bytes of text end on a whole UTF-8 sequence: a sequence
// cut off at the end is left for the next write, so a character never falls
// apart between two writes. Bytes that cannot begin or continue a sequence
// count as whole (they are shown as U+FFFD).
std::size_t WholeUtf8Prefix(std::string_view text);

#ifdef _WIN32

// The program's arguments without the program name, from GetCommandLineW
// (never the ANSI code page, which cannot hold every file name), as UTF-8.
std::vector<std::string> CommandLineArguments();

// Standard output and error in binary mode, so the bytes written are the
// bytes that reach a pipe or a file (no LF becomes CR LF); where one of
// them is a console, its stream writes through WriteConsoleW, so UTF-8
// text shows whatever the console's code page. Restores the streams when
// it goes.
class ConsoleStreams {
 public:
  ConsoleStreams();
  ConsoleStreams(const ConsoleStreams&) = delete;
  ConsoleStreams& operator=(const ConsoleStreams&) = delete;
  ~ConsoleStreams();

 private:
  class Buffer;
  Buffer* out_ = nullptr;
  Buffer* errors_ = nullptr;
  std::streambuf* previousOut_ = nullptr;
  std::streambuf* previousErrors_ = nullptr;
};

#endif

}  // namespace dravik::cli
