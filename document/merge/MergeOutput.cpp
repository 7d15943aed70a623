// SPDX-License-Identifier: BSD-2-Clause
#include "merge/MergeOutput.h"

#include <utility>

namespace dravik::merge {

namespace {

// Builds the merge result as a list of views; all bytes enter through Append, which adds them to
// the running size. A wanted line end is only a flag: EndLine sets it, and the next Put that has
// bytes settles it by looking at the last piece. NextOffset makes the same test to foretell the
// place. Conflict is a sequence of such calls, and Bytes and Joined read the pieces back.
bool EndsLine(const std::vector<std::string_view>& pieces) {
  return pieces.empty() || pieces.back().ends_with('\n');
}

}  // namespace

void MergeOutput::Put(std::string_view bytes) {
  // Empty bytes leave the flag alone, so the line end is still owed to whatever comes next.
  if (bytes.empty())
    return;
  if (lineEndPending_ && !EndsLine(pieces_))
    PutMade(std::string(lineEnd_));
  lineEndPending_ = false;
  Append(bytes);
}

void MergeOutput::DropFinalLineEnd() {
  lineEndPending_ = false;
  if (pieces_.empty() || !pieces_.back().ends_with('\n'))
    return;
  std::string_view& last = pieces_.back();
  const std::size_t cut = last.ends_with("\r\n") ? 2 : 1;
  last.remove_suffix(cut);
  size_ -= static_cast<std::int64_t>(cut);
  // Left in place, an empty last piece would make EndsLine answer false even where the piece
  // before ends its line.
  if (last.empty())
    pieces_.pop_back();
}

std::int64_t MergeOutput::NextOffset() const {
  const bool added = lineEndPending_ && !EndsLine(pieces_);
  return size_ + (added ? static_cast<std::int64_t>(lineEnd_.size()) : 0);
}

void MergeOutput::Append(std::string_view bytes) {
  size_ += static_cast<std::int64_t>(bytes.size());
  // Lines of 2 bytes each, side by side in one text, become a single piece of 4.
  if (!pieces_.empty() && pieces_.back().data() + pieces_.back().size() == bytes.data()) {
    pieces_.back() = std::string_view(pieces_.back().data(), pieces_.back().size() + bytes.size());
    return;
  }
  pieces_.push_back(bytes);
}

void MergeOutput::PutLines(std::span<const std::string_view> lines) {
  for (const std::string_view line : lines)
    Put(line);
}

void MergeOutput::PutMade(std::string text) {
  // A deque leaves its elements in place as it grows at the end, so views of earlier strings hold.
  made_.push_back(std::move(text));
  Append(made_.back());
}

void MergeOutput::PutMarker(char mark, std::string_view label, const ConflictMarkers& markers) {
  std::string line(static_cast<std::size_t>(markers.size), mark);
  if (!label.empty()) {
    line += ' ';
    line += label;
  }
  line += lineEnd_;
  made_.push_back(std::move(line));
  // Put, not Append, so that a side lacking its last line end gets one before the marker.
  Put(made_.back());
}

void MergeOutput::Conflict(std::span<const std::string_view> ours,
                           std::span<const std::string_view> base,
                           std::span<const std::string_view> theirs,
                           const ConflictMarkers& markers) {
  EndLine();
  PutMarker('<', markers.ours, markers);
  PutLines(ours);
  EndLine();
  if (markers.style != ConflictStyle::merge) {
    PutMarker('|', markers.base, markers);
    PutLines(base);
    EndLine();
  }
  PutMarker('=', {}, markers);
  PutLines(theirs);
  EndLine();
  PutMarker('>', markers.theirs, markers);
}

// Found from the end: what is asked for is the part just put.
std::string MergeOutput::Bytes(std::int64_t from, std::size_t most) const {
  std::size_t first = pieces_.size();
  std::int64_t at = size_;
  // With pieces of 4, 3 and 5 bytes and from 8, this stops at the third piece, at 7, and one byte
  // is skipped below.
  while (first > 0 && at > from) {
    --first;
    at -= static_cast<std::int64_t>(pieces_[first].size());
  }
  std::string bytes;
  for (std::size_t index = first; index < pieces_.size() && bytes.size() < most; ++index) {
    const std::string_view piece = pieces_[index];
    const std::size_t skip = from > at ? static_cast<std::size_t>(from - at) : 0;
    at += static_cast<std::int64_t>(piece.size());
    if (skip < piece.size())
      bytes += piece.substr(skip, most - bytes.size());
  }
  return bytes;
}

std::string MergeOutput::Joined() const {
  std::string text;
  text.reserve(static_cast<std::size_t>(size_));
  for (const std::string_view piece : pieces_)
    text += piece;
  return text;
}

std::string_view LineEndOf(std::string_view ours, std::string_view theirs, std::string_view base) {
  for (const std::string_view side : {ours, theirs, base}) {
    const std::size_t lineFeed = side.find('\n');
    // An LF at position 0 has no byte before it to test.
    if (lineFeed != std::string_view::npos)
      return lineFeed > 0 && side[lineFeed - 1] == '\r' ? "\r\n" : "\n";
  }
  return "\n";
}

}  // namespace dravik::merge
