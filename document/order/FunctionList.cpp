// SPDX-License-Identifier: BSD-2-Clause
#include "order/FunctionList.h"

#include "AlignedBuffer.h"
#include "order/MovePosition.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <numeric>
#include <string>

namespace dravik {
namespace {

constexpr std::uint64_t nameLengthMask = (std::uint64_t{1} << NameStore::lengthBits) - 1;

constexpr unsigned char FoldCase(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Eight folded bytes of a name from `from` on as one number, the first the
// highest, zero-padded past the end; and how the name stands to that
// stretch: 0 to 8 the count of its bytes there when it ends within it, 9
// when it runs on. Names compare as (chunk, rank) at each stretch in turn:
// a padding zero ties with a NUL byte, and then the shorter name is a
// prefix of the longer one and goes first.
struct Chunk {
  std::uint64_t bits = 0;
  std::uint8_t rank = 0;
};

Chunk ChunkOf(std::string_view name, std::size_t from) {
  Chunk chunk;
  const std::size_t left = name.size() > from ? name.size() - from : 0;
  const std::size_t count = std::min<std::size_t>(left, 8);
  for (std::size_t byte = 0; byte < 8; ++byte) {
    const std::uint64_t value =
        byte < count ? FoldCase(static_cast<unsigned char>(name[from + byte])) : 0u;
    chunk.bits = chunk.bits << 8 | value;
  }
  chunk.rank = static_cast<std::uint8_t>(left > 8 ? 9 : left);
  return chunk;
}

struct Keyed {
  std::uint64_t bits = 0;
  std::uint32_t index = 0;
  std::uint8_t rank = 0;
};

bool SameKey(const Keyed& left, const Keyed& right) {
  return left.bits == right.bits && left.rank == right.rank;
}

using NameOf = std::function<std::string_view(std::uint32_t)>;

// Asks for the memory at `address` ahead of its use.
inline void Prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}

// Each key's stretch of its name at `from`. All the names are looked up,
// and their bytes asked for, before any is read: tied names lie anywhere
// in memory, and misses taken side by side cost about as much as one.
void ReadStretches(const NameOf& nameOf, std::span<Keyed> keys, std::size_t from) {
  std::vector<std::string_view> names;
  names.reserve(keys.size());
  for (const Keyed& key : keys) {
    names.push_back(nameOf(key.index));
    if (names.back().size() > from)
      Prefetch(names.back().data() + from);
  }
  for (std::size_t at = 0; at < keys.size(); ++at) {
    const Chunk chunk = ChunkOf(names[at], from);
    keys[at].bits = chunk.bits;
    keys[at].rank = chunk.rank;
  }
}

bool StretchBefore(const Keyed& left, const Keyed& right) {
  return left.bits != right.bits ? left.bits < right.bits : left.rank < right.rank;
}

// Most runs of ties are two or three names: an insertion sort, which is
// stable, spares them the stable sort's buffer.
void SortKeysStably(std::span<Keyed> keys) {
  constexpr std::size_t fewKeys = 16;
  if (keys.size() > fewKeys) {
    std::stable_sort(keys.begin(), keys.end(), StretchBefore);
    return;
  }
  for (std::size_t next = 1; next < keys.size(); ++next) {
    const Keyed key = keys[next];
    std::size_t at = next;
    for (; at > 0 && StretchBefore(key, keys[at - 1]); --at)
      keys[at] = keys[at - 1];
    keys[at] = key;
  }
}

// Orders, stably, keys whose stretch at `from` is read: by that stretch,
// then the ties that run on by the stretches after it.
void OrderByStretch(const NameOf& nameOf, std::span<Keyed> keys, std::size_t from);

// Orders, stably, keys that tie on every stretch before `from`.
void SortTies(const NameOf& nameOf, std::span<Keyed> keys, std::size_t from) {
  ReadStretches(nameOf, keys, from);
  OrderByStretch(nameOf, keys, from);
}

void OrderByStretch(const NameOf& nameOf, std::span<Keyed> keys, std::size_t from) {
  SortKeysStably(keys);
  for (std::size_t start = 0; start < keys.size();) {
    std::size_t stop = start + 1;
    while (stop < keys.size() && SameKey(keys[stop], keys[start]))
      ++stop;
    if (stop - start > 1 && keys[start].rank == 9)
      SortTies(nameOf, keys.subspan(start, stop - start), from + 8);
    start = stop;
  }
}

}  // namespace

int CompareDisplayNames(std::string_view left, std::string_view right) {
  for (std::size_t from = 0;; from += 8) {
    const Chunk a = ChunkOf(left, from);
    const Chunk b = ChunkOf(right, from);
    if (a.bits != b.bits)
      return a.bits < b.bits ? -1 : 1;
    if (a.rank != b.rank)
      return a.rank < b.rank ? -1 : 1;
    if (a.rank != 9)
      return 0;
  }
}

namespace {

// The first 24 folded bytes of a name, zero-padded, and its rank: its
// length when it ends within them, 25 when it runs on. Most names differ
// there, so the sort compares records side by side and reads no name;
// the index breaks ties, which keeps equal names in their order.
struct Head {
  std::uint64_t bits[3] = {};
  std::uint32_t index = 0;
  std::uint32_t rank = 0;
};

constexpr std::size_t headBytes = 24;

// Eight bytes folded at once: A-Z, and no byte with its top bit set, gain
// 0x20. Each byte's low seven bits plus a bias carry into its top bit where
// they reach 'A', and again where they pass 'Z'.
constexpr std::uint64_t FoldWord(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t tops = 0x8080808080808080u;
  const std::uint64_t low = word & ~tops;
  const std::uint64_t fromA = low + ones * (0x80 - 'A');
  const std::uint64_t pastZ = low + ones * (0x80 - 'Z' - 1);
  const std::uint64_t upper = fromA & ~pastZ & ~word & tops;
  return word | upper >> 2;
}

// Eight bytes as one number, the first the highest.
std::uint64_t BigEndianWord(const unsigned char* bytes) {
  std::uint64_t word = 0;
  for (std::size_t byte = 0; byte < 8; ++byte)
    word = word << 8 | bytes[byte];
  return word;
}

// Inline, though it is made in several places: a call per name costs the
// sort about a twentieth.
inline Head HeadOf(std::string_view name, std::uint32_t index) {
  Head head;
  unsigned char bytes[headBytes] = {};
  if (!name.empty())
    std::memcpy(bytes, name.data(), std::min(name.size(), headBytes));
  for (std::size_t chunk = 0; chunk < 3; ++chunk)
    head.bits[chunk] = FoldWord(BigEndianWord(bytes + 8 * chunk));
  head.index = index;
  head.rank = static_cast<std::uint32_t>(std::min(name.size(), headBytes + 1));
  return head;
}

bool HeadBefore(const Head& left, const Head& right) {
  for (std::size_t chunk = 0; chunk < 3; ++chunk) {
    if (left.bits[chunk] != right.bits[chunk])
      return left.bits[chunk] < right.bits[chunk];
  }
  if (left.rank != right.rank)
    return left.rank < right.rank;
  return left.index < right.index;
}

bool SameHead(const Head& left, const Head& right) {
  return std::equal(std::begin(left.bits), std::end(left.bits), std::begin(right.bits)) &&
         left.rank == right.rank;
}

// A lambda, not the function's address, so that the comparison inlines.
constexpr auto headOrder = [](const Head& left, const Head& right) {
  return HeadBefore(left, right);
};

// From this many names on, the records are dealt into buckets first (a
// sample sort): one sort over them all would pass over records that no
// longer sit in the caches, level after level.
constexpr std::size_t dealtFrom = std::size_t{1} << 14;
// Names per bucket, about: 1,024 to 2,047 records (32 to 64 KB) sort
// within the core's own cache.
constexpr std::size_t bucketNames = std::size_t{1} << 11;
// At most 2,048 buckets: the splitters (64 KB) stay close to the core.
constexpr unsigned mostLevels = 11;
// Sampled heads per bucket: more make the buckets more even.
constexpr std::size_t samplesPerBucket = 8;

// The splitters as a complete binary tree, node n's children at 2n and
// 2n + 1, the root at 1: a head finds its bucket by one comparison per
// level, with no branch to mispredict on the way down.
struct Splitters {
  std::vector<Head> tree;  // [0] unused; its size is the count of buckets
  unsigned levels = 0;
};

// Whether a splitter goes before a head: HeadBefore without the index,
// computed without a branch (the outcome is a coin toss the processor
// cannot predict). Heads that differ only by index go the same way at
// every splitter, so a run of names alike in all 24 bytes shares one
// bucket, and the ties within it are put in order there.
bool SplitterBefore(const Head& splitter, const Head& head) {
  const bool rank = splitter.rank < head.rank;
  const bool third =
      (splitter.bits[2] < head.bits[2]) | ((splitter.bits[2] == head.bits[2]) & rank);
  const bool second =
      (splitter.bits[1] < head.bits[1]) | ((splitter.bits[1] == head.bits[1]) & third);
  return (splitter.bits[0] < head.bits[0]) | ((splitter.bits[0] == head.bits[0]) & second);
}

// Several heads go down the tree side by side, so that the loads of one
// level overlap instead of each waiting for the comparison before it.
constexpr std::size_t sideBySide = 8;

// The bucket of each of count heads: the number of splitters before it.
// The buckets, taken in turn and each sorted, hold the heads in order.
void BucketsOfGroup(const Splitters& splitters, const Head* heads, std::size_t count,
                    std::uint16_t* of) {
  std::size_t node[sideBySide];
  std::fill(node, node + count, std::size_t{1});
  for (unsigned level = 0; level < splitters.levels; ++level) {
    for (std::size_t at = 0; at < count; ++at)
      node[at] = 2 * node[at] +
                 static_cast<std::size_t>(SplitterBefore(splitters.tree[node[at]], heads[at]));
  }
  for (std::size_t at = 0; at < count; ++at)
    of[at] = static_cast<std::uint16_t>(node[at] - splitters.tree.size());
}

// Splitters from a sample of the names, taken at fixed pseudo-random
// places so that any order of the input gives even buckets.
Splitters SplittersOf(std::uint32_t count, const NameOf& nameOf) {
  Splitters splitters;
  const std::size_t wanted = count / bucketNames;
  splitters.levels = std::min(static_cast<unsigned>(std::bit_width(wanted)), mostLevels);
  const std::size_t buckets = std::size_t{1} << splitters.levels;
  std::vector<Head> sample(buckets * samplesPerBucket);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (Head& head : sample) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const auto index = static_cast<std::uint32_t>((state >> 32) % count);
    head = HeadOf(nameOf(index), index);
  }
  std::sort(sample.begin(), sample.end(), headOrder);
  splitters.tree.resize(buckets);
  // Node n at depth d, place p within it, is the splitter of in-order rank
  // (2p + 1) * 2^(levels - 1 - d) - 1.
  for (std::size_t node = 1; node < buckets; ++node) {
    const auto depth = static_cast<unsigned>(std::bit_width(node) - 1);
    const std::size_t place = node - (std::size_t{1} << depth);
    const std::size_t rank = ((2 * place + 1) << (splitters.levels - 1 - depth)) - 1;
    splitters.tree[node] = sample[(rank + 1) * samplesPerBucket];
  }
  return splitters;
}

// Each head's bucket, and where each bucket starts (the last entry the end).
struct Buckets {
  std::vector<std::uint16_t> of;
  std::vector<std::size_t> starts;
};

// The heads of the names in their given order, each put in its bucket as
// it is made, while it is still in the cache.
Buckets HeadsInBuckets(const Splitters& splitters, std::uint32_t count, const NameOf& nameOf,
                       std::span<Head> heads) {
  Buckets buckets{std::vector<std::uint16_t>(count),
                  std::vector<std::size_t>(splitters.tree.size() + 1, 0)};
  for (std::uint32_t from = 0; from < count; from += sideBySide) {
    const std::uint32_t stop = std::min<std::uint32_t>(from + sideBySide, count);
    for (std::uint32_t index = from; index < stop; ++index)
      heads[index] = HeadOf(nameOf(index), index);
    BucketsOfGroup(splitters, heads.data() + from, stop - from, buckets.of.data() + from);
  }
  for (const std::uint16_t bucket : buckets.of)
    ++buckets.starts[bucket + 1u];
  std::partial_sum(buckets.starts.begin(), buckets.starts.end(), buckets.starts.begin());
  return buckets;
}

// Moves each head into its bucket in place, along cycles: a head taken
// out goes to the next free place of its bucket and takes up the one that
// stood there, until one for the starting bucket comes round. No second
// copy of the records is needed.
void Deal(std::span<Head> heads, Buckets& buckets) {
  std::vector<std::size_t> next(buckets.starts.begin(), buckets.starts.end() - 1);
  for (std::size_t bucket = 0; bucket < next.size(); ++bucket) {
    while (next[bucket] < buckets.starts[bucket + 1]) {
      Head moving = heads[next[bucket]];
      std::uint16_t of = buckets.of[next[bucket]];
      while (of != bucket) {
        const std::size_t to = next[of]++;
        std::swap(moving, heads[to]);
        std::swap(of, buckets.of[to]);
      }
      heads[next[bucket]++] = moving;
    }
  }
}

// The indexes of sorted heads into order; names alike in all 24 bytes
// that run on are ordered by what follows. The names of all such runs are
// read together.
void PutInOrder(const NameOf& nameOf, std::span<const Head> heads, std::span<std::uint32_t> order) {
  for (std::size_t index = 0; index < heads.size(); ++index)
    order[index] = heads[index].index;
  std::vector<Keyed> tied;
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [start, stop) in heads
  for (std::size_t start = 0; start < heads.size();) {
    std::size_t stop = start + 1;
    while (stop < heads.size() && SameHead(heads[stop], heads[start]))
      ++stop;
    if (stop - start > 1 && heads[start].rank == headBytes + 1) {
      runs.emplace_back(start, stop);
      for (std::size_t at = start; at < stop; ++at)
        tied.push_back(Keyed{0, heads[at].index, 0});
    }
    start = stop;
  }
  ReadStretches(nameOf, tied, headBytes);
  std::span<Keyed> left(tied);
  for (const auto& [start, stop] : runs) {
    const std::span<Keyed> run = left.first(stop - start);
    OrderByStretch(nameOf, run, headBytes);
    for (std::size_t at = start; at < stop; ++at)
      order[at] = run[at - start].index;
    left = left.subspan(run.size());
  }
}

// Many names: dealt into buckets by splitters, then each bucket sorted and
// put in order while its records sit in the cache.
void PutInOrderDealt(std::uint32_t count, const NameOf& nameOf, std::span<std::uint32_t> order) {
  // Left unset, as a million records are not worth zeroing first, and on
  // huge pages where there are enough of them: fresh memory costs the
  // system far less so (32 MB at a million names).
  const AlignedBuffer storage(std::size_t{count} * sizeof(Head));
  const std::span<Head> heads(reinterpret_cast<Head*>(storage.data()), count);  // NOLINT
  Buckets buckets = HeadsInBuckets(SplittersOf(count, nameOf), count, nameOf, heads);
  Deal(heads, buckets);
  for (std::size_t bucket = 0; bucket + 1 < buckets.starts.size(); ++bucket) {
    const std::size_t start = buckets.starts[bucket];
    const std::size_t size = buckets.starts[bucket + 1] - start;
    const std::span<Head> dealt = heads.subspan(start, size);
    std::sort(dealt.begin(), dealt.end(), headOrder);
    PutInOrder(nameOf, dealt, order.subspan(start, size));
  }
}

}  // namespace

std::vector<std::uint32_t> DisplayNameOrder(std::uint32_t count, const NameOf& nameOf) {
  if (count >= dealtFrom) {
    std::vector<std::uint32_t> order(count);
    PutInOrderDealt(count, nameOf, order);
    return order;
  }
  std::vector<Head> heads(count);
  for (std::uint32_t index = 0; index < count; ++index)
    heads[index] = HeadOf(nameOf(index), index);
  std::sort(heads.begin(), heads.end(), headOrder);
  std::vector<std::uint32_t> order(count);
  PutInOrder(nameOf, heads, order);
  return order;
}

std::vector<std::uint32_t> DisplayNameOrder(std::span<const std::string_view> names) {
  return DisplayNameOrder(static_cast<std::uint32_t>(names.size()),
                          [names](std::uint32_t index) { return names[index]; });
}

std::uint64_t NameStore::Append(std::string_view name) {
  if (name.empty())
    return 0;  // stands nowhere
  if (blockSize - used_ < name.size()) {
    // A name longer than a block has one of its own.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(blockSize, name.size())));
    used_ = 0;
  }
  const std::uint64_t start = (blocks_.size() - 1) << blockShift | used_;
  std::memcpy(blocks_.back().get() + used_, name.data(), name.size());
  used_ = name.size() > blockSize ? blockSize : used_ + name.size();
  return start << lengthBits | name.size();
}

FunctionList::FunctionList() = default;
FunctionList::~FunctionList() = default;

std::string_view FunctionList::NameAt(int index) const {
  return names_.At(entries_[static_cast<std::size_t>(index)].name);
}

// The entry's name into the block of names (unless it is the one just
// taken out of this list, as a move puts it back), its record into the
// list's keeping.
FunctionList::Slot FunctionList::Take(FunctionEntry entry) {
  assert(entry.name.size() <= nameLengthMask);
  Slot slot;
  const std::uint64_t removed = lastRemovedName_;
  if (removed != noName && entry.name == names_.At(removed))
    slot.name = removed;
  else
    slot.name = names_.Append(entry.name);
  lastRemovedName_ = noName;
  slot.range = entry.range.get();
  if (entry.range.get_deleter().owned)
    adoptedRanges_.emplace_back(entry.range.release());
  else
    static_cast<void>(entry.range.release());
  return slot;
}

void FunctionList::InsertAt(int index, FunctionEntry entry) {
  assert(index >= 0 && index <= Count());
  const Slot slot = Take(std::move(entry));
  if (observer_)
    observer_->EntryAboutToBeInserted(index);
  entries_.insert(entries_.begin() + index, slot);
  if (observer_)
    observer_->EntryInserted(index);
  if (selected_ >= index)
    SetSelected(selected_ + 1);
}

FunctionEntry FunctionList::RemoveAt(int index) {
  assert(index >= 0 && index < Count());
  if (selected_ == index)
    SetSelected(-1);
  if (observer_)
    observer_->EntryAboutToBeRemoved(index);
  lastRemovedName_ = entries_[static_cast<std::size_t>(index)].name;
  FunctionEntry entry{
      std::string(NameAt(index)),
      RangeHandle(entries_[static_cast<std::size_t>(index)].range, RangeRelease{false})};
  entries_.erase(entries_.begin() + index);
  if (observer_)
    observer_->EntryRemoved(index);
  if (selected_ > index)
    SetSelected(selected_ - 1);
  return entry;
}

void FunctionList::MoveEntry(int from, int to) {
  assert(from >= 0 && from < Count() && to >= 0 && to < Count());
  if (from == to)
    return;
  if (observer_)
    observer_->EntryAboutToBeMoved(from, to);
  MoveElement(entries_.begin(), from, to);
  if (observer_)
    observer_->EntryMoved(from, to);
  SetSelected(PositionAfterMove(selected_, from, to));
}

void FunctionList::Reset() {
  if (selected_ != -1)
    SetSelected(-1);
  if (observer_)
    observer_->ListAboutToBeReset();
}

void FunctionList::RemoveAll() {
  Reset();
  std::vector<Slot>().swap(entries_);
  names_.Clear();
  lastRemovedName_ = noName;
  loadedRanges_.Clear();
  std::vector<std::unique_ptr<FunctionRange>>().swap(adoptedRanges_);
  if (observer_)
    observer_->ListReset();
}

void FunctionList::Assign(LoadedFunctions loaded) {
  Reset();
  std::vector<Slot>().swap(entries_);
  std::vector<std::unique_ptr<FunctionRange>>().swap(adoptedRanges_);
  names_ = std::move(loaded.names);
  lastRemovedName_ = noName;
  loadedRanges_ = std::move(loaded.ranges);
  entries_.reserve(loaded.order.size());
  for (const std::uint32_t index : loaded.order)
    entries_.push_back(Slot{loaded.nameOf[index], &loadedRanges_[index]});
  if (observer_)
    observer_->ListReset();
}

void FunctionList::Reorder(std::span<const int> order) {
  assert(order.size() == entries_.size());
  std::vector<Slot> slots;
  slots.reserve(order.size());
  for (const int index : order)
    slots.push_back(entries_[static_cast<std::size_t>(index)]);
  Reset();
  entries_ = std::move(slots);
  if (observer_)
    observer_->ListReset();
}

void FunctionList::SetSelected(int index) {
  if (index < 0 || index >= Count())
    index = -1;
  if (index == selected_)
    return;
  selected_ = index;
  if (observer_)
    observer_->SelectionChanged(selected_);
}

}  // namespace dravik
