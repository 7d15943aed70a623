// SPDX-License-Identifier: BSD-2-Clause
#include "ListMirror.h"

#include "Toolkit.h"

namespace dravik {

// Repeats each change of the list on the bound box by index, so the two stay equal only if the
// changes arrive in order. With no box bound they are dropped, and a later Show fills from the
// list. The list must outlive this object, whose destructor still calls it.
ListMirror::ListMirror(FunctionList& list) : list_(list) {
  list_.SetObserver(this);
}

ListMirror::~ListMirror() {
  list_.SetObserver(nullptr);
}

void ListMirror::Show(ListBox* box) {
  box_ = box;
  Fill();
}

void ListMirror::Fill() {
  if (!box_)
    return;
  box_->SetRedraw(false);
  box_->RemoveAll();
  for (int index = 0; index < list_.Count(); ++index)
    box_->InsertAt(index, list_.NameAt(index));
  // The entries must be in before one can be selected by index.
  box_->SetSelected(list_.Selected());
  box_->SetRedraw(true);
}

void ListMirror::ListReset() {
  Fill();
}

void ListMirror::EntryInserted(int index) {
  if (box_)
    box_->InsertAt(index, list_.NameAt(index));
}

void ListMirror::EntryRemoved(int index) {
  if (box_)
    box_->RemoveAt(index);
}

void ListMirror::EntryMoved(int from, int to) {
  if (box_)
    box_->MoveEntry(from, to);
}

void ListMirror::SelectionChanged(int index) {
  if (box_ && box_->Selected() != index)
    box_->SetSelected(index);
}

}  // namespace dravik
