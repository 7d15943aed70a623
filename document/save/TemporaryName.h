// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <filesystem>

namespace dravik {

// The names of a save's temporary files beside a file: a dot, the file's
// name, ".dravik-" and six random letters or digits, one digit at least
// (".Form1.wxf.dravik-k3x9qa"), so that a listing shows what they are and
// nobody guesses them.
// A name too long for that to fit the file systems' 255 bytes (UTF-16
// units on Windows) keeps its beginning and a hash of the whole instead.
class TemporaryName {
 public:
  explicit TemporaryName(const std::filesystem::path& name);

  // A new random name of the pattern.
  std::filesystem::path Fresh() const;
  // Whether candidate is a name of the pattern (one an earlier save left).
  bool Matches(const std::filesystem::path& candidate) const;

  static constexpr std::size_t nameLimit = 255;

 private:
  std::filesystem::path::string_type prefix_;
};

}  // namespace dravik
