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
  explicit PiecesFile(std::span<const std::string_view> pieces) : pieces_(pieces) {
    for (const std::string_view piece : pieces)
      size_ += static_cast<std::int64_t>(piece.size());
  }

  std::int64_t Read(std::span<char> buffer) override {
    std::size_t count = 0;
    while (count < buffer.size() && piece_ < pieces_.size()) {
      const std::string_view piece = pieces_[piece_];
      const std::size_t taken = std::min(buffer.size() - count, piece.size() - inPiece_);
      std::copy_n(piece.data() + inPiece_, taken, buffer.data() + count);
      count += taken;
      inPiece_ += taken;
      offset_ += static_cast<std::int64_t>(taken);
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
    while (piece_ < pieces_.size() && left >= static_cast<std::int64_t>(pieces_[piece_].size())) {
      left -= static_cast<std::int64_t>(pieces_[piece_].size());
      ++piece_;
    }
    inPiece_ = static_cast<std::size_t>(left);
    offset_ = offset;
    return true;
  }
  std::span<const char> Held(std::int64_t offset, std::size_t most) override {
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

// Where the lines numbered in lines (ascending, from 1) begin, counted as
// the load counts them; nullopt where the reader stops before the end.
std::optional<std::vector<std::int64_t>> LineStarts(std::span<const std::string_view> pieces,
                                                    const std::vector<std::int32_t>& lines) {
  PiecesFile file(pieces);
  TextReader reader(file, std::size_t{1} << 20);
  std::vector<std::int64_t> starts;
  starts.reserve(lines.size());
  std::int32_t lineNumber = 1;
  std::string_view text;
  for (;;) {
    while (starts.size() < lines.size() && lines[starts.size()] == lineNumber)
      starts.push_back(reader.Tell());
    if (!reader.GetLineText(text))
      break;
    ++lineNumber;
  }
  if (reader.Tell() != file.Size() || starts.size() != lines.size())
    return std::nullopt;
  return starts;
}

}  // namespace

std::optional<FormParts> DivideForm(std::span<const std::string_view> pieces) {
  PiecesFileSystem fileSystem(pieces);
  const OutcomeOr<LoadedForm> form = Load(fileSystem, "form");
  if (!form)
    return std::nullopt;
  const LoadedFunctions& functions = form->functions;
  const std::size_t count = functions.ranges.size();
  FormParts parts;
  std::vector<std::int32_t> lines;
  lines.reserve(count + 1);
  parts.nameEnds.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    lines.push_back(functions.ranges[index].firstLine);
    parts.names += functions.NameOf(index);
    parts.nameEnds.push_back(static_cast<std::uint32_t>(parts.names.size()));
  }
  lines.push_back(form->layout.lastFunctionLine + 1);
  std::optional<std::vector<std::int64_t>> starts = LineStarts(pieces, lines);
  if (!starts)
    return std::nullopt;
  parts.trailerBegin = starts->back();
  starts->pop_back();
  parts.begins = std::move(*starts);
  return parts;
}

}  // namespace dravik::merge
