// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::merge {

enum class ConflictStyle { merge, diff3, zdiff3 };

// How conflicts are marked, as git marks them: markers of size characters,
// each followed by a space and its label where the label is not empty.
struct ConflictMarkers {
  int size = 7;
  std::string ours = "ours";
  std::string base = "base";
  std::string theirs = "theirs";
  ConflictStyle style = ConflictStyle::merge;
};

// The one writer of a merge's result: the merged file as pieces, views of
// the sides' bytes in order (a piece that continues the one before joins
// it), and the few lines it makes itself (markers, and the line end a part
// that lacks one gets where more follows), which it owns. The views stay
// valid as long as the sides' bytes do. Every line it makes ends with the
// line end it was given, the file's.
class MergeOutput {
 public:
  explicit MergeOutput(std::string_view lineEnd) : lineEnd_(lineEnd) {}

  void Put(std::string_view bytes);
  void PutLines(std::span<const std::string_view> lines);
  // More follows: where something is put next and the last line has no
  // line end, it gets one first (so nothing is added at the very end).
  void EndLine() { lineEndPending_ = true; }
  // The last line's line end goes, where it has one.
  void DropFinalLineEnd();
  // Where the next byte put will stand.
  std::int64_t NextOffset() const;
  // A conflict: the lines of each side between markers (the base's only in
  // the diff3 styles).
  void Conflict(std::span<const std::string_view> ours, std::span<const std::string_view> base,
                std::span<const std::string_view> theirs, const ConflictMarkers& markers);

  std::int64_t Size() const { return size_; }
  std::string_view LineEnd() const { return lineEnd_; }
  const std::vector<std::string_view>& Pieces() const { return pieces_; }
  // At most most bytes of the result from offset from on (quick for a
  // part near the end).
  std::string Bytes(std::int64_t from, std::size_t most) const;
  // The whole result in one string (tests, small results).
  std::string Joined() const;

 private:
  void Append(std::string_view bytes);
  void PutMade(std::string text);
  void PutMarker(char mark, std::string_view label, const ConflictMarkers& markers);

  std::string_view lineEnd_;
  std::vector<std::string_view> pieces_;
  std::deque<std::string> made_;
  std::int64_t size_ = 0;
  bool lineEndPending_ = false;
};

// The line end a merge's own lines take: that of the first line of ours
// that has one, else of theirs, else of base (CR LF where a CR stands
// before the LF); LF where none has a line end.
std::string_view LineEndOf(std::string_view ours, std::string_view theirs, std::string_view base);

}  // namespace dravik::merge
