// SPDX-License-Identifier: BSD-2-Clause
#include "SaveModel.h"

#include <algorithm>
#include <cstdio>

namespace dravik::fuzz {
namespace {

// Models in plain values what reading, scanning and saving line-based text yields, with no state
// kept between calls. ReadLines turns raw bytes into lines, ScanFunctions finds the function
// section in them, and ExpectedSave builds output bytes from the same lines and a layout of
// 1-based line numbers. These and RangeText take back() of a line untested, so each line they use
// must be non-empty, as ReadLines makes it. The remaining functions split, compare or print text.
constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char endOfFileMark = 0x1A;
// Counts the LF: 255 characters followed by LF give a full piece and then a line holding the LF
// alone. ExpectedSave repeats the number as a literal, so the two must change together.
constexpr std::size_t longestLine = 255;

}  // namespace

std::vector<std::string> ReadLines(std::string_view bytes) {
  // First the character stream the read translation delivers, then its cut
  // into lines; the two steps are one loop in a real reader.
  std::string characters;
  for (std::size_t index = 0; index < bytes.size();) {
    char byte = bytes[index++];
    // CR LF delivers LF and CR CR delivers one CR; a CR as the very last byte delivers nothing.
    if (byte == carriageReturn) {
      if (index == bytes.size())
        break;
      byte = bytes[index++];
    }
    // Tested after the CR step, so a mark behind a CR ends reading too.
    if (byte == endOfFileMark)
      break;
    characters.push_back(byte);
  }
  std::vector<std::string> lines;
  std::string line;
  for (const char character : characters) {
    line.push_back(character);
    if (character == lineFeed || line.size() == longestLine) {
      lines.push_back(std::move(line));
      // A moved-from string has no specified value, so it is cleared before it is filled again.
      line.clear();
    }
  }
  if (!line.empty())
    lines.push_back(std::move(line));
  return lines;
}

bool HasInnerEndOfFileMark(std::string_view bytes) {
  const std::size_t mark = bytes.find(endOfFileMark);
  if (mark == bytes.npos)
    return false;
  return bytes.find_first_not_of(endOfFileMark, mark) != bytes.npos;
}

// LF is not a separator here: "@end;" with its LF attached would not match, which is why
// ScanFunctions strips it first.
std::vector<std::string> Tokens(std::string_view text) {
  const auto isWhiteSpace = [](char character) {
    return character == ' ' || character == '\t' || character == '\r' || character == '\v' ||
           character == '\f';
  };
  std::vector<std::string> tokens;
  std::string token;
  // Kept apart from token.empty() so that "" alone still yields an empty token.
  bool inToken = false;
  for (std::size_t index = 0; index < text.size();) {
    const char character = text[index];
    if (isWhiteSpace(character)) {
      if (inToken)
        tokens.push_back(std::move(token));
      token.clear();
      inToken = false;
      ++index;
      continue;
    }
    inToken = true;
    // A quote neither starts nor ends a token: a"b c"d is the single token ab cd.
    if (character == '"' || character == '\'') {
      const std::size_t closing = text.find(character, index + 1);
      const std::size_t end = closing == text.npos ? text.size() : closing;
      token.append(text.substr(index + 1, end - index - 1));
      index = closing == text.npos ? text.size() : closing + 1;
      continue;
    }
    token.push_back(character);
    ++index;
  }
  if (inToken)
    tokens.push_back(std::move(token));
  return tokens;
}

namespace {

// A name with blanks must be quoted to stay one token; unquoted, it makes more than three tokens
// and the line is no begin line.
std::optional<std::string> BeginLineName(std::string_view text) {
  std::vector<std::string> tokens = Tokens(text);
  if (tokens.size() != 3 || tokens[0] != "@begin" || tokens[1] != "UserFunction")
    return std::nullopt;
  return std::move(tokens[2]);
}

bool IsEndLineText(std::string_view text) {
  const std::vector<std::string> tokens = Tokens(text);
  return tokens.size() == 1 && tokens[0] == "@end;";
}

// Splits the already unquoted name again, so "Prototype for F" passes while "Prototype for" lacks
// the third token.
bool IsPrototypeNameText(std::string_view name) {
  const std::vector<std::string> tokens = Tokens(name);
  return tokens.size() >= 3 && tokens[0] == "Prototype" && tokens[1] == "for";
}

}  // namespace

Scan ScanFunctions(const std::vector<std::string>& lines) {
  // Texts as the grammar sees them: one LF removed. Index 0 is line 1.
  std::vector<std::string_view> texts;
  // The views point into lines, which must stay unchanged during the scan.
  for (const std::string& line : lines) {
    std::string_view text = line;
    if (text.back() == lineFeed)
      text.remove_suffix(1);
    texts.push_back(text);
  }
  const auto count = static_cast<std::int32_t>(texts.size());
  const auto text = [&](std::int32_t number) {
    return texts[static_cast<std::size_t>(number - 1)];
  };

  Scan scan;
  std::int32_t next = 1;  // the line the next read returns
  // Without a begin line this runs past the end, and the scan returns with no functions and both
  // line numbers 0.
  while (next <= count && !BeginLineName(text(next)))
    ++next;
  // Reads through the next end line; the number of the last line read.
  const auto skipToEnd = [&] {
    // Begin lines met on the way are skipped like body text; without an end line the range runs to
    // the last line.
    while (next <= count && !IsEndLineText(text(next)))
      ++next;
    if (next > count)
      return count;
    return next++;
  };
  while (true) {
    while (next <= count && text(next).empty())
      ++next;
    if (next > count)
      break;
    // The first non-empty line that is no begin line closes the section, even one of blanks only;
    // later functions are not listed.
    std::optional<std::string> name = BeginLineName(text(next));
    if (!name)
      break;
    ScannedFunction function{std::move(*name), LineRange{next, next}, false};
    ++next;
    function.range.lastLine = skipToEnd();
    std::int32_t ahead = next;
    while (ahead <= count && text(ahead).empty())
      ++ahead;
    const std::optional<std::string> following =
        ahead <= count ? BeginLineName(text(ahead)) : std::nullopt;
    // The name after "Prototype for" is not compared with the function's own.
    if (following && IsPrototypeNameText(*following)) {
      function.range.lastLine = skipToEnd();
    } else {
      function.noPrototype = true;
    }
    if (scan.functions.empty())
      scan.firstFunctionLine = function.range.firstLine;
    scan.lastFunctionLine = function.range.lastLine;
    scan.functions.push_back(std::move(function));
  }
  return scan;
}

std::optional<std::string> ExpectedSave(const std::vector<std::string>& lines,
                                        const SaveLayout& layout) {
  const auto lineCount = static_cast<std::int32_t>(lines.size());
  std::string output;
  // 0 means nothing is written yet, so no line end is put in before the first line.
  std::int32_t lastWritten = 0;
  const auto write = [&](std::int32_t number) {
    if (number < 1 || number > lineCount)
      return false;
    // Every line has at least one character, so back() is safe.
    if (lastWritten != 0 && number != lastWritten + 1 &&
        lines[static_cast<std::size_t>(lastWritten - 1)].back() != lineFeed) {
      // A short line's last CR then stands before the added LF and is
      // written once, as it will read back; a full piece's keeps both.
      const std::string& previous = lines[static_cast<std::size_t>(lastWritten - 1)];
      // The final CR went out doubled, so one is removed: "ab" CR becomes "ab" CR CR LF, which
      // reads back as "ab" CR LF.
      if (previous.back() == carriageReturn && previous.size() < 255)
        output.pop_back();
      output += "\r\n";
    }
    lastWritten = number;
    const std::string& line = lines[static_cast<std::size_t>(number - 1)];
    const bool endsWithLineFeed = line.back() == lineFeed;
    for (std::size_t index = 0; index < line.size(); ++index) {
      const char character = line[index];
      if (character == lineFeed) {
        output += "\r\n";
      } else if (character == carriageReturn) {
        // One CR is enough here because the CR of the following CR LF is the byte taken after it.
        const bool beforeLineFeed = endsWithLineFeed && index + 2 == line.size();
        output += beforeLineFeed ? "\r" : "\r\r";
      } else {
        output.push_back(character);
      }
    }
    return true;
  };

  // A layout of zeros and no ranges writes nothing here, and the trailer loop then copies every
  // line.
  for (std::int32_t number = 1; number < layout.firstFunctionLine; ++number) {
    if (!write(number))
      return std::nullopt;
  }
  for (const LineRange& range : layout.ranges) {
    for (std::int32_t number = range.firstLine; number <= range.lastLine; ++number) {
      if (!write(number))
        return std::nullopt;
    }
  }
  // Numbers stop at lineCount, so from a lastFunctionLine of 0 or more no write can fail.
  for (std::int32_t number = layout.lastFunctionLine + 1; number <= lineCount; ++number)
    write(number);
  return output;
}

// A range past the end gives the lines that exist, where ExpectedSave gives nullopt.
std::vector<std::string> RangeText(const std::vector<std::string>& lines, LineRange range) {
  std::vector<std::string> text;
  for (std::int32_t number = range.firstLine; number <= range.lastLine; ++number) {
    if (number < 1 || number > static_cast<std::int32_t>(lines.size()))
      break;
    std::string line = lines[static_cast<std::size_t>(number - 1)];
    if (line.back() == lineFeed)
      line.pop_back();
    text.push_back(std::move(line));
  }
  return text;
}

int CompareNames(std::string_view left, std::string_view right) {
  const auto folded = [](char character) {
    // A signed char would put bytes from 0x80 up before the ASCII ones.
    const auto byte = static_cast<unsigned char>(character);
    // Folding to lower case puts '_' (95) before every letter, as 'A' counts as 97.
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
  };
  const std::size_t common = std::min(left.size(), right.size());
  for (std::size_t index = 0; index < common; ++index) {
    const int difference = folded(left[index]) - folded(right[index]);
    if (difference != 0)
      return difference;
  }
  if (left.size() == right.size())
    return 0;
  return left.size() < right.size() ? -1 : 1;
}

std::string Escaped(std::string_view bytes) {
  std::string text;
  for (const char character : bytes) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == '\\' || character == '"') {
      text += '\\';
      text += character;
    } else if (character == '\n') {
      text += "\\n";
    } else if (character == '\r') {
      text += "\\r";
    } else if (byte < 0x20 || byte >= 0x7F) {
      // An escape takes four characters and the terminator; the unsigned byte keeps %02X to two
      // digits.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    } else {
      text += character;
    }
  }
  return text;
}

std::string Difference(std::string_view expected, std::string_view actual) {
  std::size_t first = 0;
  while (first < expected.size() && first < actual.size() && expected[first] == actual[first])
    ++first;
  // Starts up to 40 bytes before the difference: at byte 100 the excerpts cover bytes 60 to 139.
  // When one string is a prefix of the other, the difference is at the shorter one's size.
  const std::size_t from = first < 40 ? 0 : first - 40;
  return "sizes " + std::to_string(expected.size()) + " expected, " +
         std::to_string(actual.size()) + " actual; first difference at byte " +
         std::to_string(first) + "\n  expected: \"" +
         Escaped(expected.substr(std::min(from, expected.size()), 80)) + "\"\n  actual:   \"" +
         Escaped(actual.substr(std::min(from, actual.size()), 80)) + "\"";
}

}  // namespace dravik::fuzz
