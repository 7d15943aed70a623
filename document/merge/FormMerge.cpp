// SPDX-License-Identifier: BSD-2-Clause
#include "merge/FormMerge.h"

#include "merge/FormParts.h"
#include "merge/LineMerge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

namespace dravik::merge {
namespace {

constexpr std::int32_t absent = -1;

// One side as a form: its bytes, how they divide, and the key of each
// function (its name and which of that name it is, numbered).
struct Side {
  std::string_view bytes;
  FormParts parts;
  std::vector<std::uint32_t> keys;
  std::vector<std::int32_t> indexOfKey;  // absent where the side lacks the key
  // The last function, where the file ends in it without a line end, with
  // one: so that it compares as the same function moved up elsewhere.
  std::string endedLast;

  std::string_view Span(std::int64_t begin, std::int64_t end) const {
    return bytes.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
  }
  std::string_view Header() const {
    return Span(0, parts.Count() == 0 ? parts.trailerBegin : parts.begins.front());
  }
  std::string_view Trailer() const {
    return Span(parts.trailerBegin, static_cast<std::int64_t>(bytes.size()));
  }
  bool Has(std::uint32_t key) const { return indexOfKey[key] != absent; }
  std::string_view FunctionOf(std::uint32_t key) const {
    if (!Has(key))
      return {};
    const auto index = static_cast<std::size_t>(indexOfKey[key]);
    if (index + 1 == parts.Count() && !endedLast.empty())
      return endedLast;
    return Span(parts.begins[index], parts.End(index));
  }
  void EndLastFunction() {
    if (parts.Count() == 0)
      return;
    const std::string_view last = Span(parts.begins.back(), parts.trailerBegin);
    if (!last.ends_with('\n'))
      endedLast = std::string(last) + std::string(LineEndOf(bytes, {}, {}));
  }
};

using Sides = std::array<Side, 3>;  // base, ours, theirs
constexpr std::size_t baseSide = 0;
constexpr std::size_t oursSide = 1;
constexpr std::size_t theirsSide = 2;

// Numbers the keys of all three sides: the k-th function of a name is key
// first(name) + k in every side. False where a name occurs more than once
// in some side and not equally often in all three, so that its
// occurrences do not pair.
bool Pair(Sides& sides, std::vector<std::string_view>& names) {
  struct Counts {
    std::array<std::uint32_t, 3> count{};
    std::uint32_t firstKey = 0;
  };
  std::unordered_map<std::string_view, std::uint32_t> indexOfName;
  std::vector<Counts> counts;
  std::array<std::vector<std::uint32_t>, 3> nameOf;
  for (std::size_t side = 0; side < 3; ++side) {
    const FormParts& parts = sides[side].parts;
    nameOf[side].reserve(parts.Count());
    sides[side].keys.reserve(parts.Count());
    for (std::size_t index = 0; index < parts.Count(); ++index) {
      const auto [found, added] =
          indexOfName.try_emplace(parts.Name(index), static_cast<std::uint32_t>(counts.size()));
      if (added)
        counts.emplace_back();
      nameOf[side].push_back(found->second);
      sides[side].keys.push_back(counts[found->second].count[side]++);
    }
  }
  std::uint32_t keyCount = 0;
  for (Counts& name : counts) {
    const std::uint32_t most = std::ranges::max(name.count);
    if (most > 1 && std::ranges::min(name.count) != most)
      return false;
    name.firstKey = keyCount;
    keyCount += most;
  }
  names.assign(keyCount, {});
  for (std::size_t side = 0; side < 3; ++side) {
    Side& each = sides[side];
    each.indexOfKey.assign(keyCount, absent);
    for (std::size_t index = 0; index < each.keys.size(); ++index) {
      each.keys[index] += counts[nameOf[side][index]].firstKey;
      each.indexOfKey[each.keys[index]] = static_cast<std::int32_t>(index);
      names[each.keys[index]] = each.parts.Name(index);
    }
  }
  return true;
}

// Whether the functions a and b both have stand in the same order in each.
bool SameOrder(const Side& a, const Side& b) {
  std::size_t inA = 0;
  std::size_t inB = 0;
  for (;;) {
    while (inA < a.keys.size() && !b.Has(a.keys[inA]))
      ++inA;
    while (inB < b.keys.size() && !a.Has(b.keys[inB]))
      ++inB;
    if (inA == a.keys.size() || inB == b.keys.size())
      return inA == a.keys.size() && inB == b.keys.size();
    if (a.keys[inA++] != b.keys[inB++])
      return false;
  }
}

// The merged order: that of the side given, then every key another side
// has and it lacks after that key's predecessor in that side (at the front
// where none is there). Each insertion is one step.
class Order {
 public:
  Order(const Side& from, std::size_t keyCount) : order_(from.keys.begin(), from.keys.end()) {
    at_.assign(keyCount, order_.end());
    placed_.assign(keyCount, false);
    for (auto key = order_.begin(); key != order_.end(); ++key) {
      at_[*key] = key;
      placed_[*key] = true;
    }
  }

  void InsertMissing(const Side& from) {
    auto before = order_.begin();
    for (const std::uint32_t key : from.keys) {
      if (placed_[key]) {
        before = std::next(at_[key]);
        continue;
      }
      at_[key] = order_.insert(before, key);
      placed_[key] = true;
    }
  }

  const std::list<std::uint32_t>& Keys() const { return order_; }

 private:
  std::list<std::uint32_t> order_;
  std::vector<std::list<std::uint32_t>::iterator> at_;
  std::vector<bool> placed_;
};

struct Placed {
  std::string_view name;
  std::int64_t offset = 0;
};

// Whether the result loads again as exactly the functions merged, each
// where it was put.
bool LoadsAsMerged(const MergeOutput& output, const std::vector<Placed>& placed) {
  const std::optional<FormParts> parts = DivideForm(output.Pieces());
  if (!parts || parts->Count() != placed.size())
    return false;
  for (std::size_t index = 0; index < placed.size(); ++index) {
    if (parts->Name(index) != placed[index].name || parts->begins[index] != placed[index].offset)
      return false;
  }
  return true;
}

// The merge function by function; nullopt where it is the text merge's
// to do.
std::optional<MergeResult> MergeByFunctions(const MergeSides& given, const ConflictMarkers& markers,
                                            std::string_view lineEnd) {
  Sides sides;
  const std::array<std::string_view, 3> bytes{given.base, given.ours, given.theirs};
  for (std::size_t side = 0; side < 3; ++side) {
    std::optional<FormParts> parts = DivideForm(std::span(&bytes[side], 1));
    if (!parts)
      return std::nullopt;
    sides[side].bytes = bytes[side];
    sides[side].parts = std::move(*parts);
    sides[side].EndLastFunction();
  }
  std::vector<std::string_view> names;
  if (!Pair(sides, names))
    return std::nullopt;
  const Side& base = sides[baseSide];
  const Side& ours = sides[oursSide];
  const Side& theirs = sides[theirsSide];
  const bool oursMoved = !SameOrder(base, ours);
  const bool theirsMoved = !SameOrder(base, theirs);
  if (!oursMoved && !theirsMoved)
    return std::nullopt;
  Order order(oursMoved ? ours : theirs, names.size());
  order.InsertMissing(ours);
  order.InsertMissing(theirs);
  order.InsertMissing(base);

  MergeResult result(lineEnd);
  result.bothReordered = oursMoved && theirsMoved && !SameOrder(ours, theirs);
  MergeOutput& output = result.output;
  bool clean = MergeText(base.Header(), ours.Header(), theirs.Header(), markers, output);
  std::vector<Placed> placed;
  for (const std::uint32_t key : order.Keys()) {
    output.EndLine();
    const std::int64_t offset = output.NextOffset();
    const std::int64_t before = output.Size();
    clean = MergeText(base.FunctionOf(key), ours.FunctionOf(key), theirs.FunctionOf(key), markers,
                      output) &&
            clean;
    if (output.Size() != before)
      placed.push_back({names[key], offset});
  }
  output.EndLine();
  const std::int64_t beforeTrailer = output.Size();
  clean = MergeText(base.Trailer(), ours.Trailer(), theirs.Trailer(), markers, output) && clean;
  // Where both sides end without a line end, so does the merge.
  if (output.Size() == beforeTrailer && !given.ours.ends_with('\n') &&
      !given.theirs.ends_with('\n'))
    output.DropFinalLineEnd();
  result.clean = clean && !result.bothReordered;
  if (result.clean && !LoadsAsMerged(output, placed))
    return std::nullopt;
  return result;
}

}  // namespace

MergeResult Merge(const MergeSides& sides, const ConflictMarkers& markers) {
  const std::string_view lineEnd = LineEndOf(sides.ours, sides.theirs, sides.base);
  MergeResult result(lineEnd);
  if (sides.theirs == sides.base || sides.theirs == sides.ours) {
    result.kind = MergeResult::Kind::oursKept;
    return result;
  }
  if (sides.ours == sides.base) {
    result.output.Put(sides.theirs);
    return result;
  }
  const auto binary = [](std::string_view bytes) {
    return bytes.find('\0') != std::string_view::npos;
  };
  if (binary(sides.base) || binary(sides.ours) || binary(sides.theirs)) {
    result.kind = MergeResult::Kind::binary;
    result.clean = false;
    return result;
  }
  if (std::optional<MergeResult> byFunctions = MergeByFunctions(sides, markers, lineEnd))
    return std::move(*byFunctions);
  result.clean = MergeText(sides.base, sides.ours, sides.theirs, markers, result.output);
  return result;
}

}  // namespace dravik::merge
