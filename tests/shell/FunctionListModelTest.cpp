// The list view's model over a function list: it follows every change,
// shows names as Latin-1, and carries the selection both ways.

#include "FunctionListModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace dravik;

namespace {

// The range is a fresh default one, as these tests look only at names and the selection.
FunctionEntry Entry(std::string name) {
  return {std::move(name), std::make_unique<FunctionRange>()};
}

QStringList Shown(const QAbstractItemModel& model) {
  QStringList names;
  for (int row = 0; row < model.rowCount(); ++row)
    names.append(model.index(row, 0).data().toString());
  return names;
}

// Gives -1 for no selection, so that it compares directly with the list's Selected().
int ViewSelection(FunctionListModel& model) {
  const QModelIndexList rows = model.Selection().selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

}  // namespace

// Qt Test runs each private slot as one test. Q_OBJECT in a .cpp file needs the .moc include at
// the end.
class FunctionListModelTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void followsEveryChangeOfTheList();
  void showsNameBytesAsLatin1();
  void selectionMadeInTheViewIsTheLists();
};

void FunctionListModelTest::followsEveryChangeOfTheList() {
  FunctionList list;
  FunctionListModel model(list);
  // Made before the first change, so that it checks the model's signals and indexes through all
  // the edits below; a violation fails the test.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

  std::vector<FunctionEntry> entries;
  entries.push_back(Entry("b()"));
  entries.push_back(Entry("d()"));
  list.Assign(std::move(entries));
  list.InsertAt(0, Entry("a()"));
  // The list holds a, b, d here, so c() belongs at index 2.
  list.InsertSorted(Entry("c()"));
  list.Append(Entry("e()"));
  QCOMPARE(Shown(model),
           (QStringList{QStringLiteral("a()"), QStringLiteral("b()"), QStringLiteral("c()"),
                        QStringLiteral("d()"), QStringLiteral("e()")}));

  list.SetSelected(3);
  QCOMPARE(ViewSelection(model), 3);
  list.RemoveAt(1);  // the selection moves up with its entry
  QCOMPARE(Shown(model), (QStringList{QStringLiteral("a()"), QStringLiteral("c()"),
                                      QStringLiteral("d()"), QStringLiteral("e()")}));
  QCOMPARE(list.Selected(), 2);
  QCOMPARE(ViewSelection(model), 2);
  // Compares view and list with each other, not with a fixed row.
  list.InsertAt(0, Entry("z()"));
  QCOMPARE(ViewSelection(model), list.Selected());
  // With its entry gone the selection must become empty, not pass to a neighbour.
  FunctionEntry selected = list.RemoveAt(list.Selected());
  QCOMPARE(ViewSelection(model), -1);

  list.RemoveAll();
  QCOMPARE(model.rowCount(), 0);
  QCOMPARE(ViewSelection(model), -1);
}

void FunctionListModelTest::showsNameBytesAsLatin1() {
  FunctionList list;
  FunctionListModel model(list);
  list.Append(Entry("caf\xE9()"));
  // The length is given because construction from the bare literal would stop at the zero byte: 3
  // + 1 + 4 = 8.
  list.Append(Entry(std::string("nul\0byte", 8)));
  QCOMPARE(Shown(model),
           (QStringList{QString::fromUtf8("caf\u00e9()"), QString::fromLatin1("nul\0byte", 8)}));
}

void FunctionListModelTest::selectionMadeInTheViewIsTheLists() {
  FunctionList list;
  FunctionListModel model(list);
  list.Append(Entry("a()"));
  list.Append(Entry("b()"));
  // Goes through the selection model, as a click in a view does, so the change has to travel from
  // there to the list.
  model.Selection().setCurrentIndex(model.index(1), QItemSelectionModel::ClearAndSelect);
  QCOMPARE(list.Selected(), 1);
  model.Selection().clearSelection();
  QCOMPARE(list.Selected(), -1);
}

QTEST_MAIN(FunctionListModelTest)
#include "FunctionListModelTest.moc"
