// SPDX-License-Identifier: BSD-2-Clause
#include "Text.h"

#include "WindowsHeaders.h"

#include <climits>

namespace dravik::win32 {

std::wstring WidenLatin1(std::string_view bytes) {
  std::wstring wide(bytes.size(), L'\0');
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
  // U+00E9, not U+FFE9.
  for (std::size_t index = 0; index < bytes.size(); ++index)
    wide[index] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[index]));
  return wide;
}

std::wstring WidenUtf8(std::string_view text) {
  // The conversion takes its length as an int and fails on 0, so an empty text and one longer than
  // INT_MAX both give an empty string.
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
    return {};
  const int size = static_cast<int>(text.size());
  // The first call just measures. As the size is given, no terminator is counted and the string
  // gets exactly length characters.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0)
    return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string NarrowToUtf8(std::wstring_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
    return {};
  const int size = static_cast<int>(text.size());
  // Measured, then converted, as in WidenUtf8; CP_UTF8 requires the last two arguments to be null.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0)
    return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::filesystem::path PathFromWide(std::wstring_view text) {
  return std::filesystem::path(std::wstring(text));
}

std::wstring WideFromPath(const std::filesystem::path& path) {
  return path.wstring();
}

}  // namespace dravik::win32
