// SPDX-License-Identifier: BSD-2-Clause
#include "merge/FormMerge.h"

#include "load/Grammar.h"
#include "load/TextFormat.h"
#include "merge/FormParts.h"
#include "merge/LineMerge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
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
  // Where a key's function will be looked up, and then its bytes: asked for
  // ahead of the merge's visit, so that a large form's lookups, each in
  // another place of memory, overlap.
  void PrefetchIndex(std::uint32_t key) const { __builtin_prefetch(&indexOfKey[key]); }
  void PrefetchBegin(std::uint32_t key) const {
    if (Has(key))
      __builtin_prefetch(&parts.begins[static_cast<std::size_t>(indexOfKey[key])]);
  }
  void PrefetchBytes(std::uint32_t key) const {
    if (Has(key))
      __builtin_prefetch(bytes.data() + parts.begins[static_cast<std::size_t>(indexOfKey[key])]);
  }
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

// The names of all sides, each numbered once: an open-addressing table of
// name numbers, hashes and the names themselves, so that a lookup is one
// probe in the usual case (prefetched ahead by the caller) and a million
// names take no allocation each.
class NameNumbers {
 public:
  explicit NameNumbers(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2)
      capacity *= 2;
    slots_.assign(capacity, Slot{});
  }

  static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
  void Prefetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

  // The number of name (whose hash is hash), a new one where it is new.
  std::uint32_t Of(std::string_view name, std::size_t hash) {
    const auto size = static_cast<std::uint32_t>(name.size());
    for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.number == 0) {
        slot = {name.data(), size, ++count_};
        return slot.number - 1;
      }
      if (slot.size == size && std::string_view(slot.data, size) == name)
        return slot.number - 1;
    }
  }

 private:
  struct Slot {
    const char* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t number = 0;  // the name's number plus one; 0 for a free slot
  };
  std::vector<Slot> slots_;
  std::uint32_t count_ = 0;
};

// The number of each name of a side, in its order. A name that stands
// where base has the same one takes base's number without a lookup (a side
// that did not reorder is all such); the others are looked up with the
// table's slot fetched a few names ahead.
std::vector<std::uint32_t> NameNumbersOf(const FormParts& parts, const FormParts* base,
                                         const std::vector<std::uint32_t>* baseNumbers,
                                         NameNumbers& numbers) {
  constexpr std::size_t ahead = 16;
  const std::size_t count = parts.Count();
  const auto sameAsBase = [&](std::size_t index) {
    return base != nullptr && index < base->Count() && parts.Name(index) == base->Name(index);
  };
  std::vector<std::size_t> hashes(count);
  for (std::size_t index = 0; index < count; ++index)
    hashes[index] = sameAsBase(index) ? 0 : NameNumbers::Hash(parts.Name(index));
  std::vector<std::uint32_t> result;
  result.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    if (index + ahead < count)
      numbers.Prefetch(hashes[index + ahead]);
    result.push_back(sameAsBase(index) ? (*baseNumbers)[index]
                                       : numbers.Of(parts.Name(index), hashes[index]));
  }
  return result;
}

// Numbers the keys of all three sides: the k-th function of a name is key
// first(name) + k in every side. False where a name occurs more than once
// in some side and not equally often in all three, so that its
// occurrences do not pair. The number of keys into keyCount.
bool Pair(Sides& sides, std::uint32_t& keyCount) {
  struct Counts {
    std::array<std::uint32_t, 3> count{};
    std::uint32_t firstKey = 0;
  };
  const FormParts& baseParts = sides[baseSide].parts;
  NameNumbers numbers(baseParts.Count() + sides[oursSide].parts.Count() / 8 +
                      sides[theirsSide].parts.Count() / 8);
  std::array<std::vector<std::uint32_t>, 3> nameOf;
  nameOf[baseSide] = NameNumbersOf(baseParts, nullptr, nullptr, numbers);
  for (const std::size_t side : {oursSide, theirsSide})
    nameOf[side] = NameNumbersOf(sides[side].parts, &baseParts, &nameOf[baseSide], numbers);
  std::vector<Counts> counts;
  counts.reserve(baseParts.Count());
  for (std::size_t side = 0; side < 3; ++side) {
    sides[side].keys.reserve(nameOf[side].size());
    for (const std::uint32_t number : nameOf[side]) {
      if (number >= counts.size())
        counts.resize(number + 1);
      sides[side].keys.push_back(counts[number].count[side]++);
    }
  }
  keyCount = 0;
  for (Counts& name : counts) {
    const std::uint32_t most = std::ranges::max(name.count);
    if (most > 1 && std::ranges::min(name.count) != most)
      return false;
    name.firstKey = keyCount;
    keyCount += most;
  }
  for (std::size_t side = 0; side < 3; ++side) {
    Side& each = sides[side];
    each.indexOfKey.assign(keyCount, absent);
    for (std::size_t index = 0; index < each.keys.size(); ++index) {
      each.keys[index] += counts[nameOf[side][index]].firstKey;
      each.indexOfKey[each.keys[index]] = static_cast<std::int32_t>(index);
    }
  }
  return true;
}

// The name of a key, from a side that has it.
std::string_view NameOf(const Sides& sides, std::uint32_t key) {
  for (const Side& side : sides) {
    if (side.Has(key))
      return side.parts.Name(static_cast<std::size_t>(side.indexOfKey[key]));
  }
  return {};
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
// where none is there). A list linked through an array by key, so each
// insertion is one step.
class Order {
 public:
  Order(const Side& from, std::uint32_t keyCount)
      : head_(keyCount), next_(keyCount + 1, end), placed_(keyCount, false) {
    std::uint32_t last = head_;
    for (const std::uint32_t key : from.keys) {
      next_[last] = key;
      placed_[key] = true;
      last = key;
    }
  }

  void InsertMissing(const Side& from) {
    std::uint32_t previous = head_;
    for (const std::uint32_t key : from.keys) {
      if (!placed_[key]) {
        next_[key] = next_[previous];
        next_[previous] = key;
        placed_[key] = true;
      }
      previous = key;
    }
  }

  std::vector<std::uint32_t> Keys() const {
    std::vector<std::uint32_t> keys;
    for (std::uint32_t key = next_[head_]; key != end; key = next_[key])
      keys.push_back(key);
    return keys;
  }

 private:
  static constexpr std::uint32_t end = ~std::uint32_t{0};
  std::uint32_t head_;
  std::vector<std::uint32_t> next_;
  std::vector<bool> placed_;
};

// A function as the merge put it: its name, where it stands, and how the
// load divides it (known from its side where it was taken whole, from a
// load of it alone where its text was merged; unknown where that load
// found anything but the one function).
struct Placed {
  std::string_view name;
  std::int64_t offset = 0;
  bool known = false;
  bool prototyped = false;  // its prototype block follows it
  bool terminated = false;  // it has its end line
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

// Only lines that are empty as the load reads them.
bool OnlyEmptyLines(std::string_view bytes) {
  for (const std::string_view line : SplitLines(bytes)) {
    if (line != "\n" && line != "\r\n")
      return false;
  }
  return true;
}

// A function whose text was merged, as the load divides it alone: where
// that is the one function named so, from its begin line, with at most
// empty lines after it, the load divides it so in the form too.
Placed Merged(std::string_view name, std::int64_t offset, const std::string& bytes) {
  Placed placed{name, offset};
  const std::string_view piece = bytes;
  const std::optional<FormParts> parts = DivideForm(std::span(&piece, 1));
  if (!parts || parts->Count() != 1 || parts->Name(0) != name || parts->begins[0] != 0 ||
      !OnlyEmptyLines(piece.substr(static_cast<std::size_t>(parts->trailerBegin))))
    return placed;
  placed.known = true;
  placed.prototyped = parts->prototyped[0];
  placed.terminated = !parts->unterminated;
  return placed;
}

// A function taken whole from a side, as that side's load divided it.
Placed Taken(std::string_view name, std::int64_t offset, const Side& side, std::uint32_t key) {
  const auto at = static_cast<std::size_t>(side.indexOfKey[key]);
  return {name, offset, true, side.parts.prototyped[at], side.parts.unterminated != at};
}

// Whether the functions, each taken whole or known as one function, and
// the trailer load again as they were put, without a second load of the
// whole to show it. The load reads a form line by line, each line alone;
// each function here starts at its begin line and holds its end line, its
// prototype block and the empty lines after it; the header holds no begin
// line, and the trailer starts with a line that is neither empty nor a
// begin line. So the division can change only at a seam: where a function
// without end line is followed by anything, or where a listed prototype
// block follows a function without one (the load would make it that
// function's).
bool SeamsHold(const std::vector<Placed>& placed, bool trailerFollows) {
  for (std::size_t index = 0; index < placed.size(); ++index) {
    const Placed& each = placed[index];
    if (!each.known)
      return false;
    const bool followed = index + 1 < placed.size() || trailerFollows;
    if (!each.terminated && followed)
      return false;
    if (index > 0 && !placed[index - 1].prototyped && IsPrototypeName(each.name))
      return false;
  }
  return true;
}

// Whether a trailer put after the last function ends the functions there:
// its first line that is not empty is no begin line. False too where this
// cannot tell the line as the load reads it (a CR in it, a line longer
// than the load's, none found in what it was given).
bool EndsTheFunctions(std::string_view trailer, bool whole) {
  for (std::string_view line : SplitLines(trailer)) {
    if (!line.ends_with('\n'))
      return false;
    line.remove_suffix(line.ends_with("\r\n") ? 2 : 1);
    if (line.find('\r') != std::string_view::npos || line.size() > TextFormat::maximumLineLength)
      return false;
    if (line.empty())
      continue;
    std::string name;
    return !BeginLineName(line, name);
  }
  return whole;
}

// A side as its own scan found it: binary (it holds a NUL byte), or else
// how it divides as a form (none where it is no form).
struct Scanned {
  bool binary = false;
  std::optional<FormParts> parts;
};

// The three sides scanned, each on a thread of its own where one can be
// started (the scans are independent; the bench's two cores halve the
// time), else one after another.
std::array<Scanned, 3> Scan(const std::array<std::string_view, 3>& bytes) {
  std::array<Scanned, 3> scanned;
  std::array<std::exception_ptr, 3> failures;
  const auto scan = [&](std::size_t side) {
    try {
      scanned[side].binary = bytes[side].find('\0') != std::string_view::npos;
      if (!scanned[side].binary)
        scanned[side].parts = DivideForm(std::span(&bytes[side], 1));
    } catch (...) {
      failures[side] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t side = 1; side < 3; ++side) {
    try {
      threads.emplace_back(scan, side);
    } catch (const std::system_error&) {
      scan(side);
    }
  }
  scan(0);
  for (std::thread& thread : threads)
    thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure)
      std::rethrow_exception(failure);
  }
  return scanned;
}

// The writing of a merge by functions: the header, the functions in the
// merged order and the trailer into output, each part that two sides hold
// alike taken whole, and what each function became.
class FunctionsWriter {
 public:
  FunctionsWriter(const Sides& sides, const ConflictMarkers& markers, MergeOutput& output)
      : sides_(sides), markers_(markers), output_(output) {}

  void Header() {
    Put(sides_[baseSide].Header(), sides_[oursSide].Header(), sides_[theirsSide].Header());
  }

  void Function(std::uint32_t key) {
    output_.EndLine();
    const std::int64_t offset = output_.NextOffset();
    const std::int64_t before = output_.Size();
    const bool cleanBefore = clean_;
    const Side* whole = Put(sides_[baseSide].FunctionOf(key), sides_[oursSide].FunctionOf(key),
                            sides_[theirsSide].FunctionOf(key));
    if (output_.Size() == before)
      return;
    const std::string_view name = NameOf(sides_, key);
    if (whole != nullptr)
      placed_.push_back(Taken(name, offset, *whole, key));
    else if (cleanBefore && clean_)
      placed_.push_back(Merged(
          name, offset, output_.Bytes(offset, static_cast<std::size_t>(output_.Size() - offset))));
    else
      placed_.push_back({name, offset});
  }

  // dropLineEnd: both sides end without a line end, and so does the merge
  // where it ends in a function.
  void Trailer(bool dropLineEnd) {
    output_.EndLine();
    const std::int64_t before = output_.Size();
    const Side* whole =
        Put(sides_[baseSide].Trailer(), sides_[oursSide].Trailer(), sides_[theirsSide].Trailer());
    trailerFollows_ = output_.Size() != before;
    if (!trailerFollows_ && dropLineEnd)
      output_.DropFinalLineEnd();
    // A trailer merged as text must still end the functions where it starts.
    constexpr std::size_t looked = 64 * 1024;
    trailerHolds_ = whole != nullptr ||
                    EndsTheFunctions(output_.Bytes(before, looked),
                                     output_.Size() - before <= static_cast<std::int64_t>(looked));
  }

  bool Clean() const { return clean_; }

  // Whether the result loads again as exactly the functions put, each where
  // it was put: shown from how each was put where it can be, else by a
  // load of the whole.
  bool LoadsAsPut() const {
    return (trailerHolds_ && SeamsHold(placed_, trailerFollows_)) ||
           LoadsAsMerged(output_, placed_);
  }

 private:
  // Where two of the sides are equal, the third (or ours) whole, and that
  // side; else the text merge of the three, and no side.
  const Side* Put(std::string_view base, std::string_view ours, std::string_view theirs) {
    if (ours == theirs || base == theirs) {
      output_.Put(ours);
      return &sides_[oursSide];
    }
    if (base == ours) {
      output_.Put(theirs);
      return &sides_[theirsSide];
    }
    clean_ = MergeText(base, ours, theirs, markers_, output_) && clean_;
    return nullptr;
  }

  const Sides& sides_;
  const ConflictMarkers& markers_;
  MergeOutput& output_;
  std::vector<Placed> placed_;
  bool clean_ = true;
  bool trailerFollows_ = false;
  bool trailerHolds_ = false;
};

// The sides as forms whose functions pair; nullopt where one is no form
// or the names do not pair.
std::optional<Sides> PairedSides(const std::array<std::string_view, 3>& bytes,
                                 std::array<Scanned, 3>& scanned, std::uint32_t& keyCount) {
  Sides sides;
  for (std::size_t side = 0; side < 3; ++side) {
    if (!scanned[side].parts)
      return std::nullopt;
    sides[side].bytes = bytes[side];
    sides[side].parts = std::move(*scanned[side].parts);
    sides[side].EndLastFunction();
  }
  if (!Pair(sides, keyCount))
    return std::nullopt;
  return sides;
}

// The merge function by function; nullopt where it is the text merge's
// to do.
std::optional<MergeResult> MergeByFunctions(const MergeSides& given,
                                            std::array<Scanned, 3>& scanned,
                                            const ConflictMarkers& markers,
                                            std::string_view lineEnd) {
  std::uint32_t keyCount = 0;
  const std::optional<Sides> paired =
      PairedSides({given.base, given.ours, given.theirs}, scanned, keyCount);
  if (!paired)
    return std::nullopt;
  const Sides& sides = *paired;
  const Side& base = sides[baseSide];
  const Side& ours = sides[oursSide];
  const Side& theirs = sides[theirsSide];
  const bool oursMoved = !SameOrder(base, ours);
  const bool theirsMoved = !SameOrder(base, theirs);
  if (!oursMoved && !theirsMoved)
    return std::nullopt;
  Order order(oursMoved ? ours : theirs, keyCount);
  order.InsertMissing(ours);
  order.InsertMissing(theirs);
  order.InsertMissing(base);

  MergeResult result(lineEnd);
  result.bothReordered = oursMoved && theirsMoved && !SameOrder(ours, theirs);
  FunctionsWriter writer(sides, markers, result.output);
  writer.Header();
  // Each function's lookups are asked for in three steps ahead of it, each
  // needing the one before: at a million functions they would otherwise
  // wait on memory one after another.
  const std::vector<std::uint32_t> keys = order.Keys();
  constexpr std::size_t indexAhead = 24, beginAhead = 12, bytesAhead = 4;
  for (std::size_t at = 0; at < keys.size(); ++at) {
    for (const Side& side : sides) {
      if (at + indexAhead < keys.size())
        side.PrefetchIndex(keys[at + indexAhead]);
      if (at + beginAhead < keys.size())
        side.PrefetchBegin(keys[at + beginAhead]);
      if (at + bytesAhead < keys.size())
        side.PrefetchBytes(keys[at + bytesAhead]);
    }
    writer.Function(keys[at]);
  }
  writer.Trailer(!given.ours.ends_with('\n') && !given.theirs.ends_with('\n'));
  result.clean = writer.Clean() && !result.bothReordered;
  if (result.clean && !writer.LoadsAsPut())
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
  std::array<Scanned, 3> scanned = Scan({sides.base, sides.ours, sides.theirs});
  if (std::ranges::any_of(scanned, [](const Scanned& side) { return side.binary; })) {
    result.kind = MergeResult::Kind::binary;
    result.clean = false;
    return result;
  }
  if (std::optional<MergeResult> byFunctions = MergeByFunctions(sides, scanned, markers, lineEnd))
    return std::move(*byFunctions);
  result.clean = MergeText(sides.base, sides.ours, sides.theirs, markers, result.output);
  return result;
}

}  // namespace dravik::merge
