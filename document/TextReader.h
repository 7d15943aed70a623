// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "AlignedBuffer.h"
#include "FileSystem.h"
#include "Fingerprint.h"
#include "LineStartIndex.h"
#include "TextFormat.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dravik {

// A buffered text-mode reader over one File.
//
// Reading drops a CR once per character (CR CR LF reads CR LF) and ends the
// one GetLine at a 0x1A; a line is at most 255 characters and keeps its LF.
// Positions are raw byte offsets. NUL is an ordinary byte: lines carry their
// length.
//
// The reader also hashes the raw bytes it reads (FinishFingerprint) and
// remembers where some line starts lie (LineStartIndex), so SeekToLine
// costs only the distance not yet seen, with the result of rereading from
// the start.
class TextReader {
 public:
  static constexpr std::size_t maximumLineLength = TextFormat::maximumLineLength;

  // Over a file the reader owns and closes.
  explicit TextReader(std::unique_ptr<File> file,
                      std::size_t blockSize = TextFormat::defaultBlockSize);
  // Over a file the caller owns and keeps open, lent for the reader's life.
  explicit TextReader(File& file, std::size_t blockSize = TextFormat::defaultBlockSize);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Null when the file cannot be opened.
  static std::unique_ptr<TextReader> Open(FileSystem& fileSystem,
                                          const std::filesystem::path& path);

  // Reads one line (at most 255 characters, its LF kept) into line; false
  // when no line could be read: the end of the file, a 0x1A, or a read error
  // (which drops what was read of the line).
  bool GetLine(std::string& line);

  // Reads one line as GetLine does and gives its text without the LF: a
  // view of the reader's own buffer where the line stands there as it reads
  // (the usual line: no CR but one before its LF), else of a copy. Valid
  // until the next read.
  bool GetLineText(std::string_view& text);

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

  // Hashes the rest of the file, from where the reads so far stopped, and
  // gives the fingerprint of the whole; nullopt on a read error. The read
  // position is undefined afterwards.
  std::optional<FileFingerprint> FinishFingerprint();

  // Closes the file (a lent one too); further reads fail.
  bool Close();

  // Keeps the line-start memory within bytes (before the first read).
  void LimitLineStartMemory(std::size_t bytes) { lineStarts_ = LineStartIndex(bytes); }
  const LineStartIndex& LineStarts() const { return lineStarts_; }

 private:
  bool Fill(bool& readError);
  bool ReadTranslatedLine(std::string& line, bool& readError);
  void MoveTo(std::int64_t offset);
  void Fingerprint(std::int64_t offset, std::span<const char> bytes);
  void RememberLineStart() {
    if (nextLine_ > 0)
      lineStarts_.Remember(nextLine_, Tell());
  }

  std::unique_ptr<File> owned_;
  File* file_;
  AlignedBuffer storage_;
  std::span<char> buffer_;
  std::int64_t bufferOffset_ = 0;  // file offset of buffer_[0]
  std::size_t bufferEnd_ = 0;      // bytes valid in buffer_
  std::size_t position_ = 0;       // next byte in buffer_
  std::int64_t fileOffset_ = 0;    // where the File's own position stands
  static constexpr std::size_t jumpReadSize = 4096;
  std::size_t readAhead_ = TextFormat::defaultBlockSize;  // bytes the next Fill reads
  bool blockHasMark_ = true;                              // buffer_ may hold a 0x1A

  FingerprintBuilder fingerprint_;
  std::int64_t fingerprintedEnd_ = 0;
  bool fingerprintBroken_ = false;

  // Line memory for SeekToLine: line starts seen reading on from the start,
  // the line the next GetLine returns (0 when not known), and the first line
  // whose read failed. Counted in 64 bits: no file wraps them.
  LineStartIndex lineStarts_;
  std::int64_t nextLine_ = 1;
  std::int64_t failedLine_ = 0;
  std::int64_t offsetAfterFailure_ = 0;
  std::string lineCopy_;  // the text GetLineText gives when no view will do
};

}  // namespace dravik
