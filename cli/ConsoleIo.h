// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dravik::cli {

// The few places where the command line meets the operating system on its
// own, each a small function so that a platform can put its own in.

// Reads up to buffer.size() bytes of standard input, untranslated: the
// count, 0 at its end, -1 on a read error.
std::int64_t ReadStandardInput(std::span<char> buffer);

// The calling thread's last system error code (errno; GetLastError on
// Windows), and clearing it before a call whose failure is to be explained.
int LastSystemError();
void ClearSystemError();

// The system's own text for an error code (strerror; FormatMessageW on
// Windows), one line, UTF-8.
std::string SystemErrorText(int code);

}  // namespace dravik::cli
