// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// The lines of a Wine registry file (system.reg): the header "WINE REGISTRY
// Version 2", options such as "#arch=win64", then keys, each a line
// `[Path\\To\\Key] 1700000000` followed by its value lines `"Name"="text"`
// or `@="text"` (the default value), other value types (dword:, hex: with
// continuation lines, str(2): ...) and `#time=` lines. Names compare
// without regard to letter case, so the functions here fold them (A-Z only).

inline constexpr std::string_view wineRegistryHeader = "WINE REGISTRY Version 2";
inline constexpr std::string_view win64Option = "#arch=win64";

// Splits the next line, without its LF or CR LF, off the front of text.
std::string_view TakeLine(std::string_view& text);

// Letters A-Z as a-z, everything else as it stands.
std::string Folded(std::string_view text);

// The key path of a key line (one starting with '['), decoded and folded;
// nullopt for a broken one (no closing ']').
std::optional<std::string> KeyLinePath(std::string_view line);

struct ValueLine {
  // Folded; empty for the default value.
  std::string name;
  // The text of a string value; nullopt for every other type.
  std::optional<std::string> text;
};

// A value line; nullopt for any other line (continuation lines of hex
// values, #time=, broken lines).
std::optional<ValueLine> ParseValueLine(std::string_view line);

}  // namespace dravik
