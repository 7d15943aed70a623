#pragma once

#include "FunctionList.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>

namespace dravik {

// A view of a document's function list for Qt item views: it copies
// nothing, follows every change the list reports, and carries the list's
// selection both ways, so the list stays the one record of entries and
// selection. Display names are shown decoded as Latin-1, so every byte of a
// name shows as one character.
class FunctionListModel final : public QAbstractListModel, private FunctionListObserver {
  Q_OBJECT

 public:
  explicit FunctionListModel(FunctionList& list, QObject* parent = nullptr);
  ~FunctionListModel() override;

  // The list view asks for an index of every row each time it lays out its
  // rows, after every change; this answers without the base class's two
  // further virtual calls per row.
  QModelIndex index(int row, int column = 0,
                    const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The selection to give the view: it always shows the list's selection,
  // and a selection made in the view becomes the list's.
  QItemSelectionModel& Selection() { return selection_; }

 private:
  void ListAboutToBeReset() override;
  void ListReset() override;
  void EntryAboutToBeInserted(int index) override;
  void EntryInserted(int index) override;
  void EntryAboutToBeRemoved(int index) override;
  void EntryRemoved(int index) override;
  void SelectionChanged(int index) override;

  void ShowListSelection();
  void TakeViewSelection();

  FunctionList& list_;
  QItemSelectionModel selection_;
  // While the list changes, or this model sets the view's selection, the
  // view's selection signals say nothing new.
  bool changing_ = false;
};

}  // namespace dravik
