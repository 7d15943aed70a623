// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "AlignedBuffer.h"
#include "FileSystem.h"
#include "load/Fingerprint.h"
#include "load/TextFormat.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace dravik {

// A buffered text-mode writer over one File: every LF is written CR LF.
// It hashes what it writes (WrittenFingerprint) and counts it
// (BytesWritten), so a save knows the written file without reading it back.
class TextWriter {
 public:
  // Over a file the writer owns and closes.
  explicit TextWriter(std::unique_ptr<File> file,
                      std::size_t blockSize = TextFormat::defaultBlockSize);
  // Over a file the caller owns and keeps open, lent for the writer's life;
  // Close closes it all the same.
  explicit TextWriter(File& file, std::size_t blockSize = TextFormat::defaultBlockSize);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // A file opened for writing (truncated or created); null when it cannot be.
  static std::unique_ptr<TextWriter> Open(FileSystem& fileSystem,
                                          const std::filesystem::path& path);

  // Writes text with the write translation; false once a write has failed.
  bool PutText(std::string_view text);
  // Writes a line as a read delivered it (its LF, if any, kept), so that
  // it reads back the same; false once a write has failed.
  bool PutLineAsRead(std::string_view line);
  // Writes bytes as they are, without the write translation; false once a
  // write has failed.
  bool PutRaw(std::string_view bytes);
  // Writes each piece as PutRaw would, the pieces one after the other: a
  // file of the system takes many of them in each call.
  bool PutRawPieces(std::span<const std::span<const char>> pieces);

  // The count of bytes written so far, line ends translated.
  std::int64_t BytesWritten() const { return bytesFlushed_ + static_cast<std::int64_t>(pending_); }
  // The fingerprint of every byte written so far, once they have all
  // reached the file (Sync); nullopt after a failed write.
  std::optional<FileFingerprint> WrittenFingerprint() const;

  // Writes out the buffer and forces the file to the device.
  bool Sync();
  // Writes out what is buffered and closes the file; false when anything
  // written through this writer failed to reach the file.
  bool Close();

 private:
  bool FlushBuffer();
  bool WriteThrough(std::span<const std::span<const char>> pieces);

  std::unique_ptr<File> owned_;
  File* file_;
  AlignedBuffer storage_;
  std::span<char> buffer_;
  std::size_t pending_ = 0;        // bytes in buffer_ not yet handed to the File
  std::int64_t bytesFlushed_ = 0;  // handed to the File
  bool failed_ = false;            // a write failed
  FingerprintBuilder fingerprint_;
};

}  // namespace dravik
