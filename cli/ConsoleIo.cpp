// SPDX-License-Identifier: BSD-2-Clause
#include "ConsoleIo.h"

#include "save/SignalCleanup.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "posix/RetryAfterSignal.h"

#include <fcntl.h>
#include <unistd.h>
#endif

namespace dravik::cli {
namespace {

// Set only by KeepStandardInputClosed, without a lock, so that call belongs before any other
// thread starts. Until then it reads as false.
bool standardInputClosed = false;

}  // namespace

bool StandardInputClosed() {
  return standardInputClosed;
}

#ifdef _WIN32

Result<std::int64_t> ReadStandardInput(std::span<char> buffer) {
  DWORD count = 0;
  // ReadFile takes a 32-bit size: a buffer of 4 GiB would be cut to 0 and look like the end of
  // input. At most 1 GiB is read per call.
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer.data(), size, &count, nullptr)) {
    const DWORD error = GetLastError();
    // A pipe whose writer is gone has simply ended.
    if (error == ERROR_BROKEN_PIPE)
      return std::int64_t{0};
    return std::error_code(static_cast<int>(error), std::system_category());
  }
  return static_cast<std::int64_t>(count);
}

// Meaningful only after ForgetStreamFailure and the stream operation, since success need not clear
// an older error.
std::error_code StreamFailure() {
  const DWORD error = GetLastError();
  if (error == 0)
    return {};
  return {static_cast<int>(error), std::system_category()};
}

void ForgetStreamFailure() {
  SetLastError(0);
}

// The category is checked too, as the same number means something else in another one.
bool IsClosedPipe(std::error_code reason) {
  // ERROR_NO_DATA from Windows itself, ERROR_PIPE_NOT_CONNECTED from Wine.
  return reason.category() == std::system_category() &&
         (reason.value() == ERROR_NO_DATA || reason.value() == ERROR_BROKEN_PIPE ||
          reason.value() == ERROR_PIPE_NOT_CONNECTED);
}

void KeepStandardInputClosed() {
  standardInputClosed = GetStdHandle(STD_INPUT_HANDLE) == nullptr;
}

#else

// Must run before anything else is opened. With descriptor 0 free, the next file opened would take
// it and be read as standard input.
void KeepStandardInputClosed() {
  if (::fcntl(STDIN_FILENO, F_GETFD) >= 0 || errno != EBADF)
    return;
  standardInputClosed = true;
  // Taken by the first open: descriptor 0.
  ::open("/dev/null", O_RDONLY);
}

Result<std::int64_t> ReadStandardInput(std::span<char> buffer) {
  const ssize_t count = RetryAfterSignal(-1, ::read, STDIN_FILENO, buffer.data(), buffer.size());
  if (count >= 0)
    return static_cast<std::int64_t>(count);
  return std::error_code(errno, std::system_category());
}

std::error_code StreamFailure() {
  if (errno == 0)
    return {};
  return {errno, std::system_category()};
}

// Successful calls leave errno as it was, so without this StreamFailure could report an earlier,
// unrelated error.
void ForgetStreamFailure() {
  errno = 0;
}

// Reached only where SIGPIPE is ignored, which its default would have done.
bool IsClosedPipe(std::error_code reason) {
  return reason == std::error_code(EPIPE, std::system_category());
}

#endif

// _Exit runs no destructors or exit handlers, so the held names must be removed first. 141 is 128
// + 13, the status a shell shows for a program ended by SIGPIPE.
void EndForClosedPipe() {
  RemoveHeldNames();
  std::_Exit(141);
}

}  // namespace dravik::cli
