// SPDX-License-Identifier: BSD-2-Clause
#include "load/Grammar.h"

#include "load/ByteScan.h"

#include <algorithm>
#include <cstring>

namespace dravik {
namespace {

constexpr bool IsWhiteSpace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\v' || byte == '\f';
}

constexpr bool IsQuote(char byte) {
  return byte == '"' || byte == '\'';
}

// Where the first byte that is not white space stands, or the size.
std::size_t SkipWhiteSpace(std::string_view text, std::size_t index) {
  index = SkipBlanksAndTabs(text, index);
  while (index < text.size() && IsWhiteSpace(text[index]))
    index = SkipBlanksAndTabs(text, index + 1);
  return index;
}

// The tokens of a line as they stand in it, quotes included, one at a time:
// a check of two or three tokens looks at no more and copies nothing.
class RawTokens {
 public:
  explicit RawTokens(std::string_view text) : text_(text) {}

  // The next token's bytes; false when none is left.
  bool Next(std::string_view& token) {
    const std::size_t begin = SkipWhiteSpace(text_, index_);
    if (begin == text_.size()) {
      index_ = begin;
      return false;
    }
    std::size_t end = begin;
    while (end < text_.size() && !IsWhiteSpace(text_[end])) {
      if (IsQuote(text_[end])) {
        // A quoted stretch runs to its closing quote, or to the end.
        end = std::min(text_.find(text_[end], end + 1), text_.size() - 1) + 1;
      } else {
        ++end;
      }
    }
    index_ = end;
    token = text_.substr(begin, end - begin);
    return true;
  }

  bool AtEnd() const { return SkipWhiteSpace(text_, index_) == text_.size(); }

 private:
  std::string_view text_;
  std::size_t index_ = 0;
};

// A token's text: its bytes with each quoted stretch's quotes removed.
void AppendTokenText(std::string_view raw, std::string& text) {
  std::size_t index = 0;
  while (index < raw.size()) {
    if (IsQuote(raw[index])) {
      const std::size_t close = std::min(raw.find(raw[index], index + 1), raw.size());
      text.append(raw.substr(index + 1, close - index - 1));
      index = std::min(close + 1, raw.size());
      continue;
    }
    const auto end =
        std::find_if(raw.begin() + static_cast<std::ptrdiff_t>(index), raw.end(), IsQuote);
    const auto stop = static_cast<std::size_t>(end - raw.begin());
    text.append(raw.substr(index, stop - index));
    index = stop;
  }
}

bool TokenIs(std::string_view raw, std::string_view keyword) {
  if (raw == keyword)
    return true;
  if (std::none_of(raw.begin(), raw.end(), IsQuote))
    return false;
  std::string text;
  AppendTokenText(raw, text);
  return text == keyword;
}

// A begin or an end line starts, after white space, with its keyword's "@"
// or with a quote that may hold it; no other line can be one. Most lines of
// a form are body lines, so this spares looking at their tokens.
bool MayStartKeyword(std::string_view text) {
  // Both keywords hold an "@", quoted or not: a line without one, nearly
  // every body line, is neither, found in one search.
  if (std::memchr(text.data(), keywordMark, text.size()) == nullptr)
    return false;
  // Blanks and tabs are nearly all the white space a line starts with.
  std::size_t first = SkipBlanksAndTabs(text, 0);
  if (first < text.size() && IsWhiteSpace(text[first]))
    first = SkipWhiteSpace(text, first);
  return first < text.size() && (text[first] == '@' || IsQuote(text[first]));
}

}  // namespace

std::vector<std::string> SplitTokens(std::string_view text) {
  std::vector<std::string> tokens;
  RawTokens raw(text);
  for (std::string_view token; raw.Next(token);)
    AppendTokenText(token, tokens.emplace_back());
  return tokens;
}

bool BeginLineName(std::string_view line, std::string& name) {
  // The form's own spelling, the usual one, needs only its name read.
  constexpr std::string_view usualStart = "@begin UserFunction ";
  std::string_view keyword, kind, rawName;
  if (line.starts_with(usualStart)) {
    RawTokens raw(line.substr(usualStart.size()));
    if (!raw.Next(rawName) || !raw.AtEnd())
      return false;
  } else {
    if (!MayStartKeyword(line))
      return false;
    RawTokens raw(line);
    if (!raw.Next(keyword) || !raw.Next(kind) || !raw.Next(rawName) || !raw.AtEnd() ||
        !TokenIs(keyword, "@begin") || !TokenIs(kind, "UserFunction")) {
      return false;
    }
  }
  name.clear();
  AppendTokenText(rawName, name);
  return true;
}

bool IsBeginLine(std::string& line) {
  std::string name;
  if (!BeginLineName(line, name))
    return false;
  line = std::move(name);
  return true;
}

bool IsEndLine(std::string_view line) {
  if (line == "@end;")
    return true;
  if (!MayStartKeyword(line))
    return false;
  RawTokens raw(line);
  std::string_view keyword;
  return raw.Next(keyword) && raw.AtEnd() && TokenIs(keyword, "@end;");
}

bool IsPrototypeName(std::string_view name) {
  RawTokens raw(name);
  std::string_view first, second, third;
  return raw.Next(first) && raw.Next(second) && raw.Next(third) && TokenIs(first, "Prototype") &&
         TokenIs(second, "for");
}

}  // namespace dravik
