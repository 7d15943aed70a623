// SPDX-License-Identifier: BSD-2-Clause
#include "TextReader.h"

#include "ByteScan.h"

#include <algorithm>
#include <cstring>

namespace dravik {
namespace {

// Turns raw blocks of a file into text-mode lines of limited length. GetLineText hands out a view
// of the buffer for a plain line and otherwise falls back on GetLine, which translates byte by
// byte and calls Fill when the block is used up. The read position is bufferOffset_ plus
// position_; fileOffset_ follows the File's own position separately, so raw reads can move that
// without losing the reader's place. nextLine_ numbers the line to come, 0 when unknown, and
// SeekToLine relies on it to choose between reading on and jumping.
constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char endOfFileMark = 0x1A;

}  // namespace

// The members are initialised in the order they are declared, so owned_ already holds the file
// when file_ takes its pointer, and storage_ exists before buffer_ views it.
TextReader::TextReader(std::unique_ptr<File> file, std::size_t blockSize, Parts parts)
    : owned_(std::move(file)),
      file_(owned_.get()),
      parts_(parts),
      storage_(std::max<std::size_t>(blockSize, 2)),
      buffer_(storage_.Span()) {}

TextReader::TextReader(File& file, std::size_t blockSize, Parts parts)
    : file_(&file),
      parts_(parts),
      storage_(std::max<std::size_t>(blockSize, 2)),
      buffer_(storage_.Span()) {}

// Closes only an owned file that is still open; a lent one stays open for its owner.
TextReader::~TextReader() {
  if (owned_ && file_)
    Close();
}

std::unique_ptr<TextReader> TextReader::Open(FileSystem& fileSystem,
                                             const std::filesystem::path& path, Parts parts) {
  Result<std::unique_ptr<File>> file = fileSystem.OpenForReading(path);
  if (!file)
    return nullptr;
  return std::make_unique<TextReader>(std::move(*file), TextFormat::defaultBlockSize, parts);
}

bool TextReader::Close() {
  if (!file_)
    return false;
  const bool closed = file_->Close();
  file_ = nullptr;
  owned_.reset();
  return closed;
}

// Replaces the used-up block with the one after it. False means the end of the file or an error,
// and only readError tells them apart. Unread bytes still in the buffer would be lost, so callers
// first check that position_ has reached bufferEnd_.
bool TextReader::Fill(bool& readError) {
  if (!file_) {
    readError = true;
    return false;
  }
  const std::int64_t offset = bufferOffset_ + static_cast<std::int64_t>(bufferEnd_);
  // ReadRawAt and jumps leave the File standing elsewhere; sequential reading needs no seek.
  if (fileOffset_ != offset) {
    if (!file_->SeekTo(offset)) {
      readError = true;
      return false;
    }
    fileOffset_ = offset;
  }
  bufferOffset_ = offset;
  bufferEnd_ = 0;
  position_ = 0;
  // After a jump the reads grow from 4096 to 8192 to 16384 bytes and so on, up to the buffer's
  // size.
  const std::size_t want = std::min(readAhead_, buffer_.size());
  readAhead_ = std::min(readAhead_ * 2, buffer_.size());
  const std::int64_t count = file_->Read(std::span<char>(buffer_.data(), want));
  if (count < 0) {
    readError = true;
    return false;
  }
  if (count == 0)
    return false;
  bufferEnd_ = static_cast<std::size_t>(count);
  fileOffset_ += count;
  SawBlock(offset, bufferEnd_);
  blockHasMark_ = std::memchr(buffer_.data(), endOfFileMark, bufferEnd_) != nullptr;
  return true;
}

bool TextReader::GetLine(std::string& line) {
  line.clear();
  // Must come before the read, while Tell() still gives the line's first byte.
  RememberLineStart();
  lastLineBytes_ = LineBytes::plainPiece;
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
  // Only the first failure is kept. In a file of 10 lines the 11th read fails, so failedLine_ is
  // 11, and SeekToLine uses the stored offset for any later line.
  if (nextLine_ > 0 && failedLine_ == 0) {
    failedLine_ = nextLine_;
    offsetAfterFailure_ = Tell();
  }
  nextLine_ = 0;
  return false;
}

bool TextReader::GetLineText(std::string_view& text) {
  if (position_ < bufferEnd_) {
    // A line that ends in LF or CR LF within the buffer, with nothing to
    // translate before it, is its own bytes.
    const char* begin = buffer_.data() + position_;
    const std::size_t available = bufferEnd_ - position_;
    const char* next =
        FindLineEndOrMark(begin, begin + std::min(available, maximumLineLength), blockHasMark_);
    // If no line end turns up, next stands at the search limit, which may be the end of the valid
    // bytes; hence the checks against available before next is read. A CR that is the block's last
    // byte also goes to GetLine, since its LF is not loaded yet.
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
      text = std::string_view(begin, length);
      position_ += length + lineEnd;
      if (nextLine_ > 0)
        ++nextLine_;
      return true;
    }
  }
  // Nothing has been consumed or counted so far, so GetLine starts at the same byte.
  if (!GetLine(lineCopy_))
    return false;
  text = lineCopy_;
  if (text.ends_with(lineFeed))
    text.remove_suffix(1);
  return true;
}

bool TextReader::ReadTranslatedLine(std::string& line, bool& readError) {
  for (;;) {
    // A last line without an LF is still delivered. After a read error the result may be true as
    // well, but GetLine then discards the line.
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
    // The rest of an overlong line becomes the next line: 300 characters and an LF give 255, then
    // 45 with the LF.
    if (line.size() == maximumLineLength)
      return true;
    // The line still has room, so the block has run out: go round and refill.
    if (next == limit)
      continue;

    // Copied out because the Fill for the byte after a CR may overwrite the buffer.
    char byte = *next;
    ++position_;
    if (!TakeByteAfterCarriageReturn(byte, readError))
      return !line.empty();
    // The mark is consumed but not stored. It ends the line even when it followed a dropped CR,
    // and a mark with nothing before it gives false.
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
  // The CR was the block's last byte, so its follower comes from the next block. At the end of the
  // file the CR is simply dropped.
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
  // Only offset 0 has a known line number. Elsewhere counting stops, so no line starts are
  // remembered under a wrong number.
  nextLine_ = offset == 0 ? 1 : 0;
}

void TextReader::MoveTo(std::int64_t offset) {
  if (offset < 0)
    return;
  // The end of the block counts as inside: the next read then fills from there, with no jump.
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
  // Still zero only if nothing is buffered at the target. The lower bound of 1 keeps Fill from
  // asking for 0 bytes, which would look like the end of the file.
  if (bufferEnd_ == 0) {
    readAhead_ = static_cast<std::size_t>(
        std::clamp<std::int64_t>(expectedBytes, 1, static_cast<std::int64_t>(buffer_.size())));
  }
  nextLine_ = n;
}

std::int64_t TextReader::ReadRawAt(std::int64_t offset, std::span<char> buffer) {
  if (!file_ || offset < 0 || !file_->SeekTo(offset))
    return -1;
  // Kept up to date so that the next Fill notices the move and seeks back.
  fileOffset_ = offset;
  std::size_t filled = 0;
  // One Read may return less than asked, so only a count of 0 is taken as the end.
  while (filled < buffer.size()) {
    const std::int64_t count = file_->Read(buffer.subspan(filled));
    if (count < 0)
      return -1;
    if (count == 0)
      break;
    filled += static_cast<std::size_t>(count);
    fileOffset_ += count;
  }
  return static_cast<std::int64_t>(filled);
}

void TextReader::SawBlock(std::int64_t offset, std::size_t count) {
  if (parts_.fingerprint)
    parts_.fingerprint->Saw(offset, std::span<const char>(buffer_.data(), count));
}

// Uses buffer_ as scratch space, so the buffered block and the line number are given up first.
// bufferEnd_ stays 0, which keeps later reads from taking these bytes for a loaded block.
bool TextReader::ReadToEnd(std::int64_t from) {
  bufferEnd_ = 0;
  position_ = 0;
  nextLine_ = 0;
  if (!file_ || from < 0 || !file_->SeekTo(from))
    return false;
  fileOffset_ = from;
  for (;;) {
    bufferOffset_ = fileOffset_;
    const std::int64_t count = file_->Read(buffer_);
    if (count < 0)
      return false;
    if (count == 0)
      return true;
    SawBlock(fileOffset_, static_cast<std::size_t>(count));
    fileOffset_ += count;
  }
}

// fingerprint must be the one in the reader's Parts, since ReadToEnd passes its bytes to that one
// alone. The reader loses its place and must be positioned again before more lines are read.
std::optional<FileFingerprint> CompleteFingerprint(TextReader& reader,
                                                   RunningFingerprint& fingerprint) {
  fingerprint.PrepareToResume();
  if (!reader.ReadToEnd(fingerprint.ResumeAt()))
    return std::nullopt;
  return fingerprint.Finish();
}

}  // namespace dravik
