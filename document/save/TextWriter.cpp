// SPDX-License-Identifier: BSD-2-Clause
#include "save/TextWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dravik {
namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';

}  // namespace

TextWriter::TextWriter(std::unique_ptr<File> file, std::size_t blockSize)
    : owned_(std::move(file)),
      file_(owned_.get()),
      storage_(std::max<std::size_t>(blockSize, 2)),
      buffer_(storage_.Span()) {}

TextWriter::TextWriter(File& file, std::size_t blockSize)
    : file_(&file), storage_(std::max<std::size_t>(blockSize, 2)), buffer_(storage_.Span()) {}

// A lent file stays open, but nothing written is kept back from it.
TextWriter::~TextWriter() {
  if (owned_ && file_)
    Close();
  else if (file_)
    FlushBuffer();
}

std::unique_ptr<TextWriter> TextWriter::Open(FileSystem& fileSystem,
                                             const std::filesystem::path& path) {
  Result<std::unique_ptr<File>> file = fileSystem.OpenForWriting(path);
  if (!file)
    return nullptr;
  return std::make_unique<TextWriter>(std::move(*file));
}

// A CR the read delivered is written CR CR, except directly before the
// line's LF, where the write translation already puts the CR back.
bool TextWriter::PutLineAsRead(std::string_view line) {
  const bool endsWithLineFeed = !line.empty() && line.back() == '\n';
  std::size_t start = 0;
  for (std::size_t cr = line.find('\r'); cr != line.npos; cr = line.find('\r', cr + 1)) {
    if (endsWithLineFeed && cr + 2 == line.size())
      break;
    if (!PutText(line.substr(start, cr + 1 - start)))
      return false;
    start = cr;  // the CR starts the next piece too, so it is written twice
  }
  return PutText(line.substr(start));
}

bool TextWriter::PutText(std::string_view text) {
  if (!file_ || failed_)
    return false;
  while (!text.empty()) {
    const std::size_t lineEnd = std::min(text.find(lineFeed), text.size());
    // Room for the run, or for CR LF when the run is empty.
    const std::size_t run = std::min(lineEnd, buffer_.size() - pending_);
    std::memcpy(buffer_.data() + pending_, text.data(), run);
    pending_ += run;
    text.remove_prefix(run);
    if (run == lineEnd && !text.empty()) {
      if (buffer_.size() - pending_ < 2 && !FlushBuffer())
        return false;
      buffer_[pending_++] = carriageReturn;
      buffer_[pending_++] = lineFeed;
      text.remove_prefix(1);
    }
    if (pending_ == buffer_.size() && !FlushBuffer())
      return false;
  }
  return true;
}

bool TextWriter::PutRaw(std::string_view bytes) {
  const std::span<const char> piece(bytes.data(), bytes.size());
  return PutRawPieces(std::span(&piece, 1));
}

bool TextWriter::PutRawPieces(std::span<const std::span<const char>> pieces) {
  if (!file_ || failed_)
    return false;
  std::size_t total = 0;
  for (const std::span<const char> piece : pieces)
    total += piece.size();
  // What fills whole blocks goes to the file as it is, not through the buffer.
  if (total >= buffer_.size())
    return FlushBuffer() && WriteThrough(pieces);
  for (std::span<const char> bytes : pieces) {
    while (!bytes.empty()) {
      const std::size_t run = std::min(bytes.size(), buffer_.size() - pending_);
      std::memcpy(buffer_.data() + pending_, bytes.data(), run);
      pending_ += run;
      bytes = bytes.subspan(run);
      if (pending_ == buffer_.size() && !FlushBuffer())
        return false;
    }
  }
  return true;
}

// In stretches of a few blocks, each handed over in one call, so that the
// system can start writing the first to the device while the next are
// handed over.
bool TextWriter::WriteThrough(std::span<const std::span<const char>> pieces) {
  const std::size_t stretch = 8 * buffer_.size();
  std::vector<std::span<const char>> taken;
  std::size_t next = 0;
  std::size_t done = 0;  // of pieces[next]
  while (next < pieces.size() && !failed_) {
    taken.clear();
    std::size_t bytes = 0;
    for (; next < pieces.size() && bytes < stretch; done = 0, ++next) {
      const std::span<const char> rest = pieces[next].subspan(done);
      const std::size_t part = std::min(rest.size(), stretch - bytes);
      taken.push_back(rest.first(part));
      bytes += part;
      if (part < rest.size()) {
        done += part;
        break;
      }
    }
    failed_ = !file_->WriteGathered(taken);
    for (const std::span<const char> piece : taken)
      fingerprint_.Add(piece);
    bytesFlushed_ += static_cast<std::int64_t>(bytes);
  }
  return !failed_;
}

bool TextWriter::FlushBuffer() {
  if (pending_ > 0 && !failed_) {
    const std::span<const char> pending(buffer_.data(), pending_);
    failed_ = !file_->Write(pending);
    fingerprint_.Add(pending);
    bytesFlushed_ += static_cast<std::int64_t>(pending.size());
  }
  pending_ = 0;
  return !failed_;
}

std::optional<FileFingerprint> TextWriter::WrittenFingerprint() const {
  if (failed_ || pending_ > 0)
    return std::nullopt;
  return fingerprint_.Finish();
}

bool TextWriter::Sync() {
  if (!file_)
    return false;
  if (!FlushBuffer())
    return false;
  if (!file_->Sync())
    failed_ = true;
  return !failed_;
}

bool TextWriter::Close() {
  if (!file_)
    return false;
  const bool written = FlushBuffer();
  const bool closed = file_->Close();
  file_ = nullptr;
  owned_.reset();
  return written && closed;
}

}  // namespace dravik
