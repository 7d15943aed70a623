// SPDX-License-Identifier: BSD-2-Clause
// The entries of lb_1 as Qt sees them: every change is one change of the
// model (a move is a row move), redraw off makes one reset, names show as
// Latin-1, and QAbstractItemModelTester finds nothing wrong on the way.

#include "ListBoxModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace dravik;

namespace {

// Drives a ListBoxModel with no view attached and checks it from two sides: the rows read back
// through data(), and the signals that QSignalSpy objects count. Spies and the model tester count
// or check only what happens after they are attached, so where they stand among the calls decides
// what a test proves. Moves are table driven, with five one-letter entries so that an expected
// order can be written as one word.
QStringList Shown(const QAbstractItemModel& model) {
  QStringList names;
  for (int row = 0; row < model.rowCount(); ++row)
    names.append(model.index(row, 0).data().toString());
  return names;
}

QStringList Letters(const char* letters) {
  QStringList names;
  for (const char* letter = letters; *letter; ++letter)
    names.append(QString(QLatin1Char(*letter)));
  return names;
}

}  // namespace

class ListBoxModelTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void changesAreOneRowEach();
  void movesAreRowMoves_data();
  void movesAreRowMoves();
  void redrawOffMakesOneReset();
  void showsNameBytesAsLatin1();
};

void ListBoxModelTest::changesAreOneRowEach() {
  ListBoxModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  model.InsertAt(0, "b");
  model.InsertAt(0, "a");
  // Row 2 equals the count here, so this appends: the list goes b, then a b, then a b c.
  model.InsertAt(2, "c");
  QCOMPARE(Shown(model), Letters("abc"));
  model.RemoveAt(1);
  QCOMPARE(Shown(model), Letters("ac"));
  // Counted before RemoveAll, so the way that call announces itself does not enter into these
  // numbers.
  QCOMPARE(inserted.count(), 3);
  QCOMPARE(removed.count(), 1);
  model.RemoveAll();
  QCOMPARE(model.rowCount(), 0);
}

void ListBoxModelTest::movesAreRowMoves_data() {
  QTest::addColumn<int>("from");
  // The row the entry ends at, not Qt's destination child: moving 1 to 2 gives acbde, where
  // beginMoveRows would be told 3.
  QTest::addColumn<int>("to");
  QTest::addColumn<QString>("expected");
  QTest::newRow("one down") << 1 << 2 << QStringLiteral("acbde");
  QTest::newRow("one up") << 2 << 1 << QStringLiteral("acbde");
  QTest::newRow("first to last") << 0 << 4 << QStringLiteral("bcdea");
  QTest::newRow("last to first") << 4 << 0 << QStringLiteral("eabcd");
  QTest::newRow("three up") << 3 << 0 << QStringLiteral("dabce");
}

void ListBoxModelTest::movesAreRowMoves() {
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QString, expected);
  ListBoxModel model;
  for (const char* name : {"a", "b", "c", "d", "e"})
    model.InsertAt(model.Count(), name);
  // Attached after the five insertions, so the count of inserted rows must stay at 0.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  const QPersistentModelIndex followed = model.index(from);

  model.MoveEntry(from, to);

  QCOMPARE(Shown(model), Letters(expected.toLatin1().constData()));
  QCOMPARE(moved.count(), 1);
  QCOMPARE(reset.count(), 0);
  QCOMPARE(inserted.count(), 0);
  // A view's index of the moved row follows it, so its selection does too.
  QCOMPARE(followed.row(), to);
}

void ListBoxModelTest::redrawOffMakesOneReset() {
  ListBoxModel model;
  // Gives RemoveAll a row to take away while redraw is off; the final count of 1000 rather than
  // 1001 shows that it went.
  model.InsertAt(0, "old");
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.SetRedraw(false);
  model.RemoveAll();
  for (int row = 0; row < 1000; ++row)
    model.InsertAt(row, "f" + std::to_string(row));
  QVERIFY(model.Resetting());
  QCOMPARE(reset.count(), 0);
  model.SetRedraw(true);
  QCOMPARE(reset.count(), 1);
  QCOMPARE(inserted.count(), 0);
  QCOMPARE(model.rowCount(), 1000);
  QVERIFY(!model.Resetting());
}

void ListBoxModelTest::showsNameBytesAsLatin1() {
  ListBoxModel model;
  model.InsertAt(0, "caf\xE9()");
  // The length is explicit (3 + 1 + 4 bytes) because a string_view made from the bare literal
  // would end at the zero byte.
  model.InsertAt(1, std::string_view("nul\0byte", 8));
  QCOMPARE(Shown(model),
           (QStringList{QString::fromUtf8("caf\u00e9()"), QString::fromLatin1("nul\0byte", 8)}));
}

QTEST_MAIN(ListBoxModelTest)
#include "ListBoxModelTest.moc"
