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

// Builds a FileFingerprint from the bytes of a file: fed in order, in
// blocks of any size (Add), or piece by piece in any order, each piece at
// its offset in the file (AddAt), which gives the same size and hash once
// every byte was added once. The hash is a sum over the file's 8-byte words
// of each word times a coefficient of its place, in GF(2^64): a word split
// between two pieces adds up from its halves, so a copy that reads the file
// in another order checks it in the same pass; any one changed word always
// changes the hash.
class FingerprintBuilder {
 public:
  void Add(std::span<const char> bytes);
  // Bytes at offset in the file; the end-of-file mark is seen by Add only.
  void AddAt(std::int64_t offset, std::span<const char> bytes);
  // Adds what other was fed at its offsets (pieces apart from this one's).
  void Include(const FingerprintBuilder& other);
  FileFingerprint Finish() const;

 private:
  std::int64_t size_ = 0;  // bytes added
  std::int64_t next_ = 0;  // where Add goes on
  // The sum, unreduced: the two halves of 128-bit carry-less products.
  std::uint64_t low_ = 0;
  std::uint64_t high_ = 0;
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
