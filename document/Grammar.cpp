#include "Grammar.h"

namespace dravik {
namespace {

constexpr bool IsWhiteSpace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\v' || byte == '\f';
}

constexpr bool IsQuote(char byte) {
  return byte == '"' || byte == '\'';
}

}  // namespace

std::vector<std::string> SplitTokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string token;
  bool inToken = false;  // a quoted stretch starts a token even when empty
  char openQuote = 0;
  for (const char byte : text) {
    if (openQuote != 0) {
      if (byte == openQuote) {
        openQuote = 0;
      } else {
        token.push_back(byte);
      }
      continue;
    }
    if (IsWhiteSpace(byte)) {
      if (inToken)
        tokens.push_back(std::move(token));
      token.clear();
      inToken = false;
      continue;
    }
    inToken = true;
    if (IsQuote(byte)) {
      openQuote = byte;
    } else {
      token.push_back(byte);
    }
  }
  if (inToken)
    tokens.push_back(std::move(token));
  return tokens;
}

bool IsBeginLine(std::string& line) {
  std::vector<std::string> tokens = SplitTokens(line);
  if (tokens.size() != 3 || tokens[0] != "@begin" || tokens[1] != "UserFunction")
    return false;
  line = std::move(tokens[2]);
  return true;
}

bool IsEndLine(std::string_view line) {
  const std::vector<std::string> tokens = SplitTokens(line);
  return tokens.size() == 1 && tokens[0] == "@end;";
}

bool IsPrototypeName(std::string_view name) {
  const std::vector<std::string> tokens = SplitTokens(name);
  return tokens.size() >= 3 && tokens[0] == "Prototype" && tokens[1] == "for";
}

}  // namespace dravik
