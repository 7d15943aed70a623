// SPDX-License-Identifier: BSD-2-Clause
#include "merge/LineMerge.h"

#include "merge/CommonEnds.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_map>

namespace dravik::merge {
namespace {

using Lines = std::span<const std::string_view>;
using Numbers = std::vector<std::uint32_t>;

// Numbers for lines, equal lines (line ends included) the same number, so
// the comparisons of the diff are of integers.
class Numbering {
 public:
  explicit Numbering(std::size_t expected) { numbers_.reserve(expected); }
  Numbers Of(Lines lines) {
    Numbers numbers;
    numbers.reserve(lines.size());
    for (const std::string_view line : lines) {
      numbers.push_back(
          numbers_.try_emplace(line, static_cast<std::uint32_t>(numbers_.size())).first->second);
    }
    return numbers;
  }

 private:
  std::unordered_map<std::string_view, std::uint32_t> numbers_;
};

// Lines [baseBegin, baseEnd) of one text became [sideBegin, sideEnd) of
// another.
struct Change {
  std::size_t baseBegin = 0;
  std::size_t baseEnd = 0;
  std::size_t sideBegin = 0;
  std::size_t sideEnd = 0;
};

// dtl's shortest edit script from a to b, its steps grouped into changes,
// counted from offset on.
std::vector<Change> EditChanges(const Numbers& a, const Numbers& b, std::size_t offset) {
  dtl::Diff<std::uint32_t, Numbers> diff(a, b);
  diff.compose();
  std::vector<Change> changes;
  std::size_t inA = offset;
  std::size_t inB = offset;
  bool open = false;
  for (const auto& step : diff.getSes().getSequence()) {
    const dtl::edit_t type = step.second.type;
    if (type == dtl::SES_COMMON) {
      open = false;
      ++inA;
      ++inB;
      continue;
    }
    if (!open)
      changes.push_back({inA, inA, inB, inB});
    open = true;
    if (type == dtl::SES_DELETE)
      changes.back().baseEnd = ++inA;
    else
      changes.back().sideEnd = ++inB;
  }
  return changes;
}

// A change that only adds lines, or only removes them, slid as far down as
// the lines after it allow (as git's diff does), so that two sides' diffs
// place the same ambiguous change alike.
void SlideDown(std::vector<Change>& changes, Lines a, Lines b) {
  for (std::size_t index = 0; index < changes.size(); ++index) {
    Change& change = changes[index];
    const std::size_t aLimit = index + 1 < changes.size() ? changes[index + 1].baseBegin : a.size();
    const std::size_t bLimit = index + 1 < changes.size() ? changes[index + 1].sideBegin : b.size();
    if (change.baseBegin == change.baseEnd) {
      while (change.sideEnd < bLimit && change.baseEnd < aLimit &&
             b[change.sideBegin] == b[change.sideEnd]) {
        ++change.sideBegin;
        ++change.sideEnd;
        ++change.baseBegin;
        ++change.baseEnd;
      }
    } else if (change.sideBegin == change.sideEnd) {
      while (change.baseEnd < aLimit && change.sideEnd < bLimit &&
             a[change.baseBegin] == a[change.baseEnd]) {
        ++change.baseBegin;
        ++change.baseEnd;
        ++change.sideBegin;
        ++change.sideEnd;
      }
    }
  }
}

// The changes from a to b, in order: the common start and end left out,
// then the edit script of the lines between them, numbered for the diff
// (so only those lines are hashed and held twice). dtl bounds its own
// memory (it restarts from where it got to).
std::vector<Change> Changes(Lines a, Lines b) {
  const auto [prefix, suffix] = CommonEnds<std::string_view>(a, b);
  const std::size_t aEnd = a.size() - suffix;
  const std::size_t bEnd = b.size() - suffix;
  if (prefix == aEnd && prefix == bEnd)
    return {};
  if (prefix == aEnd || prefix == bEnd)
    return {{prefix, aEnd, prefix, bEnd}};
  const Lines aMiddle = a.subspan(prefix, aEnd - prefix);
  const Lines bMiddle = b.subspan(prefix, bEnd - prefix);
  Numbering numbering(aMiddle.size() + bMiddle.size());
  std::vector<Change> changes = EditChanges(numbering.Of(aMiddle), numbering.Of(bMiddle), prefix);
  SlideDown(changes, a, b);
  return changes;
}

enum class Kind { unchanged, ours, theirs, both, conflict };

// A stretch of the merge, in lines of each text: [begin, end) of base,
// ours and theirs.
struct Hunk {
  Kind kind = Kind::unchanged;
  std::size_t base0 = 0, base1 = 0;
  std::size_t ours0 = 0, ours1 = 0;
  std::size_t theirs0 = 0, theirs1 = 0;
};

// The walk of diff3 over the changes of both sides, in base's lines: a
// change of one side that ends before the next of the other begins is
// taken; changes that overlap or touch, and every change of either side
// that overlaps what they cover, make one conflict.
class Diff3 {
 public:
  Diff3(const std::vector<Change>& ours, const std::vector<Change>& theirs)
      : ours_(ours), theirs_(theirs) {}

  std::vector<Hunk> Run(std::size_t baseSize) {
    while (oursNext_ < ours_.size() || theirsNext_ < theirs_.size()) {
      const bool oursLeft = oursNext_ < ours_.size();
      const bool theirsLeft = theirsNext_ < theirs_.size();
      if (!theirsLeft || (oursLeft && ours_[oursNext_].baseEnd < theirs_[theirsNext_].baseBegin)) {
        OneSide(Kind::ours, ours_[oursNext_++]);
        continue;
      }
      if (!oursLeft || theirs_[theirsNext_].baseEnd < ours_[oursNext_].baseBegin) {
        OneSide(Kind::theirs, theirs_[theirsNext_++]);
        continue;
      }
      Overlap();
    }
    UnchangedTo(baseSize);
    return std::move(hunks_);
  }

 private:
  void UnchangedTo(std::size_t end) {
    if (end <= at_)
      return;
    const std::size_t count = end - at_;
    hunks_.push_back(
        {Kind::unchanged, at_, end, oursAt_, oursAt_ + count, theirsAt_, theirsAt_ + count});
    at_ = end;
    oursAt_ += count;
    theirsAt_ += count;
  }

  void OneSide(Kind kind, const Change& change) {
    UnchangedTo(change.baseBegin);
    const std::size_t count = change.baseEnd - change.baseBegin;
    Hunk hunk{kind, at_, change.baseEnd, oursAt_, oursAt_ + count, theirsAt_, theirsAt_ + count};
    if (kind == Kind::ours) {
      hunk.ours0 = change.sideBegin;
      hunk.ours1 = change.sideEnd;
    } else {
      hunk.theirs0 = change.sideBegin;
      hunk.theirs1 = change.sideEnd;
    }
    hunks_.push_back(hunk);
    at_ = change.baseEnd;
    oursAt_ = hunk.ours1;
    theirsAt_ = hunk.theirs1;
  }

  void Overlap() {
    const std::size_t oursFirst = oursNext_++;
    const std::size_t theirsFirst = theirsNext_++;
    const std::size_t begin = std::min(ours_[oursFirst].baseBegin, theirs_[theirsFirst].baseBegin);
    std::size_t end = std::max(ours_[oursFirst].baseEnd, theirs_[theirsFirst].baseEnd);
    for (bool grew = true; grew;) {
      grew = false;
      if (oursNext_ < ours_.size() && ours_[oursNext_].baseBegin <= end) {
        end = std::max(end, ours_[oursNext_++].baseEnd);
        grew = true;
      }
      if (theirsNext_ < theirs_.size() && theirs_[theirsNext_].baseBegin <= end) {
        end = std::max(end, theirs_[theirsNext_++].baseEnd);
        grew = true;
      }
    }
    UnchangedTo(begin);
    const Change& oursLast = ours_[oursNext_ - 1];
    const Change& theirsLast = theirs_[theirsNext_ - 1];
    const Hunk hunk{Kind::conflict,
                    begin,
                    end,
                    oursAt_,
                    oursLast.sideEnd + (end - oursLast.baseEnd),
                    theirsAt_,
                    theirsLast.sideEnd + (end - theirsLast.baseEnd)};
    hunks_.push_back(hunk);
    at_ = end;
    oursAt_ = hunk.ours1;
    theirsAt_ = hunk.theirs1;
  }

  const std::vector<Change>& ours_;
  const std::vector<Change>& theirs_;
  std::size_t oursNext_ = 0;
  std::size_t theirsNext_ = 0;
  std::size_t at_ = 0;  // in base
  std::size_t oursAt_ = 0;
  std::size_t theirsAt_ = 0;
  std::vector<Hunk> hunks_;
};

struct Texts {
  Lines base, ours, theirs;

  Lines OursLines(const Hunk& hunk) const {
    return ours.subspan(hunk.ours0, hunk.ours1 - hunk.ours0);
  }
  Lines TheirsLines(const Hunk& hunk) const {
    return theirs.subspan(hunk.theirs0, hunk.theirs1 - hunk.theirs0);
  }
};

// A conflict whose sides made the same change is none.
void SettleSameChanges(const Texts& texts, std::vector<Hunk>& hunks) {
  for (Hunk& hunk : hunks) {
    if (hunk.kind == Kind::conflict &&
        std::ranges::equal(texts.OursLines(hunk), texts.TheirsLines(hunk)))
      hunk.kind = Kind::both;
  }
}

// A conflict narrowed to the lines in which its sides differ (a diff of
// ours against theirs within it): conflicts, the lines they share between.
void Refine(const Texts& texts, const Hunk& hunk, std::vector<Hunk>& refined) {
  if (hunk.kind != Kind::conflict || hunk.ours0 == hunk.ours1 || hunk.theirs0 == hunk.theirs1) {
    refined.push_back(hunk);
    return;
  }
  std::size_t ours = hunk.ours0;
  std::size_t theirs = hunk.theirs0;
  for (const Change& change : Changes(texts.OursLines(hunk), texts.TheirsLines(hunk))) {
    const std::size_t common = hunk.ours0 + change.baseBegin - ours;
    if (common > 0)
      refined.push_back(
          {Kind::unchanged, hunk.base0, hunk.base0, ours, ours + common, theirs, theirs + common});
    ours = hunk.ours0 + change.baseEnd;
    theirs = hunk.theirs0 + change.sideEnd;
    refined.push_back({Kind::conflict, hunk.base0, hunk.base1, hunk.ours0 + change.baseBegin, ours,
                       hunk.theirs0 + change.sideBegin, theirs});
  }
  if (ours < hunk.ours1)
    refined.push_back(
        {Kind::unchanged, hunk.base1, hunk.base1, ours, hunk.ours1, theirs, hunk.theirs1});
}

// Conflicts that only three or fewer unchanged lines part, joined into one.
std::vector<Hunk> JoinedWhereNear(const std::vector<Hunk>& hunks) {
  std::vector<Hunk> joined;
  joined.reserve(hunks.size());
  for (std::size_t index = 0; index < hunks.size(); ++index) {
    const Hunk& hunk = hunks[index];
    const bool between = !joined.empty() && joined.back().kind == Kind::conflict &&
                         hunk.kind == Kind::unchanged && hunk.ours1 - hunk.ours0 <= 3 &&
                         index + 1 < hunks.size() && hunks[index + 1].kind == Kind::conflict;
    if (!between) {
      joined.push_back(hunk);
      continue;
    }
    const Hunk& next = hunks[++index];
    Hunk& conflict = joined.back();
    conflict.base1 = std::max(conflict.base1, next.base1);
    conflict.ours1 = next.ours1;
    conflict.theirs1 = next.theirs1;
  }
  return joined;
}

// git's zealous merge: each conflict narrowed, then near ones joined.
std::vector<Hunk> Refined(const Texts& texts, const std::vector<Hunk>& hunks) {
  std::vector<Hunk> refined;
  refined.reserve(hunks.size());
  for (const Hunk& hunk : hunks)
    Refine(texts, hunk, refined);
  return JoinedWhereNear(refined);
}

// zdiff3: the lines both sides share at the start and the end of a
// conflict go out of it; the base stays whole.
std::vector<Hunk> Trimmed(const Texts& texts, const std::vector<Hunk>& hunks) {
  std::vector<Hunk> trimmed;
  trimmed.reserve(hunks.size());
  for (Hunk hunk : hunks) {
    if (hunk.kind != Kind::conflict) {
      trimmed.push_back(hunk);
      continue;
    }
    std::size_t start = 0;
    while (hunk.ours0 + start < hunk.ours1 && hunk.theirs0 + start < hunk.theirs1 &&
           texts.ours[hunk.ours0 + start] == texts.theirs[hunk.theirs0 + start])
      ++start;
    std::size_t end = 0;
    while (hunk.ours0 + start + end < hunk.ours1 && hunk.theirs0 + start + end < hunk.theirs1 &&
           texts.ours[hunk.ours1 - 1 - end] == texts.theirs[hunk.theirs1 - 1 - end])
      ++end;
    if (start > 0)
      trimmed.push_back({Kind::unchanged, hunk.base0, hunk.base0, hunk.ours0, hunk.ours0 + start,
                         hunk.theirs0, hunk.theirs0 + start});
    trimmed.push_back({Kind::conflict, hunk.base0, hunk.base1, hunk.ours0 + start, hunk.ours1 - end,
                       hunk.theirs0 + start, hunk.theirs1 - end});
    if (end > 0)
      trimmed.push_back({Kind::unchanged, hunk.base1, hunk.base1, hunk.ours1 - end, hunk.ours1,
                         hunk.theirs1 - end, hunk.theirs1});
  }
  return trimmed;
}

bool Write(const Texts& texts, const std::vector<Hunk>& hunks, const ConflictMarkers& markers,
           MergeOutput& output) {
  bool clean = true;
  for (const Hunk& hunk : hunks) {
    const Lines ours = texts.ours.subspan(hunk.ours0, hunk.ours1 - hunk.ours0);
    const Lines theirs = texts.theirs.subspan(hunk.theirs0, hunk.theirs1 - hunk.theirs0);
    switch (hunk.kind) {
      case Kind::theirs:
        output.PutLines(theirs);
        break;
      case Kind::conflict:
        output.Conflict(ours, texts.base.subspan(hunk.base0, hunk.base1 - hunk.base0), theirs,
                        markers);
        clean = false;
        break;
      case Kind::unchanged:
      case Kind::ours:
      case Kind::both:
        output.PutLines(ours);
        break;
    }
  }
  return clean;
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t lineFeed = bytes.find('\n', start);
    const std::size_t end = lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1;
    lines.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

bool MergeText(std::string_view base, std::string_view ours, std::string_view theirs,
               const ConflictMarkers& markers, MergeOutput& output) {
  if (ours == theirs || base == theirs) {
    output.Put(ours);
    return true;
  }
  if (base == ours) {
    output.Put(theirs);
    return true;
  }
  const std::vector<std::string_view> baseLines = SplitLines(base);
  const std::vector<std::string_view> oursLines = SplitLines(ours);
  const std::vector<std::string_view> theirsLines = SplitLines(theirs);
  // Each diff leaves out what its two texts share at the start and the
  // end by itself; the changes may slide into those lines.
  const Texts texts{baseLines, oursLines, theirsLines};
  std::vector<Hunk> hunks =
      Diff3(Changes(texts.base, texts.ours), Changes(texts.base, texts.theirs))
          .Run(texts.base.size());
  SettleSameChanges(texts, hunks);
  if (markers.style == ConflictStyle::merge)
    hunks = Refined(texts, hunks);
  else if (markers.style == ConflictStyle::zdiff3)
    hunks = Trimmed(texts, hunks);
  const bool clean = Write(texts, hunks, markers, output);
  return clean;
}

}  // namespace dravik::merge
