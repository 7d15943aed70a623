// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::fuzz {

// An account of reading, scanning and saving a .wxf file, written apart
// from the document library so that the fuzzer can check the library
// against it: nothing here calls library code.

// The lines a read of these raw bytes delivers, one per GetLine, each at most
// 255 characters with its LF kept. A CR is dropped and the byte after it
// taken unexamined; reading ends at the first 0x1A.
std::vector<std::string> ReadLines(std::string_view bytes);

// Whether a 0x1A stands before any byte other than 0x1A: such a file is
// listed but must not be saved.
bool HasInnerEndOfFileMark(std::string_view bytes);

// Line numbers (1-based) of one listed function, as the list holds them.
struct LineRange {
  std::int32_t firstLine = 0;
  std::int32_t lastLine = 0;

  friend bool operator==(const LineRange&, const LineRange&) = default;
};

// The tokens of a line: runs of blank, tab, CR, VT and FF separate them
// outside quotes; a quoted stretch ("..." or '...', the other quote an
// ordinary character inside) belongs to the token it stands in, without its
// quotes; an empty stretch alone is an empty token; an unclosed quote runs
// to the end.
std::vector<std::string> Tokens(std::string_view text);

// One function as a load in file order lists it.
struct ScannedFunction {
  std::string name;
  LineRange range;
  bool noPrototype = false;

  friend bool operator==(const ScannedFunction&, const ScannedFunction&) = default;
};

struct Scan {
  std::int32_t firstFunctionLine = 0;
  std::int32_t lastFunctionLine = 0;
  std::vector<ScannedFunction> functions;  // empty: no user function at all
};

// The function section of these lines, as a load in file order finds it.
Scan ScanFunctions(const std::vector<std::string>& lines);

// What a save copies: the header before firstFunctionLine, the ranges in
// list order, the trailer after lastFunctionLine.
struct SaveLayout {
  std::int32_t firstFunctionLine = 0;
  std::int32_t lastFunctionLine = 0;
  std::vector<LineRange> ranges;
};

// The bytes a save by that layout writes: each line as read with LF written
// CR LF, a CR not directly before the line's LF written CR CR (so it reads
// back), and CR LF put in where a line without LF would otherwise run into
// a line that did not follow it (a short line's final CR then written once,
// as a CR before that LF). nullopt when a range lies beyond the lines.
std::optional<std::string> ExpectedSave(const std::vector<std::string>& lines,
                                        const SaveLayout& layout);

// The lines of a range, each without its LF: what a function "says",
// whatever line end it had.
std::vector<std::string> RangeText(const std::vector<std::string>& lines, LineRange range);

// Display-name order: unsigned bytes, only A-Z folded to lower case, a
// prefix first. Negative, zero or positive.
int CompareNames(std::string_view left, std::string_view right);

// The bytes in C notation, non-printing ones escaped: for failure reports.
std::string Escaped(std::string_view bytes);

// Where two byte strings first differ and a few bytes around it of each.
std::string Difference(std::string_view expected, std::string_view actual);

}  // namespace dravik::fuzz
