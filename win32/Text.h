// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dravik::win32 {

// The window's texts are UTF-16; the program's own texts are UTF-8 and the
// display names of functions are the file's bytes, shown as Latin-1 so that
// every byte stands for one character and none is lost.
std::wstring WidenLatin1(std::string_view bytes);
// UTF-8 to UTF-16; a byte that is not UTF-8 becomes U+FFFD.
std::wstring WidenUtf8(std::string_view text);
std::string NarrowToUtf8(std::wstring_view text);

// A path of this system from the window's UTF-16 text, and back.
std::filesystem::path PathFromWide(std::wstring_view text);
std::wstring WideFromPath(const std::filesystem::path& path);

}  // namespace dravik::win32
