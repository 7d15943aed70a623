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
#include <unistd.h>
#endif

namespace dravik::cli {

#ifdef _WIN32

Result<std::int64_t> ReadStandardInput(std::span<char> buffer) {
  DWORD count = 0;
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

std::error_code StreamFailure() {
  const DWORD error = GetLastError();
  if (error == 0)
    return {};
  return {static_cast<int>(error), std::system_category()};
}

void ForgetStreamFailure() {
  SetLastError(0);
}

bool IsClosedPipe(std::error_code reason) {
  // ERROR_NO_DATA from Windows itself, ERROR_PIPE_NOT_CONNECTED from Wine.
  return reason.category() == std::system_category() &&
         (reason.value() == ERROR_NO_DATA || reason.value() == ERROR_BROKEN_PIPE ||
          reason.value() == ERROR_PIPE_NOT_CONNECTED);
}

std::string SystemErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr)
    return "error " + std::to_string(code);
  std::wstring wide(text, length);
  LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) {
    wide.pop_back();
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

#else

Result<std::int64_t> ReadStandardInput(std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (count >= 0)
      return static_cast<std::int64_t>(count);
    if (errno != EINTR)
      return std::error_code(errno, std::system_category());
  }
}

std::error_code StreamFailure() {
  if (errno == 0)
    return {};
  return {errno, std::system_category()};
}

void ForgetStreamFailure() {
  errno = 0;
}

// Reached only where SIGPIPE is ignored, which its default would have done.
bool IsClosedPipe(std::error_code reason) {
  return reason == std::error_code(EPIPE, std::system_category());
}

std::string SystemErrorText(int code) {
  return std::strerror(code);
}

#endif

void EndForClosedPipe() {
  RemoveHeldNames();
  std::_Exit(141);
}

std::string ReasonText(std::error_code reason) {
  if (!reason)
    return {};
  if (reason.category() == std::system_category())
    return SystemErrorText(reason.value());
  return reason.message();
}

}  // namespace dravik::cli
