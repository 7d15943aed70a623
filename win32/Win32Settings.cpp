// SPDX-License-Identifier: BSD-2-Clause
#include "Win32Settings.h"

#include "Text.h"
#include "WindowsHeaders.h"

#include <vector>

namespace dravik::win32 {

// Reads, writes and deletes text under one registry key, opening it anew for each call and keeping
// no handle or cached value. Reading asks for the size first and then for the text; a missing key
// or value, or one that is not a string, gives nullopt. Writing creates the key when needed,
// deleting only opens an existing one, and both return silently when they cannot get it.
std::optional<std::string> RegistrySettings::Value(std::string_view name) const {
  const std::wstring valueName = WidenUtf8(name);
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, keyPath_.c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr,
                   nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The size is in bytes: "abc" with its terminator takes 8, giving room for 5 characters, the
  // last a spare zero.
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, keyPath_.c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr,
                   text.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  return NarrowToUtf8(text.data());
}

void RegistrySettings::SetValue(std::string_view name, std::string_view value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  const std::wstring valueName = WidenUtf8(name);
  const std::wstring text = WidenUtf8(value);
  // The stored size must count the terminator: "on" is written as 6 bytes.
  RegSetValueExW(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void RegistrySettings::Remove(std::string_view name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, WidenUtf8(name).c_str());
  RegCloseKey(key);
}

}  // namespace dravik::win32
