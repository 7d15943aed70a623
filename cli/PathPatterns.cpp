// SPDX-License-Identifier: BSD-2-Clause
#include "PathPatterns.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace dravik::cli {
namespace {

bool IsUpper(unsigned char character) {
  return character >= 'A' && character <= 'Z';
}
bool IsLower(unsigned char character) {
  return character >= 'a' && character <= 'z';
}
bool IsDigit(unsigned char character) {
  return character >= '0' && character <= '9';
}
bool IsAlpha(unsigned char character) {
  return IsUpper(character) || IsLower(character);
}
bool IsAlnum(unsigned char character) {
  return IsAlpha(character) || IsDigit(character);
}
bool IsBlank(unsigned char character) {
  return character == ' ' || character == '\t';
}
bool IsControl(unsigned char character) {
  return character < 0x20 || character == 0x7F;
}
bool IsPrint(unsigned char character) {
  return character >= 0x20 && character < 0x7F;
}
bool IsGraph(unsigned char character) {
  return IsPrint(character) && character != ' ';
}
bool IsPunct(unsigned char character) {
  return IsGraph(character) && !IsAlnum(character);
}
bool IsSpace(unsigned char character) {
  return character == ' ' || (character >= '\t' && character <= '\r');
}
bool IsHexDigit(unsigned char character) {
  return IsDigit(character) || (character >= 'a' && character <= 'f') ||
         (character >= 'A' && character <= 'F');
}

// Whether character is of the named class ("alpha"); nullopt for a name
// that is no class. ASCII only, as in the C locale.
std::optional<bool> InClass(std::string_view name, unsigned char character) {
  using Test = bool (*)(unsigned char);
  static constexpr std::array<std::pair<std::string_view, Test>, 12> classes = {{
      {"alnum", IsAlnum},
      {"alpha", IsAlpha},
      {"blank", IsBlank},
      {"cntrl", IsControl},
      {"digit", IsDigit},
      {"graph", IsGraph},
      {"lower", IsLower},
      {"print", IsPrint},
      {"punct", IsPunct},
      {"space", IsSpace},
      {"upper", IsUpper},
      {"xdigit", IsHexDigit},
  }};
  for (const auto& [className, test] : classes) {
    if (className == name)
      return test(character);
  }
  return std::nullopt;
}

// One "[...]" against a character: whether it is well formed (closed, its
// classes known; git matches nothing where it is not), whether it matched,
// and the pattern after its "]".
struct SetResult {
  bool wellFormed = false;
  bool matched = false;
  std::string_view rest;
};

// A character of a set, "\" taking the next one as it is.
bool TakeSetCharacter(std::string_view& pattern, unsigned char& character) {
  if (pattern.empty())
    return false;
  if (pattern.front() == '\\') {
    pattern.remove_prefix(1);
    if (pattern.empty())
      return false;
  }
  character = static_cast<unsigned char>(pattern.front());
  pattern.remove_prefix(1);
  return true;
}

// One member of a set at the start of pattern, taken off it: a class
// ("[:alpha:]"), a range ("a-z") or one character. Whether character is
// in it; nullopt where it is malformed.
std::optional<bool> TakeMember(std::string_view& pattern, unsigned char character) {
  if (pattern.starts_with("[:")) {
    const std::size_t end = pattern.find(":]", 2);
    if (end == std::string_view::npos)
      return std::nullopt;
    const std::optional<bool> member = InClass(pattern.substr(2, end - 2), character);
    pattern.remove_prefix(end + 2);
    return member;
  }
  unsigned char low = 0;
  if (!TakeSetCharacter(pattern, low))
    return std::nullopt;
  unsigned char high = low;
  if (pattern.size() >= 2 && pattern.front() == '-' && pattern[1] != ']') {
    pattern.remove_prefix(1);
    if (!TakeSetCharacter(pattern, high))
      return std::nullopt;
  }
  return character >= low && character <= high;
}

// pattern starts after the "[".
SetResult MatchSet(std::string_view pattern, unsigned char character) {
  SetResult result;
  const bool negated = !pattern.empty() && (pattern.front() == '!' || pattern.front() == '^');
  if (negated)
    pattern.remove_prefix(1);
  // A "]" first is a member; after that it closes the set.
  for (bool first = true; first || !pattern.starts_with(']'); first = false) {
    if (pattern.empty())
      return result;
    const std::optional<bool> member = TakeMember(pattern, character);
    if (!member)
      return result;
    result.matched = result.matched || *member;
  }
  result.wellFormed = true;
  result.matched = result.matched != negated;
  result.rest = pattern.substr(1);
  return result;
}

bool MatchFrom(std::string_view pattern, std::string_view text, bool atPartStart);

// "**/" met at the start of a part: rest (after the "/") against text, or
// against what follows any "/" of it.
bool MatchAnyFolders(std::string_view rest, std::string_view text) {
  for (std::size_t start = 0;;) {
    if (MatchFrom(rest, text.substr(start), true))
      return true;
    const std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos)
      return false;
    start = slash + 1;
  }
}

// "*" or "**" at the start of pattern.
bool MatchStars(std::string_view pattern, std::string_view text, bool atPartStart) {
  const std::size_t stars = std::min(pattern.find_first_not_of('*'), pattern.size());
  const std::string_view rest = pattern.substr(stars);
  if (stars >= 2 && atPartStart && (rest.empty() || rest.front() == '/'))
    return rest.empty() || MatchAnyFolders(rest.substr(1), text);
  for (std::size_t taken = 0;; ++taken) {
    if (MatchFrom(rest, text.substr(taken), false))
      return true;
    if (taken == text.size() || text[taken] == '/')
      return false;
  }
}

// The element of one character at the start of pattern ("?", a set, a
// character, "\" and a character) against actual: the pattern after it, or
// nullopt where it does not match.
std::optional<std::string_view> MatchOne(std::string_view pattern, char actual) {
  const char wanted = pattern.front();
  if (wanted == '?')
    return actual == '/' ? std::nullopt : std::optional(pattern.substr(1));
  if (wanted == '[') {
    if (actual == '/')
      return std::nullopt;
    const SetResult set = MatchSet(pattern.substr(1), static_cast<unsigned char>(actual));
    return set.wellFormed && set.matched ? std::optional(set.rest) : std::nullopt;
  }
  if (wanted == '\\')
    pattern.remove_prefix(1);
  if (pattern.empty() || pattern.front() != actual)
    return std::nullopt;
  return pattern.substr(1);
}

bool MatchFrom(std::string_view pattern, std::string_view text, bool atPartStart) {
  while (!pattern.empty()) {
    if (pattern.front() == '*')
      return MatchStars(pattern, text, atPartStart);
    if (text.empty())
      return false;
    const std::optional<std::string_view> rest = MatchOne(pattern, text.front());
    if (!rest)
      return false;
    pattern = *rest;
    atPartStart = text.front() == '/';
    text.remove_prefix(1);
  }
  return text.empty();
}

}  // namespace

bool WildMatch(std::string_view pattern, std::string_view text) {
  return MatchFrom(pattern, text, true);
}

ExcludePatterns::ExcludePatterns(const std::vector<std::string>& patterns) {
  for (const std::string& given : patterns) {
    Pattern pattern;
    std::string_view text = given;
    pattern.foldersOnly = text.ends_with('/');
    if (pattern.foldersOnly)
      text.remove_suffix(1);
    pattern.anyPart = text.find('/') == std::string_view::npos;
    if (text.starts_with('/'))
      text.remove_prefix(1);
    if (text.empty())
      continue;
    pattern.text = std::string(text);
    patterns_.push_back(std::move(pattern));
  }
}

bool ExcludePatterns::Matches(const Pattern& pattern, std::string_view part, bool isFolder) {
  if (pattern.foldersOnly && !isFolder)
    return false;
  return WildMatch(pattern.text, part);
}

bool ExcludePatterns::Excludes(std::string_view path) const {
  for (const Pattern& pattern : patterns_) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = path.find('/', start);
      const bool isFolder = slash != std::string_view::npos;
      const std::size_t end = isFolder ? slash : path.size();
      const std::string_view part =
          pattern.anyPart ? path.substr(start, end - start) : path.substr(0, end);
      if (Matches(pattern, part, isFolder))
        return true;
      if (!isFolder)
        break;
      start = slash + 1;
    }
  }
  return false;
}

}  // namespace dravik::cli
