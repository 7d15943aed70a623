// SPDX-License-Identifier: BSD-2-Clause
#include "save/RangeGather.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

namespace dravik {
namespace {

// One system call reads at most this much, into at most as many buffers as
// one vectored read takes: small enough that the fingerprint follows the
// reads closely.
constexpr std::size_t batchBytes = std::size_t{1} << 20;
constexpr std::size_t batchBuffers = 1024;

}  // namespace

// The file's bytes in file order, as the buffers they are read into: each
// piece's place in the output, and after the output the bytes between the
// pieces, which are read only to be fingerprinted. Cut into batches of one
// scattered read each.
struct RangeGather::Plan {
  struct Batch {
    std::int64_t start = 0;
    std::size_t firstBuffer = 0;
    std::size_t endBuffer = 0;
    std::size_t bytes = 0;
  };
  std::vector<std::span<char>> buffers;
  std::vector<Batch> batches;

  void Add(std::int64_t offset, std::span<char> buffer) {
    if (buffer.empty())
      return;
    if (batches.empty() || batches.back().endBuffer - batches.back().firstBuffer == batchBuffers ||
        batches.back().bytes + buffer.size() > batchBytes)
      batches.push_back(Batch{offset, buffers.size(), buffers.size(), 0});
    buffers.push_back(buffer);
    batches.back().endBuffer = buffers.size();
    batches.back().bytes += buffer.size();
  }
};

std::optional<RangeGather::Plan> RangeGather::Lay(std::span<const Piece> pieces,
                                                  std::int64_t fileSize) {
  std::vector<std::size_t> places(pieces.size());
  std::size_t total = 0;
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    places[index] = total;
    total += static_cast<std::size_t>(pieces[index].length);
  }
  if (static_cast<std::int64_t>(total) > fileSize)
    return std::nullopt;
  memory_ = AlignedBuffer(static_cast<std::size_t>(fileSize));
  output_.assign(1, std::span<const char>(memory_.data(), total));

  std::vector<std::uint32_t> byOffset(pieces.size());
  std::iota(byOffset.begin(), byOffset.end(), 0u);
  std::stable_sort(byOffset.begin(), byOffset.end(), [&](std::uint32_t left, std::uint32_t right) {
    return pieces[left].offset < pieces[right].offset;
  });
  Plan plan;
  plan.buffers.reserve(pieces.size() + pieces.size() / 4 + 1);
  char* between = memory_.data() + total;
  std::int64_t position = 0;
  const auto skip = [&](std::int64_t end) {
    const auto length = static_cast<std::size_t>(end - position);
    plan.Add(position, std::span<char>(between, length));
    between += length;
  };
  for (const std::uint32_t index : byOffset) {
    const Piece& piece = pieces[index];
    if (piece.offset < position || piece.offset + piece.length > fileSize)
      return std::nullopt;  // not a division of this file
    skip(piece.offset);
    plan.Add(piece.offset, std::span<char>(memory_.data() + places[index],
                                           static_cast<std::size_t>(piece.length)));
    position = piece.offset + piece.length;
  }
  skip(fileSize);
  return plan;
}

// The reads run on a thread of their own, the fingerprint of each batch
// taken here as soon as it has arrived: two cores share the pass. Where no
// thread can be had, the reads run first and the fingerprint after them.
RangeGather::Result RangeGather::Run(File& original, std::span<const Piece> pieces,
                                     const FileFingerprint& expected) {
  const std::optional<Plan> plan = Lay(pieces, expected.size);
  if (!plan)
    return Result::changed;
  // Batches read so far, or failed once a read failed.
  constexpr std::size_t failed = static_cast<std::size_t>(-1);
  std::size_t arrived = 0;
  std::mutex mutex;
  std::condition_variable changed;
  const auto announce = [&](std::size_t count) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      arrived = count;
    }
    changed.notify_one();
  };
  Result result = Result::gathered;
  const auto readAll = [&] {
    for (std::size_t index = 0; index < plan->batches.size(); ++index) {
      const Plan::Batch& batch = plan->batches[index];
      const std::int64_t count = original.ReadScatteredAt(
          batch.start,
          std::span(plan->buffers).subspan(batch.firstBuffer, batch.endBuffer - batch.firstBuffer));
      // A short read: the file is shorter than it was.
      if (count < 0 || static_cast<std::size_t>(count) != batch.bytes) {
        result = count < 0 ? Result::readFailed : Result::changed;
        announce(failed);
        return;
      }
      announce(index + 1);
    }
  };
  std::thread reader;
  try {
    reader = std::thread(readAll);
  } catch (const std::system_error&) {
    readAll();  // no second thread to be had: all the reads first, here
  }
  FingerprintBuilder fingerprint;
  for (std::size_t next = 0; next < plan->batches.size(); ++next) {
    std::size_t seen = 0;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return arrived != next; });
      seen = arrived;
    }
    if (seen == failed)
      break;
    const Plan::Batch& batch = plan->batches[next];
    for (std::size_t index = batch.firstBuffer; index < batch.endBuffer; ++index)
      fingerprint.Add(plan->buffers[index]);
  }
  if (reader.joinable())
    reader.join();
  if (result != Result::gathered)
    return result;
  return Finished(original, fingerprint, expected);
}

RangeGather::Result RangeGather::RunOnHeld(File& original, std::span<const Piece> pieces,
                                           AlignedBuffer held) {
  const auto size = static_cast<std::int64_t>(held.size());
  std::vector<std::span<const char>> output;
  output.reserve(pieces.size());
  for (const Piece& piece : pieces) {
    if (piece.offset < 0 || piece.length < 0 || piece.offset > size - piece.length)
      return Result::changed;  // not a piece of this file
    output.emplace_back(held.data() + piece.offset, static_cast<std::size_t>(piece.length));
  }
  const Result result = CompareWithHeld(original, held.Span());
  if (result == Result::gathered) {
    memory_ = std::move(held);
    output_ = std::move(output);
  }
  return result;
}

// The file read in order, each block compared with the bytes held; then
// nothing may follow them.
RangeGather::Result RangeGather::CompareWithHeld(File& original, std::span<const char> held) {
  const AlignedBuffer block(batchBytes);
  for (std::size_t offset = 0;; offset += batchBytes) {
    // The last read goes a byte past the held bytes, to see the file end there.
    const std::size_t wanted = std::min(batchBytes, held.size() - offset + 1);
    const std::span<char> into = block.Span().first(wanted);
    const std::int64_t count =
        original.ReadScatteredAt(static_cast<std::int64_t>(offset), std::span(&into, 1));
    if (count < 0)
      return Result::readFailed;
    const std::size_t compared = std::min(wanted, held.size() - offset);
    if (static_cast<std::size_t>(count) != compared ||
        std::memcmp(block.data(), held.data() + offset, compared) != 0)
      return Result::changed;
    if (compared < wanted)
      return Result::gathered;
  }
}

// Nothing may follow what the load read, and what was read must be it.
RangeGather::Result RangeGather::Finished(File& original, const FingerprintBuilder& fingerprint,
                                          const FileFingerprint& expected) {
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
