// SPDX-License-Identifier: BSD-2-Clause
#include "WindowsRegistry.h"

#ifdef _WIN32

#include "LeanWindows.h"

#include <climits>
#include <cwchar>
#include <string>

namespace dravik {
namespace {

// Read only: all access fails for an ordinary user. Power++ is a 32-bit
// program, so on 64-bit Windows its keys live in the 32-bit view.
constexpr REGSAM readAccess = KEY_READ | KEY_WOW64_32KEY;

// UTF-8 to UTF-16; nullopt for text that is not UTF-8, so that a broken
// name never turns into the empty name (which would open HKLM itself).
std::optional<std::wstring> Widened(std::string_view text) {
  if (text.empty())
    return std::wstring();
  if (text.size() > static_cast<std::size_t>(INT_MAX))
    return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0)
    return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) !=
      length) {
    return std::nullopt;
  }
  return wide;
}

std::string Narrowed(std::wstring_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) {
    return {};
  }
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

// One key of HKEY_LOCAL_MACHINE opened for reading, closed on destruction;
// Handle() is null when it did not open.
class ReadOnlyKey {
 public:
  explicit ReadOnlyKey(std::string_view keyPath) {
    const std::optional<std::wstring> path = Widened(keyPath);
    if (!path)
      return;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path->c_str(), 0, readAccess, &opened) == ERROR_SUCCESS)
      handle_ = opened;
  }
  ~ReadOnlyKey() {
    if (handle_ != nullptr)
      RegCloseKey(handle_);
  }
  ReadOnlyKey(const ReadOnlyKey&) = delete;
  ReadOnlyKey& operator=(const ReadOnlyKey&) = delete;

  HKEY Handle() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

}  // namespace

bool WindowsRegistry::HasKey(std::string_view keyPath) const {
  return ReadOnlyKey(keyPath).Handle() != nullptr;
}

std::optional<std::string> WindowsRegistry::StringValue(std::string_view keyPath,
                                                        std::string_view valueName) const {
  const ReadOnlyKey key(keyPath);
  if (key.Handle() == nullptr)
    return std::nullopt;
  const std::optional<std::wstring> name = Widened(valueName);
  if (!name)
    return std::nullopt;
  // The value may grow between asking its size and reading it; try again a
  // few times rather than forever.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD byteCount = 0;
    if (RegGetValueW(key.Handle(), nullptr, name->c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                     &byteCount) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::wstring text(byteCount / sizeof(wchar_t) + 1, L'\0');
    byteCount = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LSTATUS status = RegGetValueW(key.Handle(), nullptr, name->c_str(), RRF_RT_REG_SZ,
                                        nullptr, text.data(), &byteCount);
    if (status == ERROR_MORE_DATA)
      continue;
    if (status != ERROR_SUCCESS)
      return std::nullopt;
    // The text ends at its first null, as a string value always did.
    text.resize(std::wcslen(text.c_str()));
    return Narrowed(text);
  }
  return std::nullopt;
}

std::filesystem::path WindowsRegistry::LocalPath(std::string_view windowsPath) const {
  return std::filesystem::path(std::u8string(windowsPath.begin(), windowsPath.end()));
}

}  // namespace dravik

#endif  // _WIN32
