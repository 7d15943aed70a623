// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dravik::cli {

// One line of a LIST: the name it gives, and its line number.
struct OrderLine {
  std::string name;
  std::size_t line = 0;
};

// Where a LIST's bytes come from: standard input, or anything a name
// opens (a file, a pipe, a process substitution).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The count read, 0 at the end, or the reason of a failed read.
  virtual Result<std::int64_t> Read(std::span<char> buffer) = 0;
};

// Null, and the reason in error, when the name cannot be opened; "-" is
// standard input.
std::unique_ptr<ByteSource> OpenByteSource(const std::string& name, std::string& error);

// A LIST read only as far as it is needed: a form of n functions takes at
// most n lines, so no more than n + 1 are ever held, whatever the LIST's
// size. Lines end with LF (a CR before it dropped, the last LF optional);
// each is read back as a name.
class OrderList {
 public:
  explicit OrderList(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

  // Reads until more than `count` lines are held or the LIST has ended.
  // False, and what is wrong in error ("line 2 is not UTF-8"), when it
  // cannot be read.
  bool ReadBeyond(std::size_t count, std::string& error);
  const std::vector<OrderLine>& Lines() const { return lines_; }

 private:
  bool TakeLine(std::string_view line, std::string& error);
  bool Fill(std::string& error);

  std::unique_ptr<ByteSource> source_;
  std::vector<OrderLine> lines_;
  std::string pending_;  // the start of a line whose end is not read yet
  bool ended_ = false;
};

}  // namespace dravik::cli
