#pragma once

#include "AlignedBuffer.h"
#include "FileSystem.h"
#include "Fingerprint.h"
#include "LineStartIndex.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// A buffered text-mode stream over one File, for reading or for writing.
//
// Reading drops a CR once per character (CR CR LF reads CR LF) and ends the
// one GetLine at a 0x1A; a line is at most 255 characters and keeps its LF.
// Writing turns every LF into CR LF. Positions are raw byte offsets. NUL is
// an ordinary byte everywhere: lines carry their length.
//
// A reading stream also hashes the raw bytes it reads (FinishFingerprint)
// and remembers where some line starts lie, so SeekToLine costs only the
// distance not yet seen, with the result of rereading from the start. A
// writing stream hashes what it writes (WrittenFingerprint).
class TextStream {
 public:
  static constexpr std::size_t maximumLineLength = 255;
  static constexpr std::size_t defaultBlockSize = 64 * 1024;

  enum class Direction { reading, writing };

  // Over a file the stream owns and closes.
  TextStream(std::unique_ptr<File> file, Direction direction,
             std::size_t blockSize = defaultBlockSize);
  // Over a file the caller owns and keeps open, lent for the stream's life;
  // Close closes it all the same.
  TextStream(File& file, Direction direction, std::size_t blockSize = defaultBlockSize);
  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // Null when the file cannot be opened.
  static std::unique_ptr<TextStream> OpenForReading(FileSystem& fileSystem,
                                                    const std::filesystem::path& path);
  static std::unique_ptr<TextStream> OpenForWriting(FileSystem& fileSystem,
                                                    const std::filesystem::path& path);

  // Reads one line (at most 255 characters, its LF kept) into line; false
  // when no line could be read: the end of the file, a 0x1A, or a read error
  // (which drops what was read of the line).
  bool GetLine(std::string& line);

  // Reads one line as GetLine does and gives its text without the LF: a
  // view of the stream's own buffer where the line stands there as it reads
  // (the usual line: no CR but one before its LF), else of a copy. Valid
  // until the next read.
  bool GetLineText(std::string_view& text);

  // Writes text with the write translation; false once a write has failed.
  bool PutText(std::string_view text);

  // Offset of the next byte a read would take.
  std::int64_t Tell() const { return bufferOffset_ + static_cast<std::int64_t>(position_); }
  // The next read starts at offset; clears the end-of-file state.
  void Seek(std::int64_t offset);

  // Positions the stream exactly where reading n - 1 lines from the start,
  // stopping at the first false, would leave it: the next GetLine returns
  // line n (1-based), or false when the file has fewer lines.
  void SeekToLine(std::int32_t n);

  // Positions the stream at offset, known to be the start of line n (a
  // caller that saw it there in these same bytes), reading about
  // expectedBytes first: the same as SeekToLine(n) without looking.
  void JumpToLine(std::int32_t n, std::int64_t offset, std::int64_t expectedBytes);

  // Reading: up to buffer.size() raw bytes from offset on, untranslated,
  // without disturbing the stream's position or its buffer; the count read
  // (short only at the end of the file), or -1 on a read error.
  std::int64_t ReadRawAt(std::int64_t offset, std::span<char> buffer);

  // Reading: hashes the rest of the file, from where the reads so far
  // stopped, and gives the fingerprint of the whole; nullopt on a read
  // error. The read position is undefined afterwards.
  std::optional<FileFingerprint> FinishFingerprint();

  // Writing: writes bytes as they are, without the write translation; false
  // once a write has failed.
  bool PutRaw(std::string_view bytes);

  // Writing: the count of bytes written so far, line ends translated.
  std::int64_t BytesWritten() const {
    return bytesFlushed_ + static_cast<std::int64_t>(bufferEnd_);
  }

  // Writing: the fingerprint of every byte written so far, once they have
  // all reached the file (Sync); nullopt after a failed write.
  std::optional<FileFingerprint> WrittenFingerprint() const;

  // Writing: writes out the buffer and forces the file to the device.
  bool Sync();
  // Writes out what is buffered and closes the file; false when anything
  // written through this stream failed to reach the file.
  bool Close();

  // Reading: keeps the line-start memory within bytes (before the first read).
  void LimitLineStartMemory(std::size_t bytes) { lineStarts_ = LineStartIndex(bytes); }
  const LineStartIndex& LineStarts() const { return lineStarts_; }

 private:
  bool Fill(bool& readError);
  bool ReadTranslatedLine(std::string& line, bool& readError);
  void MoveTo(std::int64_t offset);
  bool FlushBuffer();
  void Fingerprint(std::int64_t offset, std::span<const char> bytes);
  void RememberLineStart();

  std::unique_ptr<File> owned_;
  File* file_;
  Direction direction_;
  AlignedBuffer storage_;
  std::span<char> buffer_;
  std::int64_t bufferOffset_ = 0;  // file offset of buffer_[0]
  std::size_t bufferEnd_ = 0;      // bytes valid in buffer_ (reading) or pending (writing)
  std::size_t position_ = 0;       // next byte in buffer_ (reading)
  std::int64_t fileOffset_ = 0;    // where the File's own position stands
  static constexpr std::size_t jumpReadSize = 4096;
  std::size_t readAhead_ = defaultBlockSize;  // bytes the next Fill reads
  std::int64_t bytesFlushed_ = 0;             // handed to the File (writing)
  bool failed_ = false;                       // a write failed (writing)
  bool blockHasMark_ = true;                  // buffer_ may hold a 0x1A (reading)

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

// SeekToLine as the plain rereading from the start: the reference the
// remembering one is proven against.
void SeekToLineByRereading(TextStream& stream, std::int32_t n);

}  // namespace dravik
