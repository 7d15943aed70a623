// SPDX-License-Identifier: BSD-2-Clause
#include "merge/FormParts.h"

#include "load/Load.h"
#include "load/TextReader.h"

#include <algorithm>

namespace dravik::merge {
namespace {

// Bytes in memory as a file the load reads: pieces one after another.
// Where there is one piece it lends the reader its bytes where they stand.
class PiecesFile final : public File {
 public:
  // Only the span is kept, so the array of pieces and the bytes under it must outlive this object.
  // The total is summed here once, as SeekTo and Held check their offsets against it.
  explicit PiecesFile(std::span<const std::string_view> pieces) : pieces_(pieces) {
    for (const std::string_view piece : pieces)
      size_ += static_cast<std::int64_t>(piece.size());
  }

  // Fills the buffer across piece borders, so a count below the buffer's size means the end of the
  // last piece, and 0 that nothing was left. With pieces "ab" and "cde" and a buffer of 4, it
  // takes 2 and then 2, and the next call starts at "e".
  std::int64_t Read(std::span<char> buffer) override {
    std::size_t count = 0;
    while (count < buffer.size() && piece_ < pieces_.size()) {
      const std::string_view piece = pieces_[piece_];
      const std::size_t taken = std::min(buffer.size() - count, piece.size() - inPiece_);
      std::copy_n(piece.data() + inPiece_, taken, buffer.data() + count);
      count += taken;
      inPiece_ += taken;
      offset_ += static_cast<std::int64_t>(taken);
      // An empty piece takes 0 bytes and is stepped over here; without this the loop would never
      // end on one.
      if (inPiece_ == piece.size()) {
        ++piece_;
        inPiece_ = 0;
      }
    }
    return static_cast<std::int64_t>(count);
  }
  bool Write(std::span<const char> /*data*/) override { return false; }
  bool SeekTo(std::int64_t offset) override {
    if (offset < 0 || offset > size_)
      return false;
    piece_ = 0;
    inPiece_ = 0;
    offset_ = 0;
    std::int64_t left = offset;
    // With >=, an offset on a border lands at the start of the next piece. For sizes 2 and 3,
    // offset 2 gives piece 1 at 0, and offset 5 runs past the last piece, where Read returns 0.
    while (piece_ < pieces_.size() && left >= static_cast<std::int64_t>(pieces_[piece_].size())) {
      left -= static_cast<std::int64_t>(pieces_[piece_].size());
      ++piece_;
    }
    inPiece_ = static_cast<std::size_t>(left);
    offset_ = offset;
    return true;
  }
  std::span<const char> Held(std::int64_t offset, std::size_t most) override {
    // Several pieces need not be adjacent in memory, so no single span could cover a border
    // between them.
    if (pieces_.size() != 1 || offset < 0 || offset >= size_)
      return {};
    const auto at = static_cast<std::size_t>(offset);
    return std::span<const char>(pieces_[0].data() + at, std::min(most, pieces_[0].size() - at));
  }
  bool Sync() override { return true; }
  bool Close() override { return true; }

  std::int64_t Size() const { return size_; }

 private:
  std::span<const std::string_view> pieces_;
  std::int64_t size_ = 0;
  std::size_t piece_ = 0;
  std::size_t inPiece_ = 0;
  std::int64_t offset_ = 0;
};

// A file system whose every file is the pieces: what the load opens.
class PiecesFileSystem final : public ForwardingFileSystem {
 public:
  explicit PiecesFileSystem(std::span<const std::string_view> pieces)
      : ForwardingFileSystem(RealFileSystem::Instance()), pieces_(pieces) {}

  Result<std::unique_ptr<File>> OpenForReading(const Path& /*path*/) override {
    // Each open gets its own position, starting at the first byte.
    return std::unique_ptr<File>(std::make_unique<PiecesFile>(pieces_));
  }
  Result<std::unique_ptr<File>> OpenForWriting(const Path& /*path*/) override {
    return std::make_error_code(std::errc::read_only_file_system);
  }
  Result<Path> ResolveLinks(const Path& path) override { return path; }
  Result<FileStatus> Status(File& /*file*/) override {
    return std::make_error_code(std::errc::not_supported);
  }

 private:
  std::span<const std::string_view> pieces_;
};

// The reader ends a file at its first 0x1A: bytes after one that are not
// all 0x1A would lie beyond the last part the load saw.
bool EndsBeforeItsEnd(std::span<const std::string_view> pieces) {
  // A mark may be in one piece and the bytes after it in another: "a\x1A" then "b" is true,
  // "a\x1A" then "\x1A" is false.
  bool markSeen = false;
  for (const std::string_view piece : pieces) {
    // After a mark, a later piece is checked from its first byte.
    const std::size_t mark = markSeen ? 0 : piece.find('\x1A');
    if (mark == std::string_view::npos)
      continue;
    if (piece.find_first_not_of('\x1A', mark) != std::string_view::npos)
      return true;
    markSeen = true;
  }
  return false;
}

}  // namespace

std::optional<FormParts> DivideForm(std::span<const std::string_view> pieces) {
  if (EndsBeforeItsEnd(pieces))
    return std::nullopt;
  PiecesFileSystem fileSystem(pieces);
  LoadOptions options;
  options.fingerprinted = false;
  const OutcomeOr<LoadedForm> form = Load(fileSystem, "form", options);
  if (!form)
    return std::nullopt;
  const LoadedFunctions& functions = form->functions;
  const ChunkedArray<RangeBytes>& ranges = form->layout.rangeBytes;
  const std::optional<LineOffset>& trailer = form->layout.trailerStart;
  // The loop below reads both lists by one index, so they must be equally long.
  if (!trailer || ranges.size() != functions.ranges.size())
    return std::nullopt;
  FormParts parts;
  parts.nameEnds.reserve(ranges.size());
  parts.begins.reserve(ranges.size());
  parts.prototyped.reserve(ranges.size());
  for (std::size_t index = 0; index < ranges.size(); ++index) {
    const FunctionRange& range = functions.ranges[index];
    parts.names += functions.NameOf(index);
    // The end is taken after appending: names "ab" and "c" give "abc" with ends 2 and 3, from
    // which Name(1) cuts "c".
    parts.nameEnds.push_back(static_cast<std::uint32_t>(parts.names.size()));
    parts.begins.push_back(ranges[index].beginOffset);
    parts.prototyped.push_back(!range.noPrototype);
    if (range.firstLine == form->layout.unterminatedRangeLine)
      parts.unterminated = index;
  }
  // End returns this for the last function, which has no next begin to stop at.
  parts.trailerBegin = trailer->offset;
  return parts;
}

}  // namespace dravik::merge
