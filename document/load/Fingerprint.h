// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dravik {

// What a save needs to know of the bytes a load read: their count, a hash to
// see that they are still the same, and whether an end-of-file mark (0x1A)
// stands before other bytes, which makes line numbers unreliable for copying.
struct FileFingerprint {
  std::int64_t size = 0;
  std::uint64_t hash = 0;
  bool innerEndOfFileMark = false;

  friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};

// Builds a FileFingerprint from the bytes of a file, fed in order in blocks
// of any size.
class FingerprintBuilder {
 public:
  void Add(std::span<const char> bytes);
  FileFingerprint Finish() const;

 private:
  std::int64_t size_ = 0;
  // Eight independent lanes of 8 bytes each, so the multiplies overlap.
  static constexpr std::size_t laneCount = 8;
  static constexpr std::size_t chunkSize = 8 * laneCount;
  std::uint64_t lanes_[laneCount] = {
      0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull,
      0x85EBCA77C2B2AE63ull, 0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull, 0x94D049BB133111EBull};
  unsigned char pending_[chunkSize] = {};  // bytes not yet folded into the lanes
  std::size_t pendingCount_ = 0;
  void Fold(const unsigned char* chunk);
  bool lastWasEndOfFileMark_ = false;
  bool innerEndOfFileMark_ = false;
};

// The fingerprint of a file from its first byte, fed the blocks a reader
// reads at their offsets: a block that goes on from what was hashed adds its
// new bytes (an overlap is not hashed twice); one that leaves a gap breaks
// the run, and the hash starts again from the first byte when it is
// completed (TextReader's CompleteFingerprint reads what is missing).
class RunningFingerprint {
 public:
  void Saw(std::int64_t offset, std::span<const char> bytes);
  // Where reading on completes the hash: the end of what was hashed in
  // order, or 0 once the run was broken.
  std::int64_t ResumeAt() const { return broken_ ? 0 : hashedEnd_; }
  // Forgets what was hashed when the run was broken, so that feeding it
  // from ResumeAt() on completes it.
  void PrepareToResume();
  FileFingerprint Finish() const { return builder_.Finish(); }

 private:
  FingerprintBuilder builder_;
  std::int64_t hashedEnd_ = 0;
  bool broken_ = false;
};

}  // namespace dravik
