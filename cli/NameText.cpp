// SPDX-License-Identifier: BSD-2-Clause
#include "NameText.h"

namespace dravik::cli {
namespace {

constexpr std::string_view hexDigits = "0123456789abcdef";

void AppendEscape(std::string& text, unsigned char byte) {
  text += "\\x";
  text.push_back(hexDigits[byte >> 4]);
  text.push_back(hexDigits[byte & 0x0F]);
}

void AppendUtf8(std::string& text, unsigned char byte) {
  if (byte < 0x80) {
    text.push_back(static_cast<char>(byte));
    return;
  }
  text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
  text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

int HexValue(char character) {
  if (character >= '0' && character <= '9')
    return character - '0';
  if (character >= 'a' && character <= 'f')
    return character - 'a' + 10;
  if (character >= 'A' && character <= 'F')
    return character - 'A' + 10;
  return -1;
}

}  // namespace

std::string EscapedName(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 4);
  for (const char character : bytes) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F) || byte == '\\') {
      AppendEscape(text, byte);
    } else {
      AppendUtf8(text, byte);
    }
  }
  return text;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char character : bytes) {
    AppendUtf8(text, static_cast<unsigned char>(character));
  }
  return text;
}

ParsedName ParseListedName(std::string_view line) {
  ParsedName parsed;
  parsed.bytes.reserve(line.size());
  for (std::size_t index = 0; index < line.size();) {
    const auto lead = static_cast<unsigned char>(line[index]);
    if (lead == '\\' && index + 3 < line.size() && line[index + 1] == 'x' &&
        HexValue(line[index + 2]) >= 0 && HexValue(line[index + 3]) >= 0) {
      parsed.bytes.push_back(
          static_cast<char>(HexValue(line[index + 2]) * 16 + HexValue(line[index + 3])));
      index += 4;
      continue;
    }
    if (lead < 0x80) {
      parsed.bytes.push_back(static_cast<char>(lead));
      ++index;
      continue;
    }
    // Two bytes encode U+0080 to U+07FF; of those only up to U+00FF is a
    // Latin-1 byte (lead 0xC2 or 0xC3). 0xC0 and 0xC1 are overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
      if (index + 1 >= line.size() ||
          (static_cast<unsigned char>(line[index + 1]) & 0xC0) != 0x80) {
        parsed.error = "is not UTF-8";
        return parsed;
      }
      if (lead > 0xC3) {
        parsed.error = "holds a character beyond U+00FF";
        return parsed;
      }
      parsed.bytes.push_back(static_cast<char>(
          ((lead & 0x1F) << 6) | (static_cast<unsigned char>(line[index + 1]) & 0x3F)));
      index += 2;
      continue;
    }
    // Longer sequences are beyond U+00FF when they are UTF-8 at all.
    const std::size_t length = lead >= 0xE0 && lead <= 0xEF   ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    bool wellFormed = length != 0 && index + length <= line.size();
    for (std::size_t next = 1; wellFormed && next < length; ++next) {
      wellFormed = (static_cast<unsigned char>(line[index + next]) & 0xC0) == 0x80;
    }
    parsed.error = wellFormed ? "holds a character beyond U+00FF" : "is not UTF-8";
    return parsed;
  }
  return parsed;
}

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F) {
      AppendEscape(shown, byte);
    } else {
      shown.push_back(character);
    }
  }
  return shown;
}

}  // namespace dravik::cli
