// SPDX-License-Identifier: BSD-2-Clause
#include "save/ScatteredCopy.h"

#include "AlignedBuffer.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace dravik {
namespace {

using Piece = ScatteredCopy::Piece;
using Answer = ScatteredCopy::Result;

// As many buffers as one vectored read of the system takes (IOV_MAX).
constexpr std::size_t buffersPerRead = 1024;

// A stretch no piece covers that directly follows a piece is read with
// that piece, into scratch bytes, where it is at most this long (a blank
// line between two functions): a call of its own would cost as much as
// the piece's.
constexpr std::int64_t sharedGapBytes = 255;  // a byte to each piece
constexpr std::size_t scratchBytes = std::size_t{16} << 10;

// One pass of the copy: the original, the fingerprint, the buffer the
// reads fill.
struct Pass {
  Pass(File& file, AlignedBuffer bytes) : original(file), buffer(std::move(bytes)) {
    into.reserve(buffersPerRead);
  }

  File& original;
  FingerprintBuilder fingerprint;
  AlignedBuffer buffer;
  std::vector<std::span<char>> into;  // the buffers of the read being laid
  std::int64_t start = 0;             // where in the file that read starts
  std::int64_t end = 0;               // and where it ends
  // The length of the stretch read with each piece (by its index), and
  // where those stretches land: fingerprinted by the reads themselves, in
  // a builder of their own, since the writer adds the pieces meanwhile.
  std::vector<std::uint8_t> gapAfter;
  std::vector<char> scratch = std::vector<char>(scratchBytes);
  std::size_t scratchUsed = 0;
  FingerprintBuilder gapFingerprint;

  // Reads what was laid; where asked, adds it to the fingerprint at its
  // offsets (a window's pieces are added by the one who writes them, so
  // that the reads, which set the pace, do only that).
  std::optional<Answer> Read(bool fingerprinted = true) {
    if (into.empty())
      return std::nullopt;
    const std::int64_t count = original.ReadScatteredAt(start, into);
    if (count < 0)
      return Answer::readFailed;
    if (count != end - start)
      return Answer::changed;  // shorter than it was
    std::int64_t at = start;
    for (const std::span<char> bytes : into) {
      if (fingerprinted)
        fingerprint.AddAt(at, bytes);
      else if (InScratch(bytes))
        gapFingerprint.AddAt(at, bytes);
      at += static_cast<std::int64_t>(bytes.size());
    }
    into.clear();
    scratchUsed = 0;
    return std::nullopt;
  }
  // Lays bytes of the file at offset into target: on the read being laid
  // where they go on from it, else in a read of their own after it.
  std::optional<Answer> Lay(std::int64_t offset, std::span<char> target, bool fingerprinted) {
    if (target.empty())
      return std::nullopt;
    if (!into.empty() && (offset != end || into.size() == buffersPerRead)) {
      if (std::optional<Answer> failed = Read(fingerprinted))
        return failed;
    }
    if (into.empty())
      start = offset;
    into.push_back(target);
    end = offset + static_cast<std::int64_t>(target.size());
    return std::nullopt;
  }
  // Whether bytes were laid in the scratch bytes (std::less: the buffers
  // compared are other arrays too).
  bool InScratch(std::span<const char> bytes) const {
    const std::less<const char*> before;
    return !before(bytes.data(), scratch.data()) &&
           before(bytes.data(), scratch.data() + scratch.size());
  }
  // Lays the stretch after the piece at index that is read with it.
  std::optional<Answer> LayGapAfter(std::size_t index) {
    const std::size_t length = gapAfter.empty() ? 0 : gapAfter[index];
    if (length == 0)
      return std::nullopt;
    if (scratchUsed + length > scratch.size() || into.size() == buffersPerRead) {
      if (std::optional<Answer> failed = Read(false))
        return failed;
    }
    const std::span<char> target(scratch.data() + scratchUsed, length);
    scratchUsed += length;
    return Lay(end, target, false);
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

// Which stretches no piece covers are read with the piece before them:
// short ones after a piece that is read whole.
std::vector<std::uint8_t> GapsAfter(std::span<const Piece> pieces,
                                    const std::vector<std::uint32_t>& order, std::int64_t size,
                                    std::int64_t capacity) {
  std::vector<std::uint8_t> gaps(pieces.size());
  const Piece* before = nullptr;
  std::size_t beforeIndex = 0;
  const auto close = [&](std::int64_t next) {
    if (before == nullptr || before->length > capacity)
      return;
    const std::int64_t gap = next - (before->offset + before->length);
    if (gap <= sharedGapBytes)
      gaps[beforeIndex] = static_cast<std::uint8_t>(gap);
  };
  for (const std::uint32_t index : order) {
    if (pieces[index].length == 0)
      continue;
    close(pieces[index].offset);
    before = &pieces[index];
    beforeIndex = index;
  }
  close(size);
  return gaps;
}

// The stretches no piece covers and none is read with: read into the
// buffer only to be fingerprinted.
std::optional<Answer> AddUncovered(Pass& pass, std::span<const Piece> pieces,
                                   const std::vector<std::uint32_t>& order, std::int64_t size) {
  std::int64_t position = 0;
  const auto through = [&](std::int64_t end) -> std::optional<Answer> {
    for (; position < end;) {
      const std::int64_t length =
          std::min(end - position, static_cast<std::int64_t>(pass.buffer.size()));
      if (std::optional<Answer> failed =
              pass.Lay(position, pass.buffer.Span().first(static_cast<std::size_t>(length)), true))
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
    position =
        std::max(position, pieces[index].offset + pieces[index].length + pass.gapAfter[index]);
  }
  return through(size);
}

// One buffer's worth of the written order: the pieces [first, end), or
// where one piece is larger than a buffer, length bytes of it from skip.
struct Window {
  std::size_t first = 0;
  std::size_t end = 0;
  std::int64_t skip = 0;
  std::int64_t length = -1;  // -1: the pieces whole
};

std::vector<Window> Windows(std::span<const Piece> pieces, std::int64_t capacity) {
  std::vector<Window> windows;
  for (std::size_t first = 0; first < pieces.size();) {
    if (pieces[first].length > capacity) {
      for (std::int64_t done = 0; done < pieces[first].length; done += capacity)
        windows.push_back(
            {first, first + 1, done, std::min(capacity, pieces[first].length - done)});
      ++first;
      continue;
    }
    std::size_t end = first;
    for (std::int64_t filled = 0; end < pieces.size() && filled + pieces[end].length <= capacity;
         ++end)
      filled += pieces[end].length;
    windows.push_back({first, end});
    first = end;
  }
  return windows;
}

// The window's pieces into buffer, one after the other, read in file
// order: the count of bytes it then holds, or why it holds none.
struct Filled {
  std::size_t bytes = 0;
  std::optional<Answer> failed;
};

// The pieces of the window: its own, or the part of one it is.
std::span<const Piece> Taken(std::span<const Piece> pieces, const Window& window, Piece& part) {
  if (window.length < 0)
    return pieces.subspan(window.first, window.end - window.first);
  part = {pieces[window.first].offset + window.skip, window.length};
  return std::span(&part, 1);
}

// The window's pieces, one after the other in buffer, into the
// fingerprint at their offsets.
void AddToFingerprint(Pass& pass, std::span<const Piece> pieces, const Window& window,
                      const char* buffer) {
  Piece part;
  for (const Piece& piece : Taken(pieces, window, part)) {
    pass.fingerprint.AddAt(piece.offset, std::span(buffer, static_cast<std::size_t>(piece.length)));
    buffer += piece.length;
  }
}

Filled Fill(Pass& pass, std::span<const Piece> pieces, const Window& window,
            std::span<char> buffer) {
  Piece part;
  const std::span<const Piece> taken = Taken(pieces, window, part);
  std::vector<std::size_t> places(taken.size());
  std::size_t total = 0;
  for (std::size_t index = 0; index < taken.size(); ++index) {
    places[index] = total;
    total += static_cast<std::size_t>(taken[index].length);
  }
  std::vector<std::uint32_t> order(taken.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
    return taken[left].offset < taken[right].offset;
  });
  for (const std::uint32_t index : order) {
    const std::span<char> target =
        buffer.subspan(places[index], static_cast<std::size_t>(taken[index].length));
    if (std::optional<Answer> failed = pass.Lay(taken[index].offset, target, false))
      return {0, failed};
    if (window.length < 0) {
      if (std::optional<Answer> failed = pass.LayGapAfter(window.first + index))
        return {0, failed};
    }
  }
  if (std::optional<Answer> failed = pass.Read(false))
    return {0, failed};
  return {total, std::nullopt};
}

// Two buffers: while one is written, the next window is read into the
// other on a thread of its own, so that the reads of the one and the
// writes of the other share two cores. Where no thread can be had, each
// window is read and then written here.
class Pipeline {
 public:
  Pipeline(Pass& pass, std::span<const Piece> pieces, TextWriter& writer)
      : pass_(pass), pieces_(pieces), writer_(writer) {}

  std::optional<Answer> Run(const std::vector<Window>& windows) {
    buffers_[0] = std::move(pass_.buffer);
    if (windows.size() > 1)
      buffers_[1] = AlignedBuffer(buffers_[0].size());
    std::thread reader;
    try {
      if (windows.size() > 1)
        reader = std::thread([&] { ReadAll(windows); });
    } catch (const std::system_error&) {
      // No second thread to be had: read and write here, in turn.
    }
    const std::optional<Answer> answer = reader.joinable() ? WriteAll(windows) : InTurn(windows);
    if (reader.joinable())
      reader.join();
    return failure_ ? failure_ : answer;
  }

 private:
  std::optional<Answer> InTurn(const std::vector<Window>& windows) {
    for (const Window& window : windows) {
      const Filled filled = Fill(pass_, pieces_, window, buffers_[0].Span());
      if (filled.failed)
        return filled.failed;
      AddToFingerprint(pass_, pieces_, window, buffers_[0].data());
      if (!writer_.PutRaw(std::string_view(buffers_[0].data(), filled.bytes)))
        return Answer::writeFailed;
    }
    return std::nullopt;
  }

  void ReadAll(const std::vector<Window>& windows) {
    for (std::size_t index = 0; index < windows.size(); ++index) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || index < written_ + 2; });
        if (stopped_)
          return;
      }
      const Filled filled = Fill(pass_, pieces_, windows[index], buffers_[index % 2].Span());
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        bytes_[index % 2] = filled.bytes;
        failure_ = filled.failed;
        stopped_ = filled.failed.has_value();
        filled_ = filled.failed ? filled_ : index + 1;
      }
      changed_.notify_all();
      if (filled.failed)
        return;
    }
  }

  std::optional<Answer> WriteAll(const std::vector<Window>& windows) {
    for (std::size_t index = 0; index < windows.size(); ++index) {
      std::size_t bytes = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || index < filled_; });
        if (index >= filled_)
          return std::nullopt;  // the reader failed, and says why
        bytes = bytes_[index % 2];
      }
      AddToFingerprint(pass_, pieces_, windows[index], buffers_[index % 2].data());
      const bool written = writer_.PutRaw(std::string_view(buffers_[index % 2].data(), bytes));
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        written_ = index + 1;
        stopped_ = stopped_ || !written;
      }
      changed_.notify_all();
      if (!written)
        return Answer::writeFailed;
    }
    return std::nullopt;
  }

  Pass& pass_;
  std::span<const Piece> pieces_;
  TextWriter& writer_;
  AlignedBuffer buffers_[2];
  std::size_t bytes_[2] = {0, 0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;   // windows read, by the reader
  std::size_t written_ = 0;  // windows written, here
  bool stopped_ = false;
  std::optional<Answer> failure_;  // the reader's
};

// Nothing may follow the expected end, and what was read must be the file.
Answer Finished(Pass& pass, const FileFingerprint& expected) {
  char beyond = 0;
  const std::span<char> probe(&beyond, 1);
  const std::int64_t extra = pass.original.ReadScatteredAt(expected.size, std::span(&probe, 1));
  if (extra < 0)
    return Answer::readFailed;
  pass.fingerprint.Include(pass.gapFingerprint);
  const FileFingerprint found = pass.fingerprint.Finish();
  if (extra > 0 || found.size != expected.size || found.hash != expected.hash)
    return Answer::changed;
  return Answer::copied;
}

// The pieces checked against the file and the stretches none covers read,
// before the copy: the pieces' order by place (4 MB at a million) is gone
// before the second buffer comes.
std::optional<Answer> ReadUncovered(Pass& pass, std::span<const Piece> pieces, std::int64_t size) {
  const std::optional<std::vector<std::uint32_t>> order = InFileOrder(pieces, size);
  if (!order)
    return Answer::changed;
  if (order->empty())
    return std::nullopt;
  pass.gapAfter = GapsAfter(pieces, *order, size, static_cast<std::int64_t>(pass.buffer.size()));
  return AddUncovered(pass, pieces, *order, size);
}

}  // namespace

ScatteredCopy::Result ScatteredCopy::Run(File& original, std::span<const Piece> pieces,
                                         const FileFingerprint& expected, TextWriter& writer,
                                         std::size_t bufferBytes) {
  const auto fileBytes = static_cast<std::size_t>(std::max<std::int64_t>(expected.size, 0));
  Pass pass{original, AlignedBuffer(std::max<std::size_t>(1, std::min(bufferBytes, fileBytes)))};
  if (std::optional<Answer> failed = ReadUncovered(pass, pieces, expected.size))
    return *failed;
  const std::vector<Window> windows =
      Windows(pieces, static_cast<std::int64_t>(pass.buffer.size()));
  Pipeline pipeline(pass, pieces, writer);
  if (std::optional<Answer> failed = pipeline.Run(windows))
    return *failed;
  return Finished(pass, expected);
}

}  // namespace dravik
