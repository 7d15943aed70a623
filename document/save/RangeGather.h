// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "AlignedBuffer.h"
#include "FileSystem.h"
#include "load/Fingerprint.h"
#include "load/FormLayout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace dravik {

// The bytes a copy writes when every part of the file copies as it stands:
// the header, the ranges in list order and the trailer, each a piece of the
// file. Either gathered from the open original in one pass in file order,
// each read straight into its place in the output, the file's fingerprint
// taken on the way (Run); or found in the file's bytes held in memory since
// the load, which one pass over the original compares (RunOnHeld). That one
// read is both the check that the file is still the one described and, for
// Run, the whole of the copy's reading. It holds the whole file, so it
// serves files up to maximumBytes; larger ones are copied a window at a
// time.
class RangeGather {
 public:
  struct Piece {
    std::int64_t offset = 0;  // in the file
    std::int64_t length = 0;
  };
  enum class Result { gathered, readFailed, changed };

  static constexpr std::int64_t maximumBytes = gatheredFormBytes;

  // pieces in the order they are written, not overlapping in the file;
  // expected: the fingerprint the file must still have. Bytes between the
  // pieces are read and fingerprinted, and not written.
  Result Run(File& original, std::span<const Piece> pieces, const FileFingerprint& expected);
  // held: the bytes the load read, every one of them; the file must still
  // be exactly those bytes.
  Result RunOnHeld(File& original, std::span<const Piece> pieces, AlignedBuffer held);
  // The output in the order it is written, after a run answered gathered.
  std::span<const std::span<const char>> Output() const { return output_; }
  // The output's memory, once it was written, for the caller to give back.
  AlignedBuffer TakeMemory() {
    output_.clear();
    return std::move(memory_);
  }

 private:
  struct Plan;
  // The output's memory, and the reads that fill it; nullopt where the
  // pieces are no division of a file of fileSize bytes.
  std::optional<Plan> Lay(std::span<const Piece> pieces, std::int64_t fileSize);
  static Result Finished(File& original, const FingerprintBuilder& fingerprint,
                         const FileFingerprint& expected);
  static Result CompareWithHeld(File& original, std::span<const char> held);

  AlignedBuffer memory_;
  std::vector<std::span<const char>> output_;
};

}  // namespace dravik
