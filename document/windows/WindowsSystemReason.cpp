// SPDX-License-Identifier: BSD-2-Clause
// The system's text for an error code on Windows: FormatMessageW.
#include "SystemReason.h"

#include <algorithm>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace dravik {

// Turns a Windows error code into UTF-8 text by fetching the system's UTF-16 message, cutting its
// ending and converting it; where no message is found, the answer is "error " and the number.
std::string SystemErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr)
    return "error " + std::to_string(code);
  std::wstring wide(text, length);
  LocalFree(text);
  // A message such as "Access is denied.\r\n" becomes "Access is denied", ready to stand inside a
  // longer line.
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) {
    wide.pop_back();
  }
  // With no buffer given, this call only measures; the second one fills the string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace dravik
