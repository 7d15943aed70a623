// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "order/FunctionList.h"

namespace dravik {

class ListBox;

// Keeps a list box equal to a function list, entries and selection: the
// function list is the one record, the box only shows it. Each change of
// the list is one change of the box (an insert, a removal, a move); a whole
// new list (a load, emptying) reaches the box with its redraw off, so it is
// shown once however long it is. The box's own selection changes come back
// through the owner (Form1), which sets the list's.
class ListMirror final : private FunctionListObserver {
 public:
  explicit ListMirror(FunctionList& list);
  ~ListMirror() override;
  ListMirror(const ListMirror&) = delete;
  ListMirror& operator=(const ListMirror&) = delete;

  // Shows the list in box from now on, filled with what the list holds now;
  // null shows it nowhere. The box must outlive the binding.
  void Show(ListBox* box);

 private:
  void ListReset() override;
  void EntryInserted(int index) override;
  void EntryRemoved(int index) override;
  void EntryMoved(int from, int to) override;
  void SelectionChanged(int index) override;

  void Fill();

  FunctionList& list_;
  ListBox* box_ = nullptr;
};

}  // namespace dravik
