// SPDX-License-Identifier: BSD-2-Clause
#include "RangeGather.h"

#include <algorithm>
#include <numeric>

namespace dravik {
namespace {

// One system call reads at most this much, into at most as many buffers as
// one vectored read takes; the bytes between pieces land in a scratch
// buffer of this size, fingerprinted before it is used again.
constexpr std::size_t batchBytes = 8 * 1024 * 1024;
constexpr std::size_t batchBuffers = 1024;
constexpr std::size_t scratchBytes = 256 * 1024;

}  // namespace

// Contiguous bytes of the file, from start on, read in one scattered read
// and fingerprinted in file order once read.
class RangeGather::Batch {
 public:
  Batch(File& file, FingerprintBuilder& fingerprint)
      : file_(file), fingerprint_(fingerprint), scratch_(new char[scratchBytes]) {}

  Result Add(std::int64_t offset, std::span<char> place) {
    if (buffers_.size() == batchBuffers || bytes_ + place.size() > batchBytes) {
      if (const Result result = Flush(); result != Result::gathered)
        return result;
    }
    if (buffers_.empty())
      start_ = offset;
    buffers_.push_back(place);
    bytes_ += place.size();
    return Result::gathered;
  }

  // Bytes that are read only to be fingerprinted.
  Result Skip(std::int64_t offset, std::int64_t length) {
    while (length > 0) {
      if (scratchUsed_ == scratchBytes) {
        if (const Result result = Flush(); result != Result::gathered)
          return result;
      }
      const std::size_t taken =
          std::min(static_cast<std::size_t>(length), scratchBytes - scratchUsed_);
      const Result result = Add(offset, std::span<char>(scratch_.get() + scratchUsed_, taken));
      if (result != Result::gathered)
        return result;
      scratchUsed_ += taken;
      offset += static_cast<std::int64_t>(taken);
      length -= static_cast<std::int64_t>(taken);
    }
    return Result::gathered;
  }

  // A short read means the file is shorter than it was.
  Result Flush() {
    if (buffers_.empty())
      return Result::gathered;
    const std::int64_t count = file_.ReadScatteredAt(start_, buffers_);
    if (count < 0)
      return Result::readFailed;
    if (static_cast<std::size_t>(count) != bytes_)
      return Result::changed;
    for (const std::span<char> buffer : buffers_)
      fingerprint_.Add(buffer);
    buffers_.clear();
    bytes_ = 0;
    scratchUsed_ = 0;
    return Result::gathered;
  }

 private:
  File& file_;
  FingerprintBuilder& fingerprint_;
  std::unique_ptr<char[]> scratch_;
  std::size_t scratchUsed_ = 0;
  std::vector<std::span<char>> buffers_;
  std::size_t bytes_ = 0;
  std::int64_t start_ = 0;
};

RangeGather::Result RangeGather::Run(File& original, std::span<const Piece> pieces,
                                     const FileFingerprint& expected) {
  std::vector<std::size_t> places(pieces.size());
  std::size_t total = 0;
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    places[index] = total;
    total += static_cast<std::size_t>(pieces[index].length);
  }
  output_ = AlignedBuffer(total);
  size_ = total;

  std::vector<std::uint32_t> byOffset(pieces.size());
  std::iota(byOffset.begin(), byOffset.end(), 0u);
  std::stable_sort(byOffset.begin(), byOffset.end(), [&](std::uint32_t left, std::uint32_t right) {
    return pieces[left].offset < pieces[right].offset;
  });
  FingerprintBuilder fingerprint;
  Batch batch(original, fingerprint);
  std::int64_t position = 0;
  for (const std::uint32_t index : byOffset) {
    const Piece& piece = pieces[index];
    if (piece.offset < position)
      return Result::changed;  // not a division of one file
    Result result = batch.Skip(position, piece.offset - position);
    if (result == Result::gathered) {
      result = batch.Add(piece.offset, std::span<char>(output_.data() + places[index],
                                                       static_cast<std::size_t>(piece.length)));
    }
    if (result != Result::gathered)
      return result;
    position = piece.offset + piece.length;
  }
  if (const Result result = batch.Skip(position, expected.size - position);
      result != Result::gathered)
    return result;
  if (const Result result = batch.Flush(); result != Result::gathered)
    return result;
  // Nothing may follow what the load read.
  char beyond = 0;
  const std::span<char> probe(&beyond, 1);
  const std::int64_t extra = original.ReadScatteredAt(expected.size, std::span(&probe, 1));
  if (extra < 0)
    return Result::readFailed;
  if (extra > 0 || fingerprint.Finish() != expected)
    return Result::changed;
  return Result::gathered;
}

}  // namespace dravik
