// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::merge {

// How a form's bytes divide as the load divides them: the header up to the
// first function, each function in file order from its begin line up to
// the next one's (its prototype block and the empty lines after it with
// it), and the trailer after the last. Offsets into the bytes; every byte
// is in one part.
struct FormParts {
  std::string names;                    // every function's name, one after another
  std::vector<std::uint32_t> nameEnds;  // where each ends in names
  std::vector<std::int64_t> begins;     // where each function begins
  std::vector<bool> prototyped;         // whether a prototype block follows it
  // The function that runs to the end of the file for want of an end line
  // (only the last can), or none.
  std::optional<std::size_t> unterminated;
  std::int64_t trailerBegin = 0;

  std::size_t Count() const { return begins.size(); }
  std::string_view Name(std::size_t index) const {
    const std::uint32_t begin = index == 0 ? 0 : nameEnds[index - 1];
    return std::string_view(names).substr(begin, nameEnds[index] - begin);
  }
  std::int64_t End(std::size_t index) const {
    return index + 1 < begins.size() ? begins[index + 1] : trailerBegin;
  }
};

// The form the bytes (given in pieces, one after another) are, as the
// document's load reads it from a file; nullopt where they load as no form
// (no user function) or where the load would stop before their end (an
// end-of-file mark inside), so that a part would lose bytes. Reads the
// bytes where they are, nothing from disk.
std::optional<FormParts> DivideForm(std::span<const std::string_view> pieces);

}  // namespace dravik::merge
