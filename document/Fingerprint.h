#pragma once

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
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
  std::uint64_t pending_ = 0;  // bytes not yet folded into state_, low first
  int pendingCount_ = 0;
  bool lastWasEndOfFileMark_ = false;
  bool innerEndOfFileMark_ = false;
};

}  // namespace dravik
