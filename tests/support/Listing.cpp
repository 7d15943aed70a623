// SPDX-License-Identifier: BSD-2-Clause
#include "Listing.h"

#include <cstdio>

namespace dravik {

// Turns function lists into plain values that tests can compare, and prints them readably when a
// comparison fails. The stream operator passes each name through Escaped, so control characters
// and bytes outside ASCII show up in the message. Backslashes and quotes are escaped too, which
// keeps a real line feed distinct from the two characters "\n".
std::string Escaped(const std::string& bytes) {
  std::string text;
  for (const char character : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and print with extra digits;
    // unsigned, 0xE9 gives "\xE9".
    const auto byte = static_cast<unsigned char>(character);
    switch (byte) {
      case '\r':
        text += "\\r";
        continue;
      case '\n':
        text += "\\n";
        continue;
      case '\t':
        text += "\\t";
        continue;
      case '\\':
        text += "\\\\";
        continue;
      case '"':
        text += "\\\"";
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
      continue;
    }
    text += character;
  }
  return text;
}

std::ostream& operator<<(std::ostream& stream, const ListedFunction& function) {
  return stream << "{\"" << Escaped(function.name) << "\", " << function.firstLine << ", "
                << function.lastLine << (function.noPrototype ? ", noPrototype}" : "}");
}

// Keeps the list's own order, so a comparison also checks sorting.
std::vector<ListedFunction> ListingOf(const FunctionList& list) {
  std::vector<ListedFunction> listing;
  for (int index = 0; index < list.Count(); ++index) {
    const FunctionRange& range = list.RangeAt(index);
    listing.push_back(
        {std::string(list.NameAt(index)), range.firstLine, range.lastLine, range.noPrototype});
  }
  return listing;
}

std::vector<std::string> NamesOf(const FunctionList& list) {
  std::vector<std::string> names;
  for (int index = 0; index < list.Count(); ++index)
    names.emplace_back(list.NameAt(index));
  return names;
}

}  // namespace dravik
