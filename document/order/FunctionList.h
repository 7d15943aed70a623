// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "ChunkedArray.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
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

// Frees a range record only where it owns it: one made with
// std::make_unique is the entry's own until a list takes it; one taken out
// of a list stays the list's, so that an entry put back keeps its record.
struct RangeRelease {
  bool owned = true;
  RangeRelease() = default;
  explicit RangeRelease(bool isOwned) : owned(isOwned) {}
  // Implicit, so that a std::unique_ptr<FunctionRange> converts.
  RangeRelease(std::default_delete<FunctionRange> /*unused*/) {}
  void operator()(FunctionRange* range) const {
    if (owned)
      delete range;
  }
};
using RangeHandle = std::unique_ptr<FunctionRange, RangeRelease>;

// One entry outside a list: the display name (the bytes of the file) and its
// range. An entry taken out of a list refers to the list's record, valid
// until the list is emptied or loaded anew.
struct FunctionEntry {
  std::string name;
  RangeHandle range;
};

// The display-name order of a sorted list: bytes compared as unsigned
// values over the whole name (NUL included), only A-Z folded to lower case,
// a name that is a prefix of another first. Negative, zero or positive like
// strcmp.
int CompareDisplayNames(std::string_view left, std::string_view right);

// That order over count names that nameOf gives by index: the indexes in
// that order, equal names in their given order (as inserting each after
// its equals would).
std::vector<std::uint32_t> DisplayNameOrder(
    std::uint32_t count, const std::function<std::string_view(std::uint32_t)>& nameOf);
std::vector<std::uint32_t> DisplayNameOrder(std::span<const std::string_view> names);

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

// A whole list as a load builds it: every name in one store, one range
// record per function in file order, and the list's order as indexes of
// those functions. No entry costs an allocation of its own.
struct LoadedFunctions {
  NameStore names;
  ChunkedArray<std::uint64_t> nameOf;  // per function, its name in names
  ChunkedArray<FunctionRange> ranges;
  std::vector<std::uint32_t> order;

  std::string_view NameOf(std::size_t index) const { return names.At(nameOf[index]); }
};

// The ordered function list the user arranges; the order is the order a save
// writes. It owns the ranges of its entries and has at most one selected
// entry (-1 for none). Indexes passed in must be valid unless said otherwise.
//
// Entries are small records over one block of names and one block of range
// records; a record keeps its address while its entry moves.
class FunctionList {
 public:
  FunctionList();
  ~FunctionList();
  FunctionList(const FunctionList&) = delete;
  FunctionList& operator=(const FunctionList&) = delete;

  int Count() const { return static_cast<int>(entries_.size()); }
  FunctionRange& RangeAt(int index) const {
    return *entries_[static_cast<std::size_t>(index)].range;
  }
  std::string_view NameAt(int index) const;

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
  // Replaces the whole list at once with what a load built (one reset for
  // an observer), taking its blocks as they are; nothing is selected
  // afterwards.
  void Assign(LoadedFunctions loaded);
  // Puts the entries in the order of order (each index of the list once):
  // one reset for an observer, nothing selected afterwards.
  void Reorder(std::span<const int> order);

  // The position of a range record of the last load in that load's file
  // order, or -1 for a record from elsewhere.
  std::int64_t LoadedIndexOf(const FunctionRange& range) const {
    return loadedRanges_.IndexOf(&range);
  }

  int Selected() const { return selected_; }
  // An index outside the list selects nothing.
  void SetSelected(int index);

  // At most one observer; null to detach.
  void SetObserver(FunctionListObserver* observer) { observer_ = observer; }

 private:
  struct Slot {
    std::uint64_t name = 0;  // in names_
    FunctionRange* range = nullptr;
  };
  Slot Take(FunctionEntry entry);
  void Reset();

  static constexpr std::uint64_t noName = ~std::uint64_t{0};

  NameStore names_;
  std::uint64_t lastRemovedName_ = noName;  // its name stays in names_ for a move
  ChunkedArray<FunctionRange> loadedRanges_;
  std::vector<std::unique_ptr<FunctionRange>> adoptedRanges_;  // records given from outside
  std::vector<Slot> entries_;
  int selected_ = -1;
  FunctionListObserver* observer_ = nullptr;
};

}  // namespace dravik
