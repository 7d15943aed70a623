// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// The .wxf line format as pure functions of one line (its line end removed).
//
// Tokens are separated by runs of blank, tab, CR, VT and FF outside quotes;
// a quoted stretch ("..." or '...') belongs to the token it stands in, its
// quotes removed; an empty quoted stretch standing alone is an empty token;
// an unclosed quote runs to the end of the line. Keywords match exactly.
std::vector<std::string> SplitTokens(std::string_view text);

// Exactly three tokens "@begin" "UserFunction" name: on true, line is
// replaced by the name; on false it is left alone.
bool IsBeginLine(std::string& line);

// The same for a line that stays as it is: on true, name holds the name.
bool BeginLineName(std::string_view line, std::string& name);

// Every begin and end line holds this byte, quoted or not: a line without
// it is neither.
constexpr char keywordMark = '@';

// Exactly one token, "@end;".
bool IsEndLine(std::string_view line);

// A name that splits into at least three tokens, "Prototype" "for" ...
bool IsPrototypeName(std::string_view name);

}  // namespace dravik
