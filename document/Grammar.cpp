#include "Grammar.h"

#include <algorithm>

namespace dravik {
namespace {

constexpr bool IsWhiteSpace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\v' || byte == '\f';
}

constexpr bool IsQuote(char byte) {
  return byte == '"' || byte == '\'';
}

// A begin or an end line starts, after white space, with its keyword's "@"
// or with a quote that may hold it; no other line can be one. Most lines of
// a form are body lines, so this spares splitting them.
bool MayStartKeyword(std::string_view text) {
  for (const char byte : text) {
    if (!IsWhiteSpace(byte))
      return byte == '@' || IsQuote(byte);
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitTokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string token;
  bool inToken = false;  // a quoted stretch starts a token even when empty
  std::size_t index = 0;
  while (index < text.size()) {
    const char byte = text[index];
    if (IsWhiteSpace(byte)) {
      if (inToken)
        tokens.push_back(std::move(token));
      token.clear();
      inToken = false;
      ++index;
      continue;
    }
    inToken = true;
    if (IsQuote(byte)) {
      const std::size_t close = std::min(text.find(byte, index + 1), text.size());
      token.append(text.substr(index + 1, close - index - 1));
      index = std::min(close + 1, text.size());
      continue;
    }
    std::size_t end = index + 1;
    while (end < text.size() && !IsWhiteSpace(text[end]) && !IsQuote(text[end]))
      ++end;
    token.append(text.substr(index, end - index));
    index = end;
  }
  if (inToken)
    tokens.push_back(std::move(token));
  return tokens;
}

bool IsBeginLine(std::string& line) {
  if (!MayStartKeyword(line))
    return false;
  std::vector<std::string> tokens = SplitTokens(line);
  if (tokens.size() != 3 || tokens[0] != "@begin" || tokens[1] != "UserFunction")
    return false;
  line = std::move(tokens[2]);
  return true;
}

bool IsEndLine(std::string_view line) {
  if (!MayStartKeyword(line))
    return false;
  const std::vector<std::string> tokens = SplitTokens(line);
  return tokens.size() == 1 && tokens[0] == "@end;";
}

bool IsPrototypeName(std::string_view name) {
  const std::vector<std::string> tokens = SplitTokens(name);
  return tokens.size() >= 3 && tokens[0] == "Prototype" && tokens[1] == "for";
}

}  // namespace dravik
