// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dravik {

// A path from UTF-8 text. (Built from a plain string, a path on Windows
// would take the ANSI code page, which cannot hold every name.)
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Parts of a path as UTF-8 text, for captions and messages.
inline std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The file's name without directory and extension.
inline std::string NamePart(const std::filesystem::path& path) {
  return Utf8(path.stem());
}

// The extension with its leading dot, or empty.
inline std::string ExtensionPart(const std::filesystem::path& path) {
  return Utf8(path.extension());
}

// Whether a file's name is a form's: it ends in ".wxf", in any letter case,
// as Windows compares names ("FORM.WXF" is a form too). The window's drop
// and the command line's directory walk ask this one question.
inline bool IsFormFileName(std::string_view name) {
  constexpr std::string_view extension = ".wxf";
  if (name.size() < extension.size())
    return false;
  const std::string_view end = name.substr(name.size() - extension.size());
  for (std::size_t index = 0; index < extension.size(); ++index) {
    const char c = end[index];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != extension[index])
      return false;
  }
  return true;
}

}  // namespace dravik
