// SPDX-License-Identifier: BSD-2-Clause
#include "FunctionList.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>

namespace dravik {
namespace {

constexpr unsigned char FoldCase(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// A name in the display-name order: its folded bytes, and the first eight
// of them, zero-padded, as a number. Most comparisons end at the number
// without reading a name; the padding only makes names tie there, never
// changes their order. Folded names compare as std::string_view does
// (bytes as unsigned values, a prefix first).
struct NameKey {
  std::uint64_t prefix = 0;
  // A view into the caller's folded string, which must outlive the key and stay unchanged.
  std::string_view folded;
};

NameKey KeyOf(std::string_view folded) {
  NameKey key{0, folded};
  for (std::size_t byte = 0; byte < 8; ++byte) {
    const std::uint64_t value =
        byte < folded.size() ? static_cast<unsigned char>(folded[byte]) : 0u;
    // The first byte ends up highest, so comparing numbers compares bytes from the left: "ab"
    // gives 0x6162000000000000.
    key.prefix = key.prefix << 8 | value;
  }
  return key;
}

bool Before(const NameKey& left, const NameKey& right) {
  if (left.prefix != right.prefix)
    return left.prefix < right.prefix;
  // Reached when the first eight bytes tie, as for "a" and "a" plus a NUL; the lengths then decide
  // and the shorter comes first.
  return left.folded < right.folded;
}

// Appends name with A-Z folded to folded.
void AppendFolded(std::string_view name, std::string& folded) {
  const std::size_t start = folded.size();
  folded.append(name);
  for (std::size_t index = start; index < folded.size(); ++index)
    folded[index] = static_cast<char>(FoldCase(static_cast<unsigned char>(folded[index])));
}

}  // namespace

int CompareDisplayNames(std::string_view left, std::string_view right) {
  std::string leftFolded;
  std::string rightFolded;
  AppendFolded(left, leftFolded);
  AppendFolded(right, rightFolded);
  const NameKey a = KeyOf(leftFolded);
  const NameKey b = KeyOf(rightFolded);
  return Before(a, b) ? -1 : Before(b, a) ? 1 : 0;
}

void SortByDisplayName(std::vector<FunctionEntry>& entries) {
  // The names folded once, side by side in one block: a comparison then
  // folds nothing and reads no scattered names.
  std::size_t total = 0;
  for (const FunctionEntry& entry : entries)
    total += entry.name.size();
  std::string folded;
  folded.reserve(total);
  std::vector<std::size_t> starts;
  starts.reserve(entries.size() + 1);
  for (const FunctionEntry& entry : entries) {
    starts.push_back(folded.size());
    AppendFolded(entry.name, folded);
  }
  // The closing entry gives the last name an end too: "Ab" and "c" give starts 0, 2, 3.
  starts.push_back(folded.size());
  struct Sorted {
    NameKey key;
    std::size_t index = 0;
  };
  std::vector<Sorted> order;
  order.reserve(entries.size());
  for (std::size_t index = 0; index < entries.size(); ++index) {
    // The views are taken only once folded has stopped growing, since an append that reallocates
    // would leave them dangling.
    const std::string_view name =
        std::string_view(folded).substr(starts[index], starts[index + 1] - starts[index]);
    order.push_back(Sorted{KeyOf(name), index});
  }
  // Sorts small records instead of the entries; stability is what keeps equal names in their old
  // order.
  std::stable_sort(order.begin(), order.end(), [](const Sorted& left, const Sorted& right) {
    return Before(left.key, right.key);
  });
  std::vector<FunctionEntry> sorted;
  sorted.reserve(entries.size());
  // Each index occurs once in order, so no entry is moved from twice.
  for (const Sorted& item : order)
    sorted.push_back(std::move(entries[item.index]));
  entries = std::move(sorted);
}

void FunctionList::InsertAt(int index, FunctionEntry entry) {
  assert(index >= 0 && index <= Count());
  if (observer_)
    observer_->EntryAboutToBeInserted(index);
  entries_.insert(entries_.begin() + index, std::move(entry));
  if (observer_)
    observer_->EntryInserted(index);
  // Comes after the insertion because SetSelected checks against the new count: with three entries
  // and the last selected, index 3 is valid only now. An entry selected at index itself has moved
  // down as well; -1 never passes the test.
  if (selected_ >= index)
    SetSelected(selected_ + 1);
}

FunctionEntry FunctionList::RemoveAt(int index) {
  assert(index >= 0 && index < Count());
  // Cleared while the entry is still in the list, so the observer hears of the lost selection
  // before the removal starts. The adjustment at the end then sees -1 and does nothing.
  if (selected_ == index)
    SetSelected(-1);
  if (observer_)
    observer_->EntryAboutToBeRemoved(index);
  FunctionEntry entry = std::move(entries_[static_cast<std::size_t>(index)]);
  entries_.erase(entries_.begin() + index);
  if (observer_)
    observer_->EntryRemoved(index);
  // The selected entry has moved up by one: with 4 selected, removing 1 leaves it at 3. The
  // observer gets EntryRemoved first, and until this call Selected() still returns the old index.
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
  // Rotating only the stretch between the two indexes leaves the rest in place: in a b c d, moving
  // 0 to 2 gives b c a d, and moving 2 to 0 gives c a b d.
  const auto first = entries_.begin();
  if (from < to)
    std::rotate(first + from, first + from + 1, first + to + 1);
  else
    std::rotate(first + to, first + from, first + from + 1);
  if (observer_)
    observer_->EntryMoved(from, to);
  // Follows the same shift as the rotation: after a move from 1 to 3, a selection at 1 becomes 3,
  // one at 2 becomes 1, and one at 0 or 4 stays. With -1 no branch applies.
  int selected = selected_;
  if (selected == from)
    selected = to;
  else if (from < selected && selected <= to)
    --selected;
  else if (to <= selected && selected < from)
    ++selected;
  SetSelected(selected);
}

void FunctionList::RemoveAll() {
  Assign({});
}

void FunctionList::Assign(std::vector<FunctionEntry> entries) {
  // Done before the reset begins, while the old index still fits the old entries.
  if (selected_ != -1)
    SetSelected(-1);
  if (observer_)
    observer_->ListAboutToBeReset();
  entries_ = std::move(entries);
  if (observer_)
    observer_->ListReset();
}

void FunctionList::SetSelected(int index) {
  if (index < 0 || index >= Count())
    index = -1;
  // Tested after out-of-range values have become -1, so clearing an empty selection, or choosing
  // the same entry again, sends no notice.
  if (index == selected_)
    return;
  // Stored before the notice, so an observer that calls Selected() from it gets the new index.
  selected_ = index;
  if (observer_)
    observer_->SelectionChanged(selected_);
}

}  // namespace dravik
