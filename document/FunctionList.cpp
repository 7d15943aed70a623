#include "FunctionList.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace dravik {
namespace {

constexpr unsigned char FoldCase(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

int CompareDisplayNames(std::string_view left, std::string_view right) {
  const std::size_t common = std::min(left.size(), right.size());
  // Names share long prefixes ("UpdateCommands…"), and bytes that are equal
  // fold equal: step over the equal stretch eight bytes at a time.
  std::size_t index = 0;
  while (index + 8 <= common && std::memcmp(left.data() + index, right.data() + index, 8) == 0)
    index += 8;
  for (; index < common; ++index) {
    const unsigned char a = FoldCase(static_cast<unsigned char>(left[index]));
    const unsigned char b = FoldCase(static_cast<unsigned char>(right[index]));
    if (a != b)
      return a < b ? -1 : 1;
  }
  if (left.size() == right.size())
    return 0;
  return left.size() < right.size() ? -1 : 1;
}

void AppendFoldedName(std::string_view name, std::string& folded) {
  const std::size_t start = folded.size();
  folded.append(name);
  for (std::size_t index = start; index < folded.size(); ++index)
    folded[index] = static_cast<char>(FoldCase(static_cast<unsigned char>(folded[index])));
}

void FunctionList::Append(FunctionEntry entry) {
  InsertAt(Count(), std::move(entry));
}

void FunctionList::InsertAt(int index, FunctionEntry entry) {
  assert(index >= 0 && index <= Count());
  if (observer_)
    observer_->EntryAboutToBeInserted(index);
  entries_.insert(entries_.begin() + index, std::move(entry));
  if (observer_)
    observer_->EntryInserted(index);
  if (selected_ >= index)
    SetSelected(selected_ + 1);
}

void FunctionList::InsertSorted(FunctionEntry entry) {
  const auto place = std::upper_bound(entries_.begin(), entries_.end(), entry.name,
                                      [](const std::string& name, const FunctionEntry& other) {
                                        return CompareDisplayNames(name, other.name) < 0;
                                      });
  InsertAt(static_cast<int>(place - entries_.begin()), std::move(entry));
}

FunctionEntry FunctionList::RemoveAt(int index) {
  assert(index >= 0 && index < Count());
  if (selected_ == index)
    SetSelected(-1);
  if (observer_)
    observer_->EntryAboutToBeRemoved(index);
  FunctionEntry entry = std::move(entries_[static_cast<std::size_t>(index)]);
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
  const auto first = entries_.begin();
  if (from < to)
    std::rotate(first + from, first + from + 1, first + to + 1);
  else
    std::rotate(first + to, first + from, first + from + 1);
  if (observer_)
    observer_->EntryMoved(from, to);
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
  if (index == selected_)
    return;
  selected_ = index;
  if (observer_)
    observer_->SelectionChanged(selected_);
}

}  // namespace dravik
