/*
 * Passes a function list's changes on to Qt views and keeps the list's selection and the view's
 * equal. Each change arrives as a pair of calls around it, which become Qt's begin and end calls.
 * The flag changing_ is set between them and while the selection is written, so that the view's
 * signals do not travel back to the list.
 */
#include "FunctionListModel.h"

namespace dravik {

// The closing call shows a selection the list already had. The list must outlive this model, whose
// destructor still calls it.
FunctionListModel::FunctionListModel(FunctionList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), selection_(this) {
  list_.SetObserver(this);
  connect(&selection_, &QItemSelectionModel::selectionChanged, this,
          [this] { TakeViewSelection(); });
  ShowListSelection();
}

FunctionListModel::~FunctionListModel() {
  list_.SetObserver(nullptr);
}

QModelIndex FunctionListModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || column != 0 || row < 0 || row >= list_.Count())
    return {};
  return createIndex(row, column);
}

int FunctionListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.Count();
}

QVariant FunctionListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
    return {};
  // Passing the size keeps a name whole even if it holds a zero byte.
  const std::string& name = list_.NameAt(index.row());
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

void FunctionListModel::ListAboutToBeReset() {
  changing_ = true;
  beginResetModel();
}

// The flag must be cleared before ShowListSelection, which otherwise returns at once and leaves
// the view without the list's selection.
void FunctionListModel::ListReset() {
  endResetModel();
  changing_ = false;
  ShowListSelection();
}

void FunctionListModel::EntryAboutToBeInserted(int index) {
  changing_ = true;
  beginInsertRows(QModelIndex(), index, index);
}

void FunctionListModel::EntryInserted(int /*index*/) {
  endInsertRows();
  changing_ = false;
  ShowListSelection();
}

void FunctionListModel::EntryAboutToBeRemoved(int index) {
  changing_ = true;
  beginRemoveRows(QModelIndex(), index, index);
}

void FunctionListModel::EntryRemoved(int /*index*/) {
  endRemoveRows();
  changing_ = false;
  ShowListSelection();
}

void FunctionListModel::SelectionChanged(int /*index*/) {
  ShowListSelection();
}

// Setting the selection emits selectionChanged at once; the flag makes TakeViewSelection ignore
// that echo.
void FunctionListModel::ShowListSelection() {
  if (changing_)
    return;
  changing_ = true;
  const int selected = list_.Selected();
  if (selected < 0) {
    selection_.clear();
  } else {
    selection_.setCurrentIndex(index(selected), QItemSelectionModel::ClearAndSelect);
  }
  changing_ = false;
}

// An empty selection is passed on as -1, matching the negative value that ShowListSelection reads
// as none.
void FunctionListModel::TakeViewSelection() {
  if (changing_)
    return;
  const QModelIndexList rows = selection_.selectedRows();
  list_.SetSelected(rows.isEmpty() ? -1 : rows.first().row());
}

}  // namespace dravik
