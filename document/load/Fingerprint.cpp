// SPDX-License-Identifier: BSD-2-Clause
#include "load/Fingerprint.h"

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
    std::span<const char> afterMark;
    if (lastWasEndOfFileMark_) {
      afterMark = bytes;
    } else if (const void* mark = std::memchr(bytes.data(), endOfFileMark, bytes.size())) {
      lastWasEndOfFileMark_ = true;
      afterMark = bytes.subspan(
          static_cast<std::size_t>(static_cast<const char*>(mark) - bytes.data()) + 1);
    }
    innerEndOfFileMark_ = std::any_of(afterMark.begin(), afterMark.end(),
                                      [](char byte) { return byte != endOfFileMark; });
  }

  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t index = 0;
  if (pendingCount_ > 0) {
    const std::size_t taken = std::min(chunkSize - pendingCount_, bytes.size());
    std::memcpy(pending_ + pendingCount_, data, taken);
    pendingCount_ += taken;
    index = taken;
    if (pendingCount_ < chunkSize)
      return;
    Fold(pending_);
    pendingCount_ = 0;
  }
  for (; index + chunkSize <= bytes.size(); index += chunkSize)
    Fold(data + index);
  std::memcpy(pending_, data + index, bytes.size() - index);
  pendingCount_ = bytes.size() - index;
}

void FingerprintBuilder::Fold(const unsigned char* chunk) {
  for (std::size_t lane = 0; lane < laneCount; ++lane) {
    std::uint64_t word = 0;
    std::memcpy(&word, chunk + 8 * lane, 8);
    lanes_[lane] = Mix(lanes_[lane], word);
  }
}

FileFingerprint FingerprintBuilder::Finish() const {
  std::uint64_t hash = lanes_[0];
  for (std::size_t lane = 1; lane < laneCount; ++lane)
    hash = Mix(hash, lanes_[lane]);
  for (std::size_t index = 0; index < pendingCount_; ++index)
    hash = Mix(hash, pending_[index]);
  hash = Mix(hash, static_cast<std::uint64_t>(size_));
  return FileFingerprint{size_, hash, innerEndOfFileMark_};
}

void RunningFingerprint::Saw(std::int64_t offset, std::span<const char> bytes) {
  if (broken_)
    return;
  if (offset > hashedEnd_) {
    broken_ = true;
    return;
  }
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
  if (end <= hashedEnd_)
    return;
  builder_.Add(bytes.subspan(static_cast<std::size_t>(hashedEnd_ - offset)));
  hashedEnd_ = end;
}

void RunningFingerprint::PrepareToResume() {
  if (!broken_)
    return;
  *this = RunningFingerprint();
}

}  // namespace dravik
