// SPDX-License-Identifier: BSD-2-Clause
#include "save/ScatteredCopy.h"

#include "AlignedBuffer.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace dravik {
namespace {

using Piece = ScatteredCopy::Piece;
using Answer = ScatteredCopy::Result;

// As many buffers as one vectored read of the system takes (IOV_MAX).
constexpr std::size_t buffersPerRead = 1024;

// One pass of the copy: the original, the fingerprint its reads feed, the
// buffer they fill.
struct Pass {
  File& original;
  FingerprintBuilder fingerprint;
  AlignedBuffer buffer;
  std::vector<std::span<char>> into;  // the buffers of the read being laid
  std::int64_t start = 0;             // where in the file that read starts
  std::int64_t end = 0;               // and where it ends

  // Reads what was laid, adds it to the fingerprint at its offsets.
  std::optional<Answer> Read() {
    if (into.empty())
      return std::nullopt;
    const std::int64_t count = original.ReadScatteredAt(start, into);
    if (count < 0)
      return Answer::readFailed;
    if (count != end - start)
      return Answer::changed;  // shorter than it was
    std::int64_t at = start;
    for (const std::span<char> bytes : into) {
      fingerprint.AddAt(at, bytes);
      at += static_cast<std::int64_t>(bytes.size());
    }
    into.clear();
    return std::nullopt;
  }
  // Lays bytes of the file at offset into target: on the read being laid
  // where they go on from it, else in a read of their own after it.
  std::optional<Answer> Lay(std::int64_t offset, std::span<char> target) {
    if (target.empty())
      return std::nullopt;
    if (!into.empty() && (offset != end || into.size() == buffersPerRead)) {
      if (std::optional<Answer> failed = Read())
        return failed;
    }
    if (into.empty())
      start = offset;
    into.push_back(target);
    end = offset + static_cast<std::int64_t>(target.size());
    return std::nullopt;
  }
};

// The pieces by their place in the file, where some stretch of it is left
// uncovered (empty where none is); nullopt where they overlap or leave the
// file. Pieces of the file's size in all leave none out unless they
// overlap, which the fingerprint shows: bytes added twice cancel out.
std::optional<std::vector<std::uint32_t>> InFileOrder(std::span<const Piece> pieces,
                                                      std::int64_t size) {
  std::int64_t total = 0;
  for (const Piece& piece : pieces) {
    if (piece.offset < 0 || piece.length < 0 || piece.offset > size - piece.length)
      return std::nullopt;
    total += piece.length;
  }
  if (total == size)
    return std::vector<std::uint32_t>();
  std::vector<std::uint32_t> order(pieces.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
    return pieces[left].offset < pieces[right].offset;
  });
  std::int64_t position = 0;
  for (const std::uint32_t index : order) {
    const Piece& piece = pieces[index];
    if (piece.length == 0)
      continue;  // covers nothing, overlaps nothing
    if (piece.offset < position)
      return std::nullopt;
    position = piece.offset + piece.length;
  }
  return order;
}

// The stretches no piece covers: read into the buffer only to be
// fingerprinted.
std::optional<Answer> AddUncovered(Pass& pass, std::span<const Piece> pieces,
                                   const std::vector<std::uint32_t>& order, std::int64_t size) {
  std::int64_t position = 0;
  const auto through = [&](std::int64_t end) -> std::optional<Answer> {
    for (; position < end;) {
      const std::int64_t length =
          std::min(end - position, static_cast<std::int64_t>(pass.buffer.size()));
      if (std::optional<Answer> failed =
              pass.Lay(position, pass.buffer.Span().first(static_cast<std::size_t>(length))))
        return failed;
      if (std::optional<Answer> failed = pass.Read())
        return failed;
      position += length;
    }
    return std::nullopt;
  };
  for (const std::uint32_t index : order) {
    if (std::optional<Answer> failed = through(pieces[index].offset))
      return failed;
    position = std::max(position, pieces[index].offset + pieces[index].length);
  }
  return through(size);
}

// The pieces [first, end) of the write order into the buffer, one after
// the other, read in file order; then written.
std::optional<Answer> CopyWindow(Pass& pass, std::span<const Piece> window, TextWriter& writer) {
  std::vector<std::size_t> places(window.size());
  std::size_t total = 0;
  for (std::size_t index = 0; index < window.size(); ++index) {
    places[index] = total;
    total += static_cast<std::size_t>(window[index].length);
  }
  std::vector<std::uint32_t> order(window.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
    return window[left].offset < window[right].offset;
  });
  for (const std::uint32_t index : order) {
    const std::span<char> target =
        pass.buffer.Span().subspan(places[index], static_cast<std::size_t>(window[index].length));
    if (std::optional<Answer> failed = pass.Lay(window[index].offset, target))
      return failed;
  }
  if (std::optional<Answer> failed = pass.Read())
    return failed;
  if (!writer.PutRaw(std::string_view(pass.buffer.data(), total)))
    return Answer::writeFailed;
  return std::nullopt;
}

// A piece larger than the buffer, a buffer's worth at a time.
std::optional<Answer> CopyLong(Pass& pass, const Piece& piece, TextWriter& writer) {
  for (std::int64_t done = 0; done < piece.length;) {
    const std::int64_t length =
        std::min(piece.length - done, static_cast<std::int64_t>(pass.buffer.size()));
    const Piece part{piece.offset + done, length};
    if (std::optional<Answer> failed = CopyWindow(pass, std::span(&part, 1), writer))
      return failed;
    done += length;
  }
  return std::nullopt;
}

std::optional<Answer> CopyAll(Pass& pass, std::span<const Piece> pieces, TextWriter& writer) {
  const auto capacity = static_cast<std::int64_t>(pass.buffer.size());
  for (std::size_t first = 0; first < pieces.size();) {
    if (pieces[first].length > capacity) {
      if (std::optional<Answer> failed = CopyLong(pass, pieces[first], writer))
        return failed;
      ++first;
      continue;
    }
    std::size_t end = first;
    for (std::int64_t filled = 0; end < pieces.size() && filled + pieces[end].length <= capacity;
         ++end)
      filled += pieces[end].length;
    if (std::optional<Answer> failed = CopyWindow(pass, pieces.subspan(first, end - first), writer))
      return failed;
    first = end;
  }
  return std::nullopt;
}

// Nothing may follow the expected end, and what was read must be the file.
Answer Finished(Pass& pass, const FileFingerprint& expected) {
  char beyond = 0;
  const std::span<char> probe(&beyond, 1);
  const std::int64_t extra = pass.original.ReadScatteredAt(expected.size, std::span(&probe, 1));
  if (extra < 0)
    return Answer::readFailed;
  const FileFingerprint found = pass.fingerprint.Finish();
  if (extra > 0 || found.size != expected.size || found.hash != expected.hash)
    return Answer::changed;
  return Answer::copied;
}

}  // namespace

ScatteredCopy::Result ScatteredCopy::Run(File& original, std::span<const Piece> pieces,
                                         const FileFingerprint& expected, TextWriter& writer,
                                         std::size_t bufferBytes) {
  const std::optional<std::vector<std::uint32_t>> order = InFileOrder(pieces, expected.size);
  if (!order)
    return Answer::changed;
  const auto fileBytes = static_cast<std::size_t>(expected.size);
  Pass pass{original, {}, AlignedBuffer(std::max<std::size_t>(1, std::min(bufferBytes, fileBytes))),
            {},       0,  0};
  pass.into.reserve(buffersPerRead);
  if (!order->empty()) {
    if (std::optional<Answer> failed = AddUncovered(pass, pieces, *order, expected.size))
      return *failed;
  }
  if (std::optional<Answer> failed = CopyAll(pass, pieces, writer))
    return *failed;
  return Finished(pass, expected);
}

}  // namespace dravik
