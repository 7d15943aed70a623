// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <QAbstractListModel>

#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// The entries of lb_1 for Qt's list view: one text per row, kept as the
// bytes of a function name and shown decoded as Latin-1, so every byte
// shows as one character. Each change is one change of the model (rows
// inserted, removed or moved), except while redraw is off: the first change
// then begins a reset and SetRedraw(true) ends it, so that 100,000 entries
// arrive in one reset instead of row by row.
class ListBoxModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit ListBoxModel(QObject* parent = nullptr);

  // The list view asks for an index of every row each time it lays out its
  // rows, after every change; this answers without the base class's two
  // further virtual calls per row.
  QModelIndex index(int row, int column = 0,
                    const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  int Count() const { return static_cast<int>(names_.size()); }
  void InsertAt(int index, std::string_view name);
  void RemoveAt(int index);
  void RemoveAll();
  void MoveEntry(int from, int to);
  void SetRedraw(bool on);
  // Whether a reset is under way (redraw off and something changed).
  bool Resetting() const { return resetting_; }

 private:
  // True when the change must tell the views itself (redraw on).
  bool BeginChange();

  std::vector<std::string> names_;
  bool redraw_ = true;
  bool resetting_ = false;
};

}  // namespace dravik
