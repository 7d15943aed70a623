// SPDX-License-Identifier: BSD-2-Clause
#include "load/TextReader.h"

#include "load/ByteScan.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace dravik {
namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char endOfFileMark = 0x1A;

}  // namespace

TextReader::TextReader(std::unique_ptr<File> file, std::size_t blockSize, Parts parts)
    : TextReader(file.get(), blockSize, parts) {
  owned_ = std::move(file);
}

TextReader::TextReader(File& file, std::size_t blockSize, Parts parts)
    : TextReader(&file, blockSize, parts) {}

TextReader::TextReader(File* file, std::size_t blockSize, Parts parts)
    : file_(file),
      parts_(parts),
      storage_(std::max<std::size_t>(blockSize, 2)),
      buffer_(storage_.Span()),
      lineEnds_(std::make_unique_for_overwrite<std::size_t[]>(lineEndCapacity)),
      watchedAt_(std::make_unique_for_overwrite<std::size_t[]>(lineEndCapacity + 1)) {
  ForgetLineEnds();
}

TextReader::~TextReader() {
  if (owned_ && file_)
    Close();
}

bool TextReader::Close() {
  if (!file_)
    return false;
  const bool closed = file_->Close();
  file_ = nullptr;
  owned_.reset();
  return closed;
}

bool TextReader::Fill(bool& readError) {
  if (!file_) {
    readError = true;
    return false;
  }
  const auto failed = [&] {
    readError = true;
    if (!readFailure_)
      readFailure_ = file_->Error() ? file_->Error() : std::make_error_code(std::errc::io_error);
    return false;
  };
  const std::int64_t offset = bufferOffset_ + static_cast<std::int64_t>(bufferEnd_);
  const std::size_t want = std::min(readAhead_, storage_.size());
  // Bytes the file holds in memory are read where they stand, not copied.
  const std::span<const char> held = file_->Held(offset, want);
  if (held.empty() && fileOffset_ != offset) {
    if (!file_->SeekTo(offset))
      return failed();
    fileOffset_ = offset;
  }
  bufferOffset_ = offset;
  bufferEnd_ = 0;
  position_ = 0;
  ForgetLineEnds();
  readAhead_ = std::min(readAhead_ * 2, storage_.size());
  buffer_ = held.empty() ? std::span<const char>(storage_.Span()) : held;
  const std::int64_t count = held.empty() ? file_->Read(storage_.Span().first(want))
                                          : static_cast<std::int64_t>(held.size());
  if (count < 0)
    return failed();
  if (count == 0)
    return false;
  bufferEnd_ = static_cast<std::size_t>(count);
  if (held.empty())
    fileOffset_ += count;
  SawBlock(offset, buffer_.first(bufferEnd_));
  blockHasMark_ = std::memchr(buffer_.data(), endOfFileMark, bufferEnd_) != nullptr;
  return true;
}

void TextReader::Watch(char byte) {
  watched_ = static_cast<unsigned char>(byte);
  ForgetLineEnds();
}

bool TextReader::GetLine(std::string& line) {
  line.clear();
  RememberLineStart();
  lastLineBytes_ = LineBytes::plainPiece;
  lastLineWatched_ = true;
  bool readError = false;
  bool delivered = ReadTranslatedLine(line, readError);
  if (readError) {
    line.clear();
    delivered = false;
  }
  if (delivered) {
    if (nextLine_ > 0)
      ++nextLine_;
    return true;
  }
  if (nextLine_ > 0 && failedLine_ == 0) {
    failedLine_ = nextLine_;
    offsetAfterFailure_ = Tell();
  }
  nextLine_ = 0;
  return false;
}

bool TextReader::GetLineTextUnindexed(std::string_view& text) {
  if ((SyncLineEnds() && TakeIndexedLine(text)) || TakeBufferedLine(text))
    return true;
  if (!GetLine(lineCopy_))
    return false;
  text = lineCopy_;
  if (text.ends_with(lineFeed))
    text.remove_suffix(1);
  return true;
}

bool TextReader::TakeBufferedLine(std::string_view& text) {
  if (position_ < bufferEnd_) {
    // A line that ends in LF or CR LF within the buffer, with nothing to
    // translate before it, is its own bytes.
    const char* begin = buffer_.data() + position_;
    const std::size_t available = bufferEnd_ - position_;
    const char* next =
        FindLineEndOrMark(begin, begin + std::min(available, maximumLineLength), blockHasMark_);
    const auto length = static_cast<std::size_t>(next - begin);
    std::size_t lineEnd = 0;  // bytes of the line end, when it is one
    if (length < available && *next == lineFeed)
      lineEnd = 1;
    else if (length + 1 < available && *next == carriageReturn && next[1] == lineFeed)
      lineEnd = 2;
    // With its LF the line must fit, or the read would split it.
    if (lineEnd != 0 && length < maximumLineLength) {
      RememberLineStart();
      lastLineBytes_ = lineEnd == 2 ? LineBytes::plainWithLineEnd : LineBytes::other;
      lastLineWatched_ = true;
      text = std::string_view(begin, length);
      position_ += length + lineEnd;
      if (nextLine_ > 0)
        ++nextLine_;
      return true;
    }
  }
  return false;
}

std::int64_t TextReader::SkipPlainUnwatchedLines(std::int64_t most, std::int64_t& lastStart) {
  if (watched_ < 0)
    return 0;
  std::int64_t count = 0;
  std::size_t start = position_;
  for (; count < most && nextEnd_ < endCount_; ++count) {
    const std::size_t end = lineEnds_[nextEnd_];
    if (end <= position_ || end >= plainEnd_ || end - position_ > maximumLineLength ||
        buffer_[end - 1] != carriageReturn || watchedAt_[nextWatched_] < end)
      break;
    RememberLineStart();
    if (nextLine_ > 0)
      ++nextLine_;
    start = position_;
    position_ = end + 1;
    ++nextEnd_;
  }
  if (count == 0)
    return 0;
  lastLineBytes_ = LineBytes::plainWithLineEnd;
  lastLineWatched_ = false;
  lastStart = bufferOffset_ + static_cast<std::int64_t>(start);
  return count;
}

// Skips the line ends indexed that reading has passed (lines read without
// the index), and indexes the next window once reading is through the last;
// whether a line end ahead is indexed.
bool TextReader::SyncLineEnds() {
  while (nextEnd_ < endCount_ && lineEnds_[nextEnd_] < position_)
    ++nextEnd_;
  while (watchedAt_[nextWatched_] < position_)
    ++nextWatched_;
  if (nextEnd_ == endCount_ && position_ >= indexedEnd_ && position_ < bufferEnd_)
    IndexLineEnds();
  return nextEnd_ < endCount_;
}

namespace {

// The positions of the set bits of lineFeeds, counted from at, into out:
// four written without a test (one or two lines end in most 64 bytes), so
// that a line's length costs no mispredicted branch. out has room for 64.
std::size_t AppendLineEnds(std::size_t at, std::uint64_t lineFeeds, std::size_t* out) {
  // Counted by halves, quarters and so on: a popcount instruction is not
  // every target's.
  std::uint64_t count = lineFeeds - ((lineFeeds >> 1) & 0x5555555555555555u);
  count = (count & 0x3333333333333333u) + ((count >> 2) & 0x3333333333333333u);
  count = (((count + (count >> 4)) & 0x0F0F0F0F0F0F0F0Fu) * 0x0101010101010101u) >> 56;
  // The top bit keeps each search from an empty mask: its result is then
  // written past the count, where it is not read.
  constexpr std::uint64_t stop = std::uint64_t{1} << 63;
  for (std::size_t slot = 0; slot < 4; ++slot) {
    out[slot] = at + static_cast<std::size_t>(std::countr_zero(lineFeeds | stop));
    lineFeeds &= lineFeeds - 1;
  }
  for (std::size_t slot = 4; lineFeeds != 0; ++slot) {
    out[slot] = at + static_cast<std::size_t>(std::countr_zero(lineFeeds));
    lineFeeds &= lineFeeds - 1;
  }
  return static_cast<std::size_t>(count);
}

// The positions of the set bits of bits, counted from at, into out; their
// count. Made for rare bytes: one test per position.
std::size_t AppendRarePositions(std::size_t at, std::uint64_t bits, std::size_t* out) {
  std::size_t count = 0;
  for (; bits != 0; bits &= bits - 1)
    out[count++] = at + static_cast<std::size_t>(std::countr_zero(bits));
  return count;
}

// The line ends in [at, end) one byte at a time into out, where the next
// byte after a CR may be past the block; whether every byte is plain, and
// where the first that is not stands.
struct IndexOut {
  std::size_t* lineEnds;
  std::size_t lineEndCount;
  std::size_t* watched;
  std::size_t watchedCount;
};

bool AppendLastLineEnds(const char* data, std::size_t& at, std::size_t end, int watched,
                        IndexOut& out, std::size_t& irregular) {
  for (; at < end; ++at) {
    const char byte = data[at];
    if (byte == lineFeed)
      out.lineEnds[out.lineEndCount++] = at;
    if (static_cast<unsigned char>(byte) == watched)
      out.watched[out.watchedCount++] = at;
    if (byte == carriageReturn && (at + 1 == end || data[at + 1] != lineFeed)) {
      irregular = at++;
      return false;
    }
  }
  return true;
}

}  // namespace

// The line ends from position_ on, 64 bytes a step, for about one window;
// the block's last bytes one by one, as a CR in its last place has no next
// byte to be seen. The window ends with the step that meets a CR no plain
// line holds; the lines from a 0x1A on are not plain either.
void TextReader::IndexLineEnds() {
  const char* data = buffer_.data();
  IndexOut out{lineEnds_.get(), 0, watchedAt_.get(), 0};
  const std::size_t end = bufferEnd_;
  const std::size_t limit = std::min(end, position_ + indexWindowBytes);
  const LineEndScanner scanner(watched_);
  const auto room = [&out] {
    return out.lineEndCount + 64 <= lineEndCapacity && out.watchedCount + 64 <= lineEndCapacity;
  };
  std::size_t at = position_;
  std::size_t irregular = 0;
  bool plain = true;
  while (plain && at < limit && at + 64 < end && room()) {
    const LineEndMasks masks = scanner.Scan(data + at);
    out.lineEndCount += AppendLineEnds(at, masks.lineFeeds, out.lineEnds + out.lineEndCount);
    if (masks.watched != 0)
      out.watchedCount += AppendRarePositions(at, masks.watched, out.watched + out.watchedCount);
    plain = masks.loneCarriageReturns == 0;
    irregular = at + static_cast<std::size_t>(std::countr_zero(masks.loneCarriageReturns));
    at += 64;
  }
  if (plain && at < end && at + 64 >= end && room())
    plain = AppendLastLineEnds(data, at, end, watched_, out, irregular);
  out.watched[out.watchedCount] = noPosition;
  nextWatched_ = 0;
  nextEnd_ = 0;
  endCount_ = out.lineEndCount;
  indexedEnd_ = at;
  plainEnd_ = plain ? at : irregular;
  if (blockHasMark_)
    EndPlainAtMark();
}

// A 0x1A is rare: one search of the window for it.
void TextReader::EndPlainAtMark() {
  const char* data = buffer_.data();
  const void* mark = std::memchr(data + position_, endOfFileMark, plainEnd_ - position_);
  if (mark != nullptr)
    plainEnd_ = static_cast<std::size_t>(static_cast<const char*>(mark) - data);
}

bool TextReader::ReadTranslatedLine(std::string& line, bool& readError) {
  for (;;) {
    if (position_ == bufferEnd_ && !Fill(readError))
      return !line.empty();

    // Copy the run of ordinary bytes in one go.
    const char* begin = buffer_.data() + position_;
    const std::size_t available = bufferEnd_ - position_;
    const std::size_t room = maximumLineLength - line.size();
    const char* limit = begin + std::min(available, room);
    const char* next = FindLineEndOrMark(begin, limit, blockHasMark_);
    line.append(begin, next);
    position_ += static_cast<std::size_t>(next - begin);
    if (line.size() == maximumLineLength)
      return true;
    if (next == limit)
      continue;

    char byte = *next;
    ++position_;
    if (!TakeByteAfterCarriageReturn(byte, readError))
      return !line.empty();
    if (byte == endOfFileMark)
      return !line.empty();
    line.push_back(byte);
    if (byte == lineFeed && lastLineBytes_ != LineBytes::other)
      lastLineBytes_ = LineBytes::plainWithLineEnd;
    if (byte == lineFeed || line.size() == maximumLineLength)
      return true;
  }
}

// byte is a CR, LF or 0x1A just taken. A CR is dropped and the byte after
// it taken in its place, unexamined for CR; false when there is none. Only
// CR LF copies as it stands: any other of them makes the line other.
bool TextReader::TakeByteAfterCarriageReturn(char& byte, bool& readError) {
  if (byte != carriageReturn) {
    lastLineBytes_ = LineBytes::other;
    return true;
  }
  if (position_ == bufferEnd_ && !Fill(readError)) {
    lastLineBytes_ = LineBytes::other;
    return false;
  }
  byte = buffer_[position_++];
  if (byte != lineFeed)
    lastLineBytes_ = LineBytes::other;
  return true;
}

void TextReader::Seek(std::int64_t offset) {
  MoveTo(offset);
  nextLine_ = offset == 0 ? 1 : 0;
}

void TextReader::MoveTo(std::int64_t offset) {
  if (offset < 0)
    return;
  ForgetLineEnds();
  if (offset >= bufferOffset_ && offset <= bufferOffset_ + static_cast<std::int64_t>(bufferEnd_)) {
    position_ = static_cast<std::size_t>(offset - bufferOffset_);
    return;
  }
  bufferOffset_ = offset;
  bufferEnd_ = 0;
  position_ = 0;
  // A jump is mostly followed by a short read (one function): read a little
  // first and more as reading goes on.
  readAhead_ = jumpReadSize;
}

void TextReader::SeekToLine(std::int32_t n) {
  if (n <= 1) {
    Seek(0);
    return;
  }
  // Rereading from the start would stop at the first line that failed.
  if (failedLine_ > 0 && n > failedLine_) {
    MoveTo(offsetAfterFailure_);
    nextLine_ = 0;
    return;
  }
  const LineStartIndex::Start start =
      parts_.lineStarts ? parts_.lineStarts->Nearest(n) : LineStartIndex::Start{};
  // Reading on from where the stream stands is cheaper when that is nearer.
  if (nextLine_ < start.line || nextLine_ > n) {
    MoveTo(start.offset);
    nextLine_ = start.line;
  }
  std::string_view skipped;
  while (nextLine_ > 0 && nextLine_ < n) {
    if (!GetLineText(skipped))
      return;
  }
}

void TextReader::JumpToLine(std::int32_t n, std::int64_t offset, std::int64_t expectedBytes) {
  MoveTo(offset);
  if (bufferEnd_ == 0) {
    readAhead_ = static_cast<std::size_t>(
        std::clamp<std::int64_t>(expectedBytes, 1, static_cast<std::int64_t>(storage_.size())));
  }
  nextLine_ = n;
}

std::int64_t TextReader::ReadRawAt(std::int64_t offset, std::span<char> buffer) {
  if (!file_ || offset < 0 || !file_->SeekTo(offset))
    return -1;
  const std::int64_t filled = ReadFull(*file_, buffer);
  // After a failed read the file's own position is not known: the next
  // fill seeks.
  fileOffset_ = filled < 0 ? -1 : offset + filled;
  return filled;
}

void TextReader::SawBlock(std::int64_t offset, std::span<const char> bytes) {
  if (parts_.fingerprint)
    parts_.fingerprint->Saw(offset, bytes);
}

bool TextReader::ReadToEnd(std::int64_t from) {
  bufferEnd_ = 0;
  position_ = 0;
  ForgetLineEnds();
  nextLine_ = 0;
  if (!file_ || from < 0 || !file_->SeekTo(from))
    return false;
  fileOffset_ = from;
  bool positioned = true;  // the file's own position is fileOffset_
  for (;;) {
    bufferOffset_ = fileOffset_;
    std::span<const char> bytes = file_->Held(fileOffset_, storage_.size());
    positioned = positioned && bytes.empty();
    if (bytes.empty()) {
      if (!positioned && !file_->SeekTo(fileOffset_))
        return false;
      positioned = true;
      const std::int64_t count = file_->Read(storage_.Span());
      if (count < 0)
        return false;
      if (count == 0)
        return true;
      bytes = storage_.Span().first(static_cast<std::size_t>(count));
    }
    SawBlock(fileOffset_, bytes);
    fileOffset_ += static_cast<std::int64_t>(bytes.size());
  }
}

std::optional<FileFingerprint> CompleteFingerprint(TextReader& reader,
                                                   RunningFingerprint& fingerprint) {
  reader.ShowBlocksTo(fingerprint);
  fingerprint.PrepareToResume();
  if (!reader.ReadToEnd(fingerprint.ResumeAt()))
    return std::nullopt;
  return fingerprint.Finish();
}

}  // namespace dravik
