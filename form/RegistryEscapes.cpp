// SPDX-License-Identifier: BSD-2-Clause
#include "RegistryEscapes.h"

namespace dravik {
namespace {

// Decodes backslash escapes to UTF-8 in one pass over a view that shrinks from the front.
// TakeEscaped copies plain bytes and hands what follows a backslash to TakeEscape, which copies
// that character or has TakeUnitEscape read a code unit, then joins surrogates and encodes through
// AppendUtf8. The helpers read the front character unchecked, so a caller must know that one is
// left.
constexpr char32_t replacementCharacter = 0xFFFD;

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool IsOctalDigit(char c) {
  return c >= '0' && c <= '7';
}

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Lead byte first, then six bits per byte: 0xE9 becomes C3 A9. Surrogates are not checked here;
// TakeEscape replaces them first.
void AppendUtf8(std::string& out, char32_t codePoint) {
  const auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

char32_t ControlEscape(char letter) {
  switch (letter) {
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 't':
      return '\t';
    case 'n':
      return '\n';
    case 'v':
      return '\v';
    case 'f':
      return '\f';
    case 'r':
      return '\r';
    case 'e':
      return 0x1B;
    default:
      // No letter above yields 0, so 0 can mean "not a control letter".
      return 0;
  }
}

// Whether the character after a backslash starts a code-unit escape rather
// than standing for itself.
bool StartsUnitEscape(char c) {
  return c == 'x' || IsOctalDigit(c) || ControlEscape(c) != 0;
}

// The code unit of the escape at the front of rest, its backslash already
// taken; consumes it. "\xe9 " is one escape: the digits end at a non-digit.
char32_t TakeUnitEscape(std::string_view& rest) {
  const char first = rest.front();
  rest.remove_prefix(1);
  if (first == 'x') {
    char32_t unit = 0;
    int digits = 0;
    // Four digits at most keep the unit within 16 bits; a fifth is plain text.
    for (; digits < 4 && !rest.empty() && HexDigitValue(rest.front()) >= 0; ++digits) {
      unit = unit * 16 + static_cast<char32_t>(HexDigitValue(rest.front()));
      rest.remove_prefix(1);
    }
    // Without a hex digit, "\x" is just the letter x.
    return digits == 0 ? U'x' : unit;
  }
  if (IsOctalDigit(first)) {
    char32_t unit = static_cast<char32_t>(first - '0');
    // The first digit is already taken, so counting starts at 1: "\101" gives 65, "A".
    for (int digits = 1; digits < 3 && !rest.empty() && IsOctalDigit(rest.front()); ++digits) {
      unit = unit * 8 + static_cast<char32_t>(rest.front() - '0');
      rest.remove_prefix(1);
    }
    return unit;
  }
  return ControlEscape(first);
}

// The escape after a backslash, appended to out; consumes it.
void TakeEscape(std::string_view& rest, std::string& out) {
  if (!StartsUnitEscape(rest.front())) {
    out.push_back(rest.front());
    rest.remove_prefix(1);
    return;
  }
  const char32_t unit = TakeUnitEscape(rest);
  if (!IsHighSurrogate(unit)) {
    AppendUtf8(out, IsLowSurrogate(unit) ? replacementCharacter : unit);
    return;
  }
  // A surrogate pair is written as two escapes.
  std::string_view partner = rest;
  // Works on a copy, so that rest moves on only if a low surrogate follows; otherwise the second
  // escape is decoded on its own later.
  if (partner.starts_with("\\x")) {
    partner.remove_prefix(1);
    if (const char32_t low = TakeUnitEscape(partner); IsLowSurrogate(low)) {
      rest = partner;
      // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      return;
    }
  }
  AppendUtf8(out, replacementCharacter);
}

}  // namespace

bool TakeEscaped(std::string_view& rest, char terminator, std::string& text) {
  while (!rest.empty()) {
    const char c = rest.front();
    rest.remove_prefix(1);
    // An escaped terminator never gets here, because TakeEscape has consumed it.
    if (c == terminator)
      return true;
    if (c != '\\') {
      text.push_back(c);
      continue;
    }
    // A backslash at the very end escapes nothing, and TakeEscape needs a character. Text decoded
    // so far stays in text.
    if (rest.empty())
      return false;
    TakeEscape(rest, text);
  }
  return false;
}

}  // namespace dravik
