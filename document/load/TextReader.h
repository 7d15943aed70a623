// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "AlignedBuffer.h"
#include "FileSystem.h"
#include "load/Fingerprint.h"
#include "load/LineStartIndex.h"
#include "load/TextFormat.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace dravik {

// What a TextReader is given; each must outlive it.
struct TextReaderParts {
  RunningFingerprint* fingerprint = nullptr;  // sees every raw block read
  LineStartIndex* lineStarts = nullptr;       // told where lines start
};

// A buffered text-mode reader over one File: it reads lines, and that is
// its one job.
//
// Reading drops a CR once per character (CR CR LF reads CR LF) and ends the
// one GetLine at a 0x1A; a line is at most 255 characters and keeps its LF.
// Positions are raw byte offsets. NUL is an ordinary byte: lines carry their
// length.
//
// Two parts may be given to it: a fingerprint that sees every raw block it
// reads, and a line-start memory it tells where lines start as it reads, so
// that SeekToLine costs only the distance not yet seen, with the result of
// rereading from the start. Without that memory SeekToLine reads on from
// where the reader stands or from the start.
class TextReader {
 public:
  static constexpr std::size_t maximumLineLength = TextFormat::maximumLineLength;

  using Parts = TextReaderParts;

  // What the bytes of the line read last were, for a copy that would write
  // them back: plain when they hold no CR but one directly before an LF, no
  // LF without one and no 0x1A, so that they copy as they stand.
  enum class LineBytes {
    plainWithLineEnd,  // and they end in CR LF
    plainPiece,        // and they have no line end (a 255-character piece, the file's end)
    other,
  };

  // Over a file the reader owns and closes.
  explicit TextReader(std::unique_ptr<File> file,
                      std::size_t blockSize = TextFormat::defaultBlockSize, Parts parts = {});
  // Over a file the caller owns and keeps open, lent for the reader's life.
  explicit TextReader(File& file, std::size_t blockSize = TextFormat::defaultBlockSize,
                      Parts parts = {});
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Reads one line (at most 255 characters, its LF kept) into line; false
  // when no line could be read: the end of the file, a 0x1A, or a read error
  // (which drops what was read of the line).
  bool GetLine(std::string& line);

  // Reads one line as GetLine does and gives its text without the LF: a
  // view of the reader's own buffer where the line stands there as it reads
  // (the usual line: no CR but one before its LF), else of a copy. Valid
  // until the next read.
  bool GetLineText(std::string_view& text) {
    return TakeIndexedLine(text) || GetLineTextUnindexed(text);
  }

  // Reads on, as GetLineText would line by line, over at most most lines
  // that copy as they stand with their CR LF and hold no watched byte,
  // where they come in a run; how many. lastStart is where the last of
  // them began. Stops before any other line, or where the run is not seen
  // at once (0 is no sign of the file's end: GetLineText tells).
  std::int64_t SkipPlainUnwatchedLines(std::int64_t most, std::int64_t& lastStart);

  // Of the line the last GetLine or GetLineText delivered.
  LineBytes LastLineBytes() const { return lastLineBytes_; }

  // From now on the reader looks out for byte as it finds line ends, so
  // that a caller after a rare byte need not search each line for it.
  void Watch(char byte);
  // False only where the line the last GetLine or GetLineText delivered
  // holds no watched byte; true where none is watched.
  bool LastLineMayHoldWatched() const { return lastLineWatched_; }

  // Offset of the next byte a read would take.
  std::int64_t Tell() const { return bufferOffset_ + static_cast<std::int64_t>(position_); }
  // The next read starts at offset; clears the end-of-file state.
  void Seek(std::int64_t offset);

  // Positions the reader exactly where reading n - 1 lines from the start,
  // stopping at the first false, would leave it: the next GetLine returns
  // line n (1-based), or false when the file has fewer lines.
  void SeekToLine(std::int32_t n);

  // Positions the reader at offset, known to be the start of line n (a
  // caller that saw it there in these same bytes), reading about
  // expectedBytes first: the same as SeekToLine(n) without looking.
  void JumpToLine(std::int32_t n, std::int64_t offset, std::int64_t expectedBytes);

  // Up to buffer.size() raw bytes from offset on, untranslated, without
  // disturbing the reader's position or its buffer; the count read (short
  // only at the end of the file), or -1 on a read error.
  std::int64_t ReadRawAt(std::int64_t offset, std::span<char> buffer);

  // Reads the raw bytes from where the reads so far stopped to the end of
  // the file, for the parts to see (the fingerprint's rest), in the
  // reader's own buffer; false on a read error. The read position is
  // undefined afterwards.
  bool ReadToEnd(std::int64_t from);

  // From now on the blocks read are shown to fingerprint, as to a part
  // given at the start (one that saw the bytes so far elsewhere).
  void ShowBlocksTo(RunningFingerprint& fingerprint) { parts_.fingerprint = &fingerprint; }

  // The reason of the first read of the file that failed; empty where
  // none did.
  std::error_code ReadError() const { return readFailure_; }

  // Closes the file (a lent one too); further reads fail.
  bool Close();

 private:
  // Over file (the one a public constructor was given, or none).
  TextReader(File* file, std::size_t blockSize, Parts parts);
  // The usual line, where the index of the buffer's line ends has it: no
  // CR but one before its LF, no 0x1A, and short enough to be one line.
  bool TakeIndexedLine(std::string_view& text) {
    if (nextEnd_ == endCount_)
      return false;
    const std::size_t end = lineEnds_[nextEnd_];  // an LF
    if (end <= position_ || end >= plainEnd_ || end - position_ > maximumLineLength ||
        buffer_[end - 1] != '\r')
      return false;
    RememberLineStart();
    lastLineBytes_ = LineBytes::plainWithLineEnd;
    lastLineWatched_ = watchedAt_[nextWatched_] < end;
    while (watchedAt_[nextWatched_] < end)
      ++nextWatched_;
    text = std::string_view(buffer_.data() + position_, end - 1 - position_);
    position_ = end + 1;
    ++nextEnd_;
    if (nextLine_ > 0)
      ++nextLine_;
    return true;
  }
  bool GetLineTextUnindexed(std::string_view& text);
  // A line with nothing to translate before its LF or CR LF, found by
  // searching the buffer.
  bool TakeBufferedLine(std::string_view& text);
  bool SyncLineEnds();
  void IndexLineEnds();
  void EndPlainAtMark();
  void ForgetLineEnds() {
    nextEnd_ = endCount_ = indexedEnd_ = plainEnd_ = nextWatched_ = 0;
    watchedAt_[0] = noPosition;
  }
  bool Fill(bool& readError);
  bool ReadTranslatedLine(std::string& line, bool& readError);
  bool TakeByteAfterCarriageReturn(char& byte, bool& readError);
  void MoveTo(std::int64_t offset);
  void RememberLineStart() {
    if (nextLine_ > 0 && parts_.lineStarts)
      parts_.lineStarts->Remember(nextLine_, Tell());
  }
  void SawBlock(std::int64_t offset, std::span<const char> bytes);

  std::unique_ptr<File> owned_;
  File* file_;
  Parts parts_;
  AlignedBuffer storage_;
  // The block read last: in storage_, or where the file holds it (Held).
  std::span<const char> buffer_;
  std::int64_t bufferOffset_ = 0;  // file offset of buffer_[0]
  std::size_t bufferEnd_ = 0;      // bytes valid in buffer_
  std::size_t position_ = 0;       // next byte in buffer_
  std::int64_t fileOffset_ = 0;    // where the File's own position stands
  static constexpr std::size_t jumpReadSize = 4096;
  std::size_t readAhead_ = TextFormat::defaultBlockSize;  // bytes the next Fill reads
  bool blockHasMark_ = true;                              // buffer_ may hold a 0x1A
  LineBytes lastLineBytes_ = LineBytes::other;
  bool lastLineWatched_ = true;

  // For SeekToLine: the line the next GetLine returns (0 when not known),
  // and the first line whose read failed. Counted in 64 bits: no file
  // wraps them.
  std::int64_t nextLine_ = 1;
  std::int64_t failedLine_ = 0;
  std::int64_t offsetAfterFailure_ = 0;
  std::string lineCopy_;  // the text GetLineText gives when no view will do
  std::error_code readFailure_;

  // The index of the line ends in buffer_ ahead of position_: the LFs in
  // [.., indexedEnd_) in order, the next one at nextEnd_; before plainEnd_
  // every CR stands before an LF and no 0x1A stands. It covers a window of
  // the buffer at a time, so a reader that seeks and reads a line indexes
  // little it does not read.
  static constexpr std::size_t indexWindowBytes = 16 * 1024;
  static constexpr std::size_t lineEndCapacity = 1024;
  std::unique_ptr<std::size_t[]> lineEnds_;
  std::size_t nextEnd_ = 0;
  std::size_t endCount_ = 0;
  std::size_t indexedEnd_ = 0;
  std::size_t plainEnd_ = 0;
  // Where the watched byte stands in the window, in order, the next one at
  // nextWatched_; noPosition after the last.
  static constexpr std::size_t noPosition = ~std::size_t{0};
  std::unique_ptr<std::size_t[]> watchedAt_;
  std::size_t nextWatched_ = 0;
  int watched_ = -1;  // the byte watched as unsigned char, -1 for none
};

// Completes fingerprint, the reader's part from now on, by reading what it
// has not seen yet, and gives the fingerprint of the whole file; nullopt
// on a read error. The read position is undefined afterwards.
std::optional<FileFingerprint> CompleteFingerprint(TextReader& reader,
                                                   RunningFingerprint& fingerprint);

}  // namespace dravik
