// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"
#include "SystemReason.h"

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace dravik::cli {

// The few places where the command line meets the operating system on its
// own, each a small function so that a platform can put its own in.

// Reads up to buffer.size() bytes of standard input, untranslated: the
// count, 0 at its end, or the reason it could not be read.
Result<std::int64_t> ReadStandardInput(std::span<char> buffer);

// The reason a write to a standard stream failed. The stream library keeps
// none of its own, so this is the system's last error code (errno;
// GetLastError on Windows), forgotten before each write by
// ForgetStreamFailure so that an old code never explains a new failure.
std::error_code StreamFailure();
void ForgetStreamFailure();

// Whether a failed write of standard output found its reader gone (a
// `| head` that has read enough): EPIPE; on Windows the pipe closing or
// closed. The program then ends as it ends on POSIX by SIGPIPE: at once,
// quietly, with status 141 (128 + SIGPIPE, as a shell reports it), the
// temporary files of the moment removed.
bool IsClosedPipe(std::error_code reason);
[[noreturn]] void EndForClosedPipe();

// Where the program was started with standard input closed, its place is
// taken by an empty input at once (so that no file the program opens
// becomes standard input), and "-" is no input: KeepStandardInputClosed,
// at the start, notes it; StandardInputClosed tells it.
void KeepStandardInputClosed();
bool StandardInputClosed();

}  // namespace dravik::cli
