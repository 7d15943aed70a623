// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"
#include "load/Fingerprint.h"
#include "save/TextWriter.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace dravik {

// The copy of a form whose every part copies as it stands: the pieces of
// the open original (the header, the ranges in the order they are written,
// the trailer) into a writer, for any size through one output buffer of a
// few MiB. The pieces of each buffer's worth are read in file order with
// vectored reads straight into their places in it, then written in one
// call. The check that the file is still the one the pieces describe is
// folded into those same reads: each piece, and each stretch no piece
// covers, goes into the fingerprint at its offset, which must come out as
// expected, and nothing may follow the expected end. A file that changed
// before or during the copy comes back changed, after which the writer's
// bytes are not the form's: its owner throws them away (a save's new file)
// or says so.
class ScatteredCopy {
 public:
  struct Piece {
    std::int64_t offset = 0;  // in the file
    std::int64_t length = 0;
  };
  enum class Result { copied, readFailed, changed, writeFailed };

  static constexpr std::size_t defaultBufferBytes = std::size_t{4} << 20;

  // pieces in the order they are written, not overlapping, within the
  // expected file; bufferBytes: at most this much is held at a time.
  static Result Run(File& original, std::span<const Piece> pieces, const FileFingerprint& expected,
                    TextWriter& writer, std::size_t bufferBytes = defaultBufferBytes);
};

}  // namespace dravik
