// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "AlignedBuffer.h"
#include "FileSystem.h"
#include "Fingerprint.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace dravik {

// The bytes a copy writes when every part of the file copies as it stands:
// the header, the ranges in list order and the trailer, gathered from the
// open original in one pass in file order, each read straight into its
// place in the output, the file's fingerprint taken on the way. That one
// read is both the check that the file is still the one described and the
// whole of the copy's reading. It holds the whole output, so it serves
// files up to maximumBytes; larger ones are copied a window at a time.
class RangeGather {
 public:
  struct Piece {
    std::int64_t offset = 0;  // in the file
    std::int64_t length = 0;
  };
  enum class Result { gathered, readFailed, changed };

  static constexpr std::int64_t maximumBytes = std::int64_t{50} * 1024 * 1024;

  // pieces in the order they are written, not overlapping in the file;
  // expected: the fingerprint the file must still have. Bytes between the
  // pieces are read and fingerprinted, and not written.
  // memory: made ready beforehand, used where it is large enough.
  Result Run(File& original, std::span<const Piece> pieces, const FileFingerprint& expected,
             AlignedBuffer memory = AlignedBuffer());
  // The gathered output, after Run answered gathered.
  std::string_view Bytes() const { return {output_.data(), size_}; }
  // Gives the output's memory back once it was written.
  void Release() {
    output_ = AlignedBuffer();
    size_ = 0;
  }

 private:
  struct Plan;
  // The output's memory, and the reads that fill it; nullopt where the
  // pieces are no division of a file of fileSize bytes.
  std::optional<Plan> Lay(std::span<const Piece> pieces, std::int64_t fileSize,
                          AlignedBuffer memory);
  static Result Finished(File& original, const FingerprintBuilder& fingerprint,
                         const FileFingerprint& expected);

  AlignedBuffer output_;
  std::size_t size_ = 0;
};

}  // namespace dravik
