// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dravik::bench {

// What a generated form holds, to turn times into rates.
struct GeneratedForm {
  std::int64_t bytes = 0;
  int functions = 0;
};

// Writes a realistic .wxf form with functionCount user functions to path:
// a header of form and control properties, then the functions in an order
// that sorting changes throughout, with bodies from a few lines to a few
// hundred, most followed by a prototype block, a constructor and a
// destructor among them, empty lines between some, and a trailer of control
// blocks. About a kilobyte per function, CR LF line ends, written as a
// stream (the file is never held in memory). Same seed, same bytes. On a
// write error the result has zero bytes. With longestName, every name is
// lengthened by a longer parameter list to between two thirds of that and
// that many bytes, for the memory of long names.
GeneratedForm GenerateForm(const std::filesystem::path& path, int functionCount,
                           std::uint64_t seed = 1, std::size_t longestName = 0);

// Names for the sort alone, as a sorted load hands them over: count names
// of a verb, a noun, a number below a million and a parameter list (many
// share their first eight and more bytes; about one in forty has a twin at
// a million). Same count, same names.
std::vector<std::string> GenerateNames(int count);

}  // namespace dravik::bench
