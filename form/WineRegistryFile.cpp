// SPDX-License-Identifier: BSD-2-Clause
#include "WineRegistryFile.h"

#include "RegistryEscapes.h"

namespace dravik {

// Cuts registry text into lines and decodes key and value lines. TakeEscaped also takes the
// closing delimiter off the line, so parsing resumes right behind it. Names leave here folded, so
// callers must fold whatever they compare them with.
std::string_view TakeLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  return line;
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::optional<std::string> KeyLinePath(std::string_view line) {
  if (!line.starts_with('['))
    return std::nullopt;
  line.remove_prefix(1);
  std::string path;
  if (!TakeEscaped(line, ']', path))
    return std::nullopt;
  return Folded(path);
}

std::optional<ValueLine> ParseValueLine(std::string_view line) {
  ValueLine value;
  if (line.starts_with('@')) {
    line.remove_prefix(1);
  } else if (line.starts_with('"')) {
    line.remove_prefix(1);
    if (!TakeEscaped(line, '"', value.name))
      return std::nullopt;
    value.name = Folded(value.name);
  } else {
    return std::nullopt;
  }
  if (!line.starts_with('='))
    return std::nullopt;
  line.remove_prefix(1);
  // The name survives without text: `"Size"=dword:1` gives the name size and nullopt, so it can
  // still replace an earlier string.
  if (!line.starts_with('"'))
    return value;
  line.remove_prefix(1);
  // Present before decoding, so `""` reads as an empty string, not as another type.
  value.text.emplace();
  if (!TakeEscaped(line, '"', *value.text))
    return std::nullopt;
  return value;
}

}  // namespace dravik
