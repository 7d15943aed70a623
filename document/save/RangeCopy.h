// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "ChunkedArray.h"
#include "load/FormLayout.h"
#include "load/TextReader.h"
#include "order/FunctionList.h"
#include "save/ScatteredCopy.h"
#include "save/TextWriter.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// Where the copied lines stand in the written file.
struct WrittenLayout {
  std::vector<FunctionRange> ranges;  // one per entry, in list order
  std::vector<RangeBytes> bytes;      // the same, in bytes
  std::int32_t firstFunctionLine = 0;
  std::int32_t lastFunctionLine = 0;
  std::optional<LineOffset> trailerStart;
};

// What a copy reads: the file's lines, how the list divides them, and where
// the bytes of the ranges lie (valid: the file's fingerprint was checked).
struct CopySource {
  TextReader& reader;
  const FunctionList& list;
  std::int32_t firstFunctionLine = 0;
  std::int32_t lastFunctionLine = 0;
  // Per range record of the last load, by its place in that load's file
  // order (FunctionList::LoadedIndexOf).
  const ChunkedArray<RangeBytes>& rangeBytes;
  std::optional<LineOffset> trailerStart;
};

// One copy of a file in list order: the header, each listed range, the
// trailer. Lines are written so that they read back as they were read, and
// never merge at a seam; the layout says where the copied lines stand in
// the written file, counted as a read counts them.
class RangeCopy {
 public:
  // The answers of either copy; changed comes only from a ScatteredCopy,
  // which checks the file as it reads it.
  using Result = ScatteredCopy::Result;

  RangeCopy(const CopySource& source, TextWriter& writer) : source_(source), writer_(writer) {}

  Result Run();
  WrittenLayout TakeLayout() { return std::move(layout_); }

 private:
  bool CopyRange(int index, Result& result);
  // The bytes of the range at index, read as they stand where they copy so;
  // nullopt where it is copied line by line.
  std::optional<std::string_view> RawBytes(int index);
  // What the line written last still needs before line `number` follows it.
  bool Prepare(std::int64_t number);
  // Writes line_, read as line `number`.
  bool CopyLine(std::int64_t number);
  void FinishRange(std::int64_t endOffset);
  const RangeBytes* KnownBytes(int index) const;
  void PositionAtRange(int index);
  void PositionAtTrailer();

  const CopySource& source_;
  TextWriter& writer_;
  WrittenLayout layout_;
  std::string line_;  // the one line buffer of the copy
  std::string raw_;   // the bytes of the range copied as they stand
  // Line numbers of the file read and of the file written. The load counts
  // the lines up to the trailer within 32 bits; the trailer, never counted
  // by the load, may run on beyond them.
  std::int64_t lastCopied_ = 0;
  std::size_t lastLength_ = 0;
  bool lastEndedLine_ = true;
  std::int64_t written_ = 0;  // lines of the written file, counted as a read counts them
  // A CR ending a short line without LF waits for what follows: before an
  // added line end it reads back as a CR before LF and is written once, as
  // the next save will write it; anywhere else it is doubled.
  bool heldCarriageReturn_ = false;
  bool addedLineOfItsOwn_ = false;    // the last seam's line end read back as a line
  std::int64_t lineStartOffset_ = 0;  // in the written bytes, of the line copied last
  // The range whose last line is not finished yet: its held CR, and an added
  // line end that reads back as part of it, are written with what follows.
  std::optional<std::size_t> unfinishedRange_;
};

}  // namespace dravik
