// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// The lines one listed function occupies: its block and, where one follows,
// the empty lines and the prototype block after it.
struct FunctionRange {
  std::int32_t firstLine = 0;
  std::int32_t lastLine = 0;
  bool noPrototype = false;

  friend bool operator==(const FunctionRange&, const FunctionRange&) = default;
};

// One entry of the list: the display name (the bytes of the file) and the
// range it owns.
struct FunctionEntry {
  std::string name;
  std::unique_ptr<FunctionRange> range;
};

// The display-name order of a sorted list: bytes compared as unsigned
// values over the whole name (NUL included), only A-Z folded to lower case,
// a name that is a prefix of another first. Negative, zero or positive like
// strcmp.
int CompareDisplayNames(std::string_view left, std::string_view right);

// Puts entries in that order; entries whose names compare equal keep the
// order they had (as inserting each after its equals would).
void SortByDisplayName(std::vector<FunctionEntry>& entries);

// Told of every change of a FunctionList, before and after, so that a view
// (a Qt item model) can follow without copying the list.
class FunctionListObserver {
 public:
  virtual ~FunctionListObserver() = default;
  virtual void ListAboutToBeReset() {}
  virtual void ListReset() {}
  virtual void EntryAboutToBeInserted(int /*index*/) {}
  virtual void EntryInserted(int /*index*/) {}
  virtual void EntryAboutToBeRemoved(int /*index*/) {}
  virtual void EntryRemoved(int /*index*/) {}
  virtual void EntryAboutToBeMoved(int /*from*/, int /*to*/) {}
  virtual void EntryMoved(int /*from*/, int /*to*/) {}
  virtual void SelectionChanged(int /*index*/) {}
};

// The ordered function list the user arranges; the order is the order a save
// writes. It owns the ranges of its entries and has at most one selected
// entry (-1 for none). Indexes passed in must be valid unless said otherwise.
class FunctionList {
 public:
  int Count() const { return static_cast<int>(entries_.size()); }
  FunctionRange& RangeAt(int index) const {
    return *entries_[static_cast<std::size_t>(index)].range;
  }
  const std::string& NameAt(int index) const {
    return entries_[static_cast<std::size_t>(index)].name;
  }

  // index may be Count(); the entries from there on move down by one.
  void InsertAt(int index, FunctionEntry entry);
  // The entry leaves the list; its range lives on in the returned entry.
  FunctionEntry RemoveAt(int index);
  // The entry at from goes to index to, the entries between shifting by
  // one: one change (the observer hears a move, not a removal and an
  // insertion). The selection stays on the entry it was on.
  void MoveEntry(int from, int to);
  // Frees every range and empties the list.
  void RemoveAll();
  // Replaces the whole list at once (one reset for an observer); nothing
  // is selected afterwards.
  void Assign(std::vector<FunctionEntry> entries);

  int Selected() const { return selected_; }
  // An index outside the list selects nothing.
  void SetSelected(int index);

  // At most one observer; null to detach.
  void SetObserver(FunctionListObserver* observer) { observer_ = observer; }

 private:
  std::vector<FunctionEntry> entries_;
  int selected_ = -1;
  FunctionListObserver* observer_ = nullptr;
};

}  // namespace dravik
