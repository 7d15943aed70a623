// SPDX-License-Identifier: BSD-2-Clause
#include "save/RangeCopy.h"

namespace dravik {
namespace {

// A line of the header or the ranges in the written file: within 32 bits,
// as the load allows at most LoadOptions::defaultMaximumLines lines before the
// trailer and a save adds at most one line per range.
std::int32_t Narrow(std::int64_t line) {
  return static_cast<std::int32_t>(line);
}

}  // namespace

RangeCopy::Result RangeCopy::Run() {
  const FunctionList& list = source_.list;
  const auto count = static_cast<std::size_t>(list.Count());
  layout_ = WrittenLayout{};
  layout_.ranges.reserve(count);
  layout_.bytes.reserve(count);
  for (std::int32_t number = 1; number < source_.firstFunctionLine; ++number) {
    if (!source_.reader.GetLine(line_))
      return Result::readFailed;
    if (!CopyLine(number))
      return Result::writeFailed;
  }
  Result result = Result::copied;
  for (int index = 0; index < list.Count(); ++index) {
    if (!CopyRange(index, result))
      return result;
  }
  if (!layout_.ranges.empty()) {
    layout_.firstFunctionLine = layout_.ranges.front().firstLine;
    layout_.lastFunctionLine = layout_.ranges.back().lastLine;
  }
  PositionAtTrailer();
  const std::int64_t trailerLine = source_.lastFunctionLine + 1;
  for (std::int64_t number = trailerLine; source_.reader.GetLine(line_); ++number) {
    if (!CopyLine(number))
      return Result::writeFailed;
    // Where a seam's line end became a line of its own, that line, not
    // this one, follows the last range.
    if (number == trailerLine && !addedLineOfItsOwn_)
      layout_.trailerStart = LineOffset{layout_.lastFunctionLine + 1, lineStartOffset_};
  }
  if (heldCarriageReturn_ && !writer_.PutText("\r\r"))
    return Result::writeFailed;
  FinishRange(writer_.BytesWritten());
  return Result::copied;
}

// A range whose bytes are known and copy as they stand is read in one
// read; one too large for that, or whose read fails or falls short, is
// copied line by line (which reports a failure).
std::optional<std::string_view> RangeCopy::RawBytes(int index) {
  constexpr std::int64_t largestRead = 256 * 1024;
  const RangeBytes* known = KnownBytes(index);
  if (known == nullptr || !known->plain)
    return std::nullopt;
  const std::int64_t length = known->endOffset - known->beginOffset;
  if (length <= 0 || length > largestRead)
    return std::nullopt;
  raw_.resize(static_cast<std::size_t>(length));
  if (source_.reader.ReadRawAt(known->beginOffset, raw_) != length)
    return std::nullopt;
  return raw_;
}

bool RangeCopy::CopyRange(int index, Result& result) {
  const FunctionRange& range = source_.list.RangeAt(index);
  FunctionRange& placed = layout_.ranges.emplace_back(range);
  RangeBytes& placedBytes = layout_.bytes.emplace_back();
  // Bytes that the line copy would write back unchanged go as they are.
  if (const std::optional<std::string_view> bytes = RawBytes(index)) {
    if (!Prepare(range.firstLine) || !writer_.PutRaw(*bytes)) {
      result = Result::writeFailed;
      return false;
    }
    lastCopied_ = range.lastLine;
    lastEndedLine_ = true;
    placed.firstLine = Narrow(written_ + 1);
    written_ += range.lastLine - range.firstLine + 1;
    placed.lastLine = Narrow(written_);
    placedBytes = RangeBytes{lineStartOffset_, writer_.BytesWritten(), true};
    return true;
  }
  PositionAtRange(index);
  // Lines without a CR are written as they stand, each LF as CR LF.
  bool plain = true;
  for (std::int32_t number = range.firstLine; number <= range.lastLine; ++number) {
    if (!source_.reader.GetLine(line_)) {
      result = Result::readFailed;
      return false;
    }
    if (!CopyLine(number)) {
      result = Result::writeFailed;
      return false;
    }
    plain = plain && line_.find('\r') == std::string::npos;
    if (number == range.firstLine) {
      placed.firstLine = Narrow(written_);
      placedBytes = RangeBytes{lineStartOffset_, 0};
    }
  }
  placed.lastLine = Narrow(written_);
  placedBytes.endOffset = writer_.BytesWritten();
  placedBytes.plain = plain && lastEndedLine_;
  if (!lastEndedLine_)
    unfinishedRange_ = layout_.bytes.size() - 1;
  return true;
}

void RangeCopy::FinishRange(std::int64_t endOffset) {
  if (unfinishedRange_)
    layout_.bytes[*unfinishedRange_].endOffset = endOffset;
  unfinishedRange_.reset();
}

bool RangeCopy::Prepare(std::int64_t number) {
  // Lines never merge at a seam: a line without LF followed by one that
  // was not its successor gets a line end of its own. After a full
  // 255-character piece that line end reads back as a line of its own.
  const bool seam = lastCopied_ != 0 && number != lastCopied_ + 1 && !lastEndedLine_;
  if (heldCarriageReturn_ && !writer_.PutText(seam ? "\r" : "\r\r"))
    return false;
  heldCarriageReturn_ = false;
  addedLineOfItsOwn_ = seam && lastLength_ == TextFormat::maximumLineLength;
  const std::int64_t lineEnd = writer_.BytesWritten();
  if (seam) {
    if (!writer_.PutText("\n"))
      return false;
    if (addedLineOfItsOwn_)
      ++written_;
  }
  FinishRange(addedLineOfItsOwn_ ? lineEnd : writer_.BytesWritten());
  lineStartOffset_ = writer_.BytesWritten();
  return true;
}

bool RangeCopy::CopyLine(std::int64_t number) {
  if (!Prepare(number))
    return false;
  lastCopied_ = number;
  lastLength_ = line_.size();
  lastEndedLine_ = !line_.empty() && line_.back() == '\n';
  heldCarriageReturn_ = !lastEndedLine_ && !line_.empty() && line_.back() == '\r' &&
                        line_.size() < TextFormat::maximumLineLength;
  ++written_;
  return writer_.PutLineAsRead(
      std::string_view(line_).substr(0, line_.size() - (heldCarriageReturn_ ? 1 : 0)));
}

// Where the bytes of the range at index lie, when the load or the last
// save saw them: straight from its record's place, no search.
const RangeBytes* RangeCopy::KnownBytes(int index) const {
  const std::int64_t loaded = source_.list.LoadedIndexOf(source_.list.RangeAt(index));
  if (loaded < 0 || static_cast<std::size_t>(loaded) >= source_.rangeBytes.size())
    return nullptr;
  return &source_.rangeBytes[static_cast<std::size_t>(loaded)];
}

// Positions the reader at a range's first line straight at its bytes where
// they were seen, or else by counting lines.
void RangeCopy::PositionAtRange(int index) {
  const std::int32_t firstLine = source_.list.RangeAt(index).firstLine;
  const RangeBytes* known = KnownBytes(index);
  if (known == nullptr) {
    source_.reader.SeekToLine(firstLine);
    return;
  }
  source_.reader.JumpToLine(firstLine, known->beginOffset, known->endOffset - known->beginOffset);
}

// The same for the trailer, the lines after lastFunctionLine.
void RangeCopy::PositionAtTrailer() {
  const std::int32_t firstLine = source_.lastFunctionLine + 1;
  const std::optional<LineOffset>& start = source_.trailerStart;
  if (!start || start->line != firstLine) {
    source_.reader.SeekToLine(firstLine);
    return;
  }
  source_.reader.JumpToLine(firstLine, start->offset, TextFormat::defaultBlockSize);
}

}  // namespace dravik
