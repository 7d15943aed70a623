/*
 * Hashes a stream of bytes eight at a time, low byte first, while counting them and watching for
 * an end-of-file mark followed by some other byte. Add carries up to seven leftover bytes from
 * call to call, so the result depends on the bytes and their order, not on how they were cut into
 * blocks. Finish folds in the leftover and the size without changing the builder.
 */
#include "Fingerprint.h"

#include <algorithm>
#include <cstring>

namespace dravik {
namespace {

constexpr char endOfFileMark = 0x1A;
constexpr std::uint64_t multiplier = 0x9FB21C651E98DF25ull;

std::uint64_t Mix(std::uint64_t state, std::uint64_t word) {
  state = (state ^ word) * multiplier;
  return state ^ (state >> 29);
}

}  // namespace

void FingerprintBuilder::Add(std::span<const char> bytes) {
  size_ += static_cast<std::int64_t>(bytes.size());

  // Only a trailing run of end-of-file marks is harmless: any other byte
  // after the first mark makes it an inner one.
  if (!innerEndOfFileMark_) {
    // Stays empty until a mark is seen, and any_of is false for it. For the blocks "a 0x1A",
    // "0x1A" and "b" the flag turns true at the third.
    std::span<const char> afterMark;
    if (lastWasEndOfFileMark_) {
      afterMark = bytes;
    } else if (const void* mark = std::memchr(bytes.data(), endOfFileMark, bytes.size())) {
      lastWasEndOfFileMark_ = true;
      afterMark = bytes.subspan(static_cast<const char*>(mark) - bytes.data() + 1);
    }
    innerEndOfFileMark_ = std::any_of(afterMark.begin(), afterMark.end(),
                                      [](char byte) { return byte != endOfFileMark; });
  }

  std::size_t index = 0;
  while (pendingCount_ > 0 && pendingCount_ < 8 && index < bytes.size()) {
    pending_ |= std::uint64_t{static_cast<unsigned char>(bytes[index++])} << (8 * pendingCount_);
    ++pendingCount_;
  }
  if (pendingCount_ == 8) {
    state_ = Mix(state_, pending_);
    pending_ = 0;
    pendingCount_ = 0;
  }
  for (; index + 8 <= bytes.size(); index += 8) {
    std::uint64_t word = 0;
    for (int byte = 0; byte < 8; ++byte) {
      word |= std::uint64_t{static_cast<unsigned char>(bytes[index + byte])} << (8 * byte);
    }
    state_ = Mix(state_, word);
  }
  for (; index < bytes.size(); ++index) {
    pending_ |= std::uint64_t{static_cast<unsigned char>(bytes[index])} << (8 * pendingCount_);
    ++pendingCount_;
  }
}

FileFingerprint FingerprintBuilder::Finish() const {
  // At most seven bytes are pending here, so the top byte is free for their count: a single zero
  // byte gives 1 << 56, no bytes give 0.
  std::uint64_t hash = Mix(state_, pending_ ^ (std::uint64_t(pendingCount_) << 56));
  hash = Mix(hash, static_cast<std::uint64_t>(size_));
  return FileFingerprint{size_, hash, innerEndOfFileMark_};
}

}  // namespace dravik
