// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>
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
  // Whether it can be read again from its first byte (a file on disk; not
  // a pipe, nor standard input).
  virtual bool CanRestart() const { return false; }
  // Back to the first byte, where it can; the reason when that fails.
  virtual std::error_code Restart() { return std::make_error_code(std::errc::not_supported); }
};

// Null, and the reason in error, when the name cannot be opened; "-" is
// standard input.
std::unique_ptr<ByteSource> OpenByteSource(const std::string& name, std::string& error);

// A LIST read line by line, only as far as it is needed: a form of n
// functions takes at most n lines, so no more than n + 1 are ever read for
// it, and none is held once it is given out, whatever the LIST's size.
// Lines end with LF (a CR before it dropped, the last LF optional); each is
// read back as a name. Where several forms take the same LIST, each reads
// it from its first line: a file on disk is read again, of anything else
// the lines read are kept (as one block of name bytes) to be given again.
class OrderList {
 public:
  explicit OrderList(std::unique_ptr<ByteSource> source);

  // For a LIST that several forms take, before the first Read.
  void ForSeveralForms() {
    rereading_ = source_->CanRestart();
    kept_ = !rereading_;
  }

  enum class Next { line, end, failed };
  // The next line into line: failed, and what is wrong in error ("line 2
  // is not UTF-8"), when it cannot be read.
  Next Read(OrderLine& line, std::string& error);
  // Back to the first line, for the next form: the file read again, or
  // the lines kept given again and then the source goes on (for one form,
  // nothing to do). False, and what is wrong in error, when it fails.
  bool Rewind(std::string& error);

 private:
  Next TakeLine(std::string_view text, OrderLine& line, std::string& error);
  Next ReadFromSource(OrderLine& line, std::string& error);
  bool Fill(std::string& error);

  std::unique_ptr<ByteSource> source_;
  std::vector<char> block_;
  std::size_t blockAt_ = 0;    // the first byte of block_ not yet given out
  std::size_t blockEnd_ = 0;   // the end of what the last read put in block_
  std::string pending_;        // the start of a line whose end is not read yet
  std::size_t linesRead_ = 0;  // from the source
  bool ended_ = false;
  bool rereading_ = false;
  // Where lines are kept: every name read, one after another, and where
  // each ends; replayed_ counts those given out since the last Rewind.
  bool kept_ = false;
  std::string keptNames_;
  std::vector<std::size_t> keptEnds_;
  std::size_t replayed_ = 0;
};

}  // namespace dravik::cli
