// SPDX-License-Identifier: BSD-2-Clause
#include "ListBoxModel.h"

#include "order/MovePosition.h"

#include <algorithm>

namespace dravik {

// Keeps the row texts in one vector and tells Qt's views about edits to it. An edit first asks
// BeginChange, before touching the vector: true means it makes its own begin and end calls, false
// means an open reset already covers it. SetRedraw(true) closes that reset, so views learn of the
// new rows only then.
ListBoxModel::ListBoxModel(QObject* parent) : QAbstractListModel(parent) {}

QModelIndex ListBoxModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || column != 0 || row < 0 || row >= Count())
    return {};
  return createIndex(row, column);
}

int ListBoxModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
    return {};
  // checkIndex has bounded the row by rowCount, so the subscript stays in range.
  const std::string& name = names_[static_cast<std::size_t>(index.row())];
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

bool ListBoxModel::BeginChange() {
  if (redraw_)
    return true;
  if (!resetting_) {
    beginResetModel();
    resetting_ = true;
  }
  return false;
}

// An index equal to Count() appends.
void ListBoxModel::InsertAt(int index, std::string_view name) {
  const bool tell = BeginChange();
  if (tell)
    beginInsertRows(QModelIndex(), index, index);
  names_.insert(names_.begin() + index, std::string(name));
  if (tell)
    endInsertRows();
}

void ListBoxModel::RemoveAt(int index) {
  const bool tell = BeginChange();
  if (tell)
    beginRemoveRows(QModelIndex(), index, index);
  names_.erase(names_.begin() + index);
  if (tell)
    endRemoveRows();
}

void ListBoxModel::RemoveAll() {
  const bool tell = BeginChange();
  if (tell)
    beginResetModel();
  names_.clear();
  if (tell)
    endResetModel();
}

void ListBoxModel::MoveEntry(int from, int to) {
  if (from == to)
    return;
  // With from 1 and to 3, Qt is given row 4; with from 3 and to 1, row 1.
  const bool tell = BeginChange();
  // Qt names the row the moved one goes before, in the rows as they were.
  if (tell)
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
  MoveElement(names_.begin(), from, to);
  if (tell)
    endMoveRows();
}

void ListBoxModel::SetRedraw(bool on) {
  redraw_ = on;
  if (on && resetting_) {
    // Cleared first, so that slots run by endResetModel see Resetting() as false.
    resetting_ = false;
    endResetModel();
  }
}

}  // namespace dravik
