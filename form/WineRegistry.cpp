#include "WineRegistry.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <utility>

namespace dravik {
namespace {

constexpr std::string_view fileHeader = "WINE REGISTRY Version 2";
constexpr std::string_view win64Option = "#arch=win64";
// Folded: where a 32-bit program's view of HKLM\Software lives in a 64-bit prefix.
constexpr std::string_view softwareRoot = "software\\";
constexpr std::string_view softwareRoot32 = "software\\wow6432node\\";

char FoldedChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Registry names compare without regard to letter case.
void FoldInPlace(std::string& text) {
  for (char& c : text) {
    c = FoldedChar(c);
  }
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  FoldInPlace(folded);
  return folded;
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (codePoint < 0x80) {
    put(codePoint);
    return;
  }
  if (codePoint < 0x800) {
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
    return;
  }
  if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
    return;
  }
  put(0xF0 | (codePoint >> 18));
  put(0x80 | ((codePoint >> 12) & 0x3F));
  put(0x80 | ((codePoint >> 6) & 0x3F));
  put(0x80 | (codePoint & 0x3F));
}

constexpr char32_t replacementCharacter = 0xFFFD;

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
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
      return 0;
  }
}

bool IsOctalDigit(char c) {
  return c >= '0' && c <= '7';
}

// Whether the character after a backslash starts a code-unit escape rather
// than standing for itself (\\ \" \[ \]).
bool StartsUnitEscape(char c) {
  return c == 'x' || IsOctalDigit(c) || ControlEscape(c) != 0;
}

// The UTF-16 code unit of the escape at the front of `rest`, whose backslash
// is already taken: \xNNNN with one to four hex digits (so "\xe9 " is one
// escape), up to three octal digits, or a C escape letter. Consumes it.
char32_t TakeUnitEscape(std::string_view& rest) {
  const char first = rest.front();
  rest.remove_prefix(1);
  if (first == 'x') {
    char32_t unit = 0;
    int digits = 0;
    for (; digits < 4 && !rest.empty() && HexDigitValue(rest.front()) >= 0; ++digits) {
      unit = unit * 16 + static_cast<char32_t>(HexDigitValue(rest.front()));
      rest.remove_prefix(1);
    }
    return digits == 0 ? U'x' : unit;
  }
  if (IsOctalDigit(first)) {
    char32_t unit = static_cast<char32_t>(first - '0');
    for (int digits = 1; digits < 3 && !rest.empty() && IsOctalDigit(rest.front()); ++digits) {
      unit = unit * 8 + static_cast<char32_t>(rest.front() - '0');
      rest.remove_prefix(1);
    }
    return unit;
  }
  return ControlEscape(first);
}

enum class Step { character, terminator, end };

// Decodes the character at the front of `rest`, appends it to `out` as
// UTF-8 and consumes it; an unescaped `terminator` is consumed and reported
// instead, and so is the end of the text. A UTF-16 surrogate pair, written
// as two escapes, makes one character; a surrogate without its partner
// becomes U+FFFD. Bytes that need no escape are taken as they stand.
Step TakeCharacter(std::string_view& rest, char terminator, std::string& out) {
  if (rest.empty()) {
    return Step::end;
  }
  const char c = rest.front();
  rest.remove_prefix(1);
  if (c == terminator) {
    return Step::terminator;
  }
  if (c != '\\') {
    out.push_back(c);
    return Step::character;
  }
  if (rest.empty()) {
    return Step::end;
  }
  if (!StartsUnitEscape(rest.front())) {
    out.push_back(rest.front());
    rest.remove_prefix(1);
    return Step::character;
  }
  const char32_t unit = TakeUnitEscape(rest);
  if (IsHighSurrogate(unit)) {
    std::string_view partner = rest;
    if (partner.starts_with("\\x")) {
      partner.remove_prefix(1);
      if (const char32_t low = TakeUnitEscape(partner); IsLowSurrogate(low)) {
        rest = partner;
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        return Step::character;
      }
    }
    AppendUtf8(out, replacementCharacter);
    return Step::character;
  }
  AppendUtf8(out, IsLowSurrogate(unit) ? replacementCharacter : unit);
  return Step::character;
}

// Decodes escaped text from the front of `rest` up to the first unescaped
// `terminator`, appends it to `text` and consumes both; false when the
// terminator is missing.
bool TakeEscaped(std::string_view& rest, char terminator, std::string& text) {
  Step step = Step::character;
  while (step == Step::character) {
    step = TakeCharacter(rest, terminator, text);
  }
  return step == Step::terminator;
}

enum class Relation { unrelated, same, descendant };

// How the path of a key line (the text after its '[') stands to `wanted`,
// both folded. Decodes only as far as it must: most lines differ early.
Relation RelateKeyLine(std::string_view line, std::string_view wanted, std::string& scratch) {
  std::size_t matched = 0;
  for (;;) {
    // Plain characters, most of every line, compare in place.
    if (!line.empty() && line.front() != '\\' && line.front() != ']') {
      if (matched == wanted.size() || FoldedChar(line.front()) != wanted[matched]) {
        return Relation::unrelated;
      }
      ++matched;
      line.remove_prefix(1);
      continue;
    }
    scratch.clear();
    const Step step = TakeCharacter(line, ']', scratch);
    if (step == Step::end) {
      return Relation::unrelated;  // a broken key line
    }
    if (step == Step::terminator) {
      return matched == wanted.size() ? Relation::same : Relation::unrelated;
    }
    FoldInPlace(scratch);
    if (matched == wanted.size()) {
      if (scratch != "\\") {
        return Relation::unrelated;
      }
      return TakeEscaped(line, ']', scratch) ? Relation::descendant : Relation::unrelated;
    }
    if (wanted.compare(matched, scratch.size(), scratch) != 0) {
      return Relation::unrelated;
    }
    matched += scratch.size();
  }
}

// The offset of the first key line (a '[' that starts a line) at or after
// `from`, or npos. Only key lines start with '[', and the character is rare
// elsewhere, so this skips the value lines without splitting them.
std::size_t NextKeyLine(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find('[', from); at != std::string_view::npos;
       at = text.find('[', at + 1)) {
    if (at == 0 || text[at - 1] == '\n') {
      return at;
    }
  }
  return std::string_view::npos;
}

// Splits the next line, without its LF or CR LF, off the front of `text`.
std::string_view TakeLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

struct ValueLine {
  std::string name;
  // The text of a string value; nullopt for every other type (dword:, hex:
  // and its continuation lines, str(2): ...).
  std::optional<std::string> text;
};

// A line `"Name"="text"` or `@="text"` (the default value); nullopt for
// any other line, continuation lines of hex values included.
std::optional<ValueLine> ParseValueLine(std::string_view line) {
  ValueLine value;
  if (line.starts_with('@')) {
    line.remove_prefix(1);
  } else if (line.starts_with('"')) {
    line.remove_prefix(1);
    if (!TakeEscaped(line, '"', value.name)) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  if (!line.starts_with('=')) {
    return std::nullopt;
  }
  line.remove_prefix(1);
  if (!line.starts_with('"')) {
    return value;
  }
  line.remove_prefix(1);
  value.text.emplace();
  if (!TakeEscaped(line, '"', *value.text)) {
    return std::nullopt;
  }
  return value;
}

// The whole file, or nothing when it is missing, not a regular file (a
// directory, or a pipe that would block start-up) or cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return {};
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return {};
  }
  std::string text;
  if (const std::uintmax_t size = std::filesystem::file_size(path, error); !error) {
    text.reserve(static_cast<std::size_t>(size));
  }
  char buffer[64 * 1024];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
  }
  if (file.bad()) {
    return {};
  }
  return text;
}

}  // namespace

WineRegistry::WineRegistry(std::filesystem::path prefix) : prefix(std::move(prefix)) {}

const WineRegistry::Contents& WineRegistry::Loaded() const {
  std::call_once(loadOnce, [this] {
    if (prefix.empty()) {
      return;
    }
    contents.text = ReadWholeFile(prefix / "system.reg");
    std::string_view rest = contents.text;
    if (TakeLine(rest) != fileHeader) {
      contents.text.clear();
      return;
    }
    while (!rest.empty() && !rest.starts_with('[')) {
      if (TakeLine(rest) == win64Option) {
        contents.win64 = true;
      }
    }
    contents.keyLines = rest;
  });
  return contents;
}

WineRegistry::FoundKey WineRegistry::FindKey(std::string_view keyPath) const {
  const Contents& loaded = Loaded();
  std::string wanted = Folded(keyPath);
  if (loaded.win64 && wanted.starts_with(softwareRoot) && !wanted.starts_with(softwareRoot32)) {
    wanted.replace(0, softwareRoot.size(), softwareRoot32);
  }

  FoundKey found;
  const std::string_view keyLines = loaded.keyLines;
  std::optional<std::size_t> sectionStart;
  std::string scratch;
  for (std::size_t at = NextKeyLine(keyLines, 0); at != std::string_view::npos;
       at = NextKeyLine(keyLines, at)) {
    if (sectionStart) {
      found.sections.push_back(keyLines.substr(*sectionStart, at - *sectionStart));
      sectionStart.reset();
    }
    const std::size_t lineEnd = keyLines.find('\n', at);
    const std::string_view line = keyLines.substr(at + 1, lineEnd - std::min(lineEnd, at + 1));
    at = lineEnd == std::string_view::npos ? keyLines.size() : lineEnd + 1;
    // A key with subkeys but no values has no line of its own, yet it exists.
    switch (RelateKeyLine(line, wanted, scratch)) {
      case Relation::same:
        found.exists = true;
        sectionStart = at;
        break;
      case Relation::descendant:
        found.exists = true;
        break;
      case Relation::unrelated:
        break;
    }
  }
  if (sectionStart) {
    found.sections.push_back(keyLines.substr(*sectionStart));
  }
  return found;
}

bool WineRegistry::HasKey(std::string_view keyPath) const {
  return FindKey(keyPath).exists;
}

std::optional<std::string> WineRegistry::StringValue(std::string_view keyPath,
                                                     std::string_view valueName) const {
  const std::string wanted = Folded(valueName);
  // As when the file is loaded into a registry, a later line of the same
  // name replaces an earlier one, whatever its type.
  std::optional<std::string> found;
  for (std::string_view section : FindKey(keyPath).sections) {
    while (!section.empty()) {
      std::optional<ValueLine> value = ParseValueLine(TakeLine(section));
      if (value && Folded(value->name) == wanted) {
        found = std::move(value->text);
      }
    }
  }
  return found;
}

std::filesystem::path WineRegistry::LocalPath(std::string_view windowsPath) const {
  const bool hasDrive = windowsPath.size() >= 2 && windowsPath[1] == ':' &&
                        FoldedChar(windowsPath[0]) >= 'a' && FoldedChar(windowsPath[0]) <= 'z';
  if (prefix.empty() || !hasDrive) {
    return PathFromUtf8(windowsPath);
  }
  const char drive = FoldedChar(windowsPath[0]);
  std::error_code error;
  std::filesystem::path local = prefix / "dosdevices" / std::string{drive, ':'};
  if (drive == 'c' && !std::filesystem::exists(local, error)) {
    local = prefix / "drive_c";
  }

  std::vector<std::string_view> names;
  std::string_view rest = windowsPath.substr(2);
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\\/");
    const std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (name.empty() || name == ".") {
      continue;
    }
    if (name == "..") {
      if (!names.empty()) {
        names.pop_back();
      }
      continue;
    }
    names.push_back(name);
  }

  // Windows names ignore letter case, the disk's do not: take each name as
  // the directory spells it, as long as the directories exist.
  bool onDisk = true;
  for (const std::string_view name : names) {
    const std::filesystem::path asWritten = PathFromUtf8(name);
    if (onDisk && !std::filesystem::exists(local / asWritten, error)) {
      onDisk = false;
      const std::string wanted = Folded(name);
      for (std::filesystem::directory_iterator entry(local, error), end; !error && entry != end;
           entry.increment(error)) {
        const std::u8string found = entry->path().filename().u8string();
        if (Folded(std::string_view(reinterpret_cast<const char*>(found.data()), found.size())) ==
            wanted) {
          local = entry->path();
          onDisk = true;
          break;
        }
      }
      if (onDisk) {
        continue;
      }
    }
    local /= asWritten;
  }
  return local;
}

}  // namespace dravik
