// SPDX-License-Identifier: BSD-2-Clause
#include "NameText.h"

#include "CliTexts.h"

#include <algorithm>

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

namespace {

// The byte of "\xHH" at index, or -1 when none stands there.
int EscapedByteAt(std::string_view line, std::size_t index) {
  if (line[index] != '\\' || index + 3 >= line.size() || line[index + 1] != 'x')
    return -1;
  const int high = HexValue(line[index + 2]);
  const int low = HexValue(line[index + 3]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// How many bytes the UTF-8 sequence of a lead byte of three or four takes,
// or 0 when the byte leads none.
std::size_t LongSequenceLength(unsigned char lead) {
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// One character of a line at or beyond U+0080, from its lead byte: its
// Latin-1 byte and the length taken, or the error.
std::string_view ReadWideCharacter(std::string_view line, std::size_t index, std::string& bytes,
                                   std::size_t& length) {
  const auto lead = static_cast<unsigned char>(line[index]);
  // Two bytes encode U+0080 to U+07FF; of those only up to U+00FF is a
  // Latin-1 byte (lead 0xC2 or 0xC3). 0xC0 and 0xC1 are overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (index + 1 >= line.size() || (static_cast<unsigned char>(line[index + 1]) & 0xC0) != 0x80)
      return texts::notUtf8;
    if (lead > 0xC3)
      return texts::beyondLatin1;
    bytes.push_back(static_cast<char>(((lead & 0x1F) << 6) |
                                      (static_cast<unsigned char>(line[index + 1]) & 0x3F)));
    length = 2;
    return {};
  }
  // Longer sequences are beyond U+00FF when they are UTF-8 at all.
  const std::size_t sequence = LongSequenceLength(lead);
  bool wellFormed = sequence != 0 && index + sequence <= line.size();
  for (std::size_t next = 1; wellFormed && next < sequence; ++next)
    wellFormed = (static_cast<unsigned char>(line[index + next]) & 0xC0) == 0x80;
  return wellFormed ? texts::beyondLatin1 : texts::notUtf8;
}

}  // namespace

ParsedName ParseListedName(std::string_view line) {
  ParsedName parsed;
  parsed.bytes.reserve(line.size());
  for (std::size_t index = 0; index < line.size();) {
    if (const int escaped = EscapedByteAt(line, index); escaped >= 0) {
      parsed.bytes.push_back(static_cast<char>(escaped));
      index += 4;
      continue;
    }
    if (static_cast<unsigned char>(line[index]) < 0x80) {
      parsed.bytes.push_back(line[index]);
      ++index;
      continue;
    }
    std::size_t length = 0;
    const std::string_view error = ReadWideCharacter(line, index, parsed.bytes, length);
    if (!error.empty()) {
      parsed.error = std::string(error);
      return parsed;
    }
    index += length;
  }
  return parsed;
}

std::string QuotedName(std::string_view bytes) {
  std::string quoted;
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    const std::string piece = EscapedName(bytes.substr(index, 1));
    if (quoted.size() + piece.size() > texts::quotedNameLimit)
      return quoted + std::string(texts::cutMark);
    quoted += piece;
  }
  return quoted;
}

namespace {

// What a lead byte asks of the sequence it starts: its length (0 where
// none starts with it) and the range of its second byte, which keeps out
// overlong forms, surrogates and whatever lies beyond U+10FFFF.
struct Utf8Lead {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

Utf8Lead LeadOf(unsigned char lead) {
  if (lead < 0x80)
    return {1};
  if (lead >= 0xC2 && lead <= 0xDF)
    return {2};
  if (lead >= 0xE0 && lead <= 0xEF)
    return {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
  if (lead >= 0xF0 && lead <= 0xF4)
    return {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
  return {};
}

// The length of the well-formed UTF-8 sequence at index (1 for a byte
// below 0x80), or 0 where none starts there.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t index) {
  const Utf8Lead lead = LeadOf(static_cast<unsigned char>(text[index]));
  if (lead.length == 0 || index + lead.length > text.size())
    return 0;
  for (std::size_t next = 1; next < lead.length; ++next) {
    const auto byte = static_cast<unsigned char>(text[index + next]);
    if (byte < (next == 1 ? lead.low : 0x80) || byte > (next == 1 ? lead.high : 0xBF))
      return 0;
  }
  return lead.length;
}

// Valid UTF-8 as it stands but for the controls (C0, DEL, and C1 in its
// two bytes) and, where asked, the backslash; every other byte \xHH.
std::string Shown(std::string_view text, bool backslash) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t index = 0; index < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, index);
    const auto byte = static_cast<unsigned char>(text[index]);
    const bool control =
        byte < 0x20 || byte == 0x7F || (backslash && byte == '\\') ||
        (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[index + 1]) <= 0x9F);
    if (length == 0 || control) {
      for (std::size_t part = 0; part < std::max<std::size_t>(length, 1); ++part)
        AppendEscape(shown, static_cast<unsigned char>(text[index + part]));
      index += std::max<std::size_t>(length, 1);
      continue;
    }
    shown.append(text.substr(index, length));
    index += length;
  }
  return shown;
}

}  // namespace

std::string ShownText(std::string_view text) {
  return Shown(text, false);
}

// Windows' paths are written with it.
std::string ShownPath(std::string_view path) {
#ifdef _WIN32
  return Shown(path, false);
#else
  return Shown(path, true);
#endif
}

}  // namespace dravik::cli
