// SPDX-License-Identifier: BSD-2-Clause
// lb_1 on the offscreen platform, driven by QTest mouse and key events: a
// drag moves the row as one row move of the model, scrolls near the edges,
// is cancelled by Escape and does nothing when dropped outside; a click on
// empty space keeps the selection; a move in a 100,000-entry list resets
// nothing; the selection follows its entry through every change.

#include "QtTestSupport.h"
#include "TemporaryDirectory.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <string>

using namespace dravik;
using namespace dravik::testing;

namespace {

// count empty functions f0() ... in file order.
std::string Numbered(int count) {
  // The form block at the top holds no function and adds no entry, so row n of the list is fn()
  // right after loading.
  std::string text = "@begin Form Form1\r\n@end;\r\n";
  for (int index = 0; index < count; ++index)
    text += "@begin UserFunction f" + std::to_string(index) + "()\r\n@end;\r\n";
  return text;
}

QStringList NumberedNames(std::initializer_list<int> order) {
  QStringList names;
  // Turns an order of numbers into the shown names: {1, 2, 0} gives f1(), f2(), f0().
  for (const int index : order)
    names.append(QStringLiteral("f%1()").arg(index));
  return names;
}

// A shown window with a numbered form open.
struct DragWindow {
  // Declared before the window so that it is destroyed after it, and the file exists for as long
  // as the window does.
  TemporaryDirectory directory;
  TestWindow window;

  explicit DragWindow(int count) {
    window.Open(directory.Write("numbered.wxf", Numbered(count)));
    // The row rectangles used below depend on a window that has been laid out. As in any helper, a
    // failure here leaves the constructor but not the test.
    QVERIFY(QTest::qWaitForWindowExposed(WidgetOf(*window)));
  }
  QListView& View() { return ViewOf(*window); }
  QWidget* Viewport() { return View().viewport(); }
  QPoint RowCentre(int row) { return View().visualRect(View().model()->index(row, 0)).center(); }
  // Just above the middle of row: the gap before it.
  QPoint GapBefore(int row) {
    // Two pixels below the top edge of the row lie in its upper half, and there the pointer means
    // the gap before the row and not the one after it.
    return View().visualRect(View().model()->index(row, 0)).topLeft() + QPoint(10, 2);
  }
  // Presses row, moves past the drag threshold and on to each point.
  void DragFrom(int row, std::initializer_list<QPoint> through) {
    // The button is left pressed on purpose. The caller can look at the insertion mark in the
    // middle of the drag and then choose how to end it.
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(row));
    // One pixel more than the start distance, because a shorter movement still counts as a click.
    QTest::mouseMove(Viewport(), RowCentre(row) + QPoint(0, QApplication::startDragDistance() + 1));
    for (const QPoint& point : through)
      QTest::mouseMove(Viewport(), point);
  }
};

}  // namespace

class ListBoxDragTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void dragMovesTheRowAsOneModelMove_data();
  void dragMovesTheRowAsOneModelMove();
  void escapeCancels();
  void dropOutsideTheListChangesNothing();
  void holdingNearAnEdgeScrolls_data();
  void holdingNearAnEdgeScrolls();
  void clickOnEmptySpaceKeepsTheSelection();
  void moveInAHugeListResetsNothing();
  void selectionFollowsItsEntryAndRaisesNothing();
};

// gap is counted in the list as it is before the move. When row 0 goes to gap 3, taking it out
// shifts the gap up by one and it ends at 2; when row 4 goes to gap 1, nothing above the gap
// changes and it ends at 1.
void ListBoxDragTest::dragMovesTheRowAsOneModelMove_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("gap");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<int>("selected");
  QTest::newRow("first below the third") << 0 << 3 << NumberedNames({1, 2, 0, 3, 4}) << 2;
  QTest::newRow("last above the second") << 4 << 1 << NumberedNames({0, 4, 1, 2, 3}) << 1;
  // The gap directly before the dragged row is where it already is, so no move may be signalled.
  QTest::newRow("onto its own gap") << 2 << 2 << NumberedNames({0, 1, 2, 3, 4}) << 2;
}

void ListBoxDragTest::dragMovesTheRowAsOneModelMove() {
  QFETCH(int, from);
  QFETCH(int, gap);
  QFETCH(QStringList, expected);
  QFETCH(int, selected);
  DragWindow list(5);
  // The tester watches the model's signals and reports any inconsistent row count or index as a
  // failure of this test.
  QAbstractItemModelTester tester(list.View().model(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  QSignalSpy moved(list.View().model(), &QAbstractItemModel::rowsMoved);
  QSignalSpy reset(list.View().model(), &QAbstractItemModel::modelReset);
  QSignalSpy removed(list.View().model(), &QAbstractItemModel::rowsRemoved);

  list.DragFrom(from, {list.GapBefore(gap)});
  // A drag onto the row's own gap may go without a mark, since dropping there changes nothing.
  QVERIFY(ListBoxOf(*list.window).InsertionMark() || gap == from);
  QTest::mouseRelease(list.Viewport(), Qt::LeftButton, Qt::NoModifier, list.GapBefore(gap));

  QCOMPARE(ShownNames(*list.window), expected);
  QCOMPARE(ShownSelection(*list.window), selected);
  QCOMPARE(list.window->document.List().Selected(), selected);
  // One move signal and no removal mean the row was not taken out and inserted again, which would
  // lose the view's selection.
  QCOMPARE(moved.count(), expected == NumberedNames({0, 1, 2, 3, 4}) ? 0 : 1);
  QCOMPARE(reset.count(), 0);
  QCOMPARE(removed.count(), 0);
  QVERIFY(!ListBoxOf(*list.window).InsertionMark());
  QCOMPARE(list.window.toolkit.MessageTexts(), QStringList());
}

void ListBoxDragTest::escapeCancels() {
  DragWindow list(5);
  list.DragFrom(0, {list.GapBefore(4)});
  QVERIFY(ListBoxOf(*list.window).InsertionMark());
  QTest::keyClick(&list.View(), Qt::Key_Escape);
  QVERIFY(!ListBoxOf(*list.window).InsertionMark());
  // The button comes up over a valid gap, so the order would change here if Escape had not ended
  // the drag.
  QTest::mouseRelease(list.Viewport(), Qt::LeftButton, Qt::NoModifier, list.GapBefore(4));
  QCOMPARE(ShownNames(*list.window), NumberedNames({0, 1, 2, 3, 4}));
  QCOMPARE(list.window->document.List().Selected(), 0);
}

void ListBoxDragTest::dropOutsideTheListChangesNothing() {
  DragWindow list(5);
  const QPoint outside(list.Viewport()->width() + 20, list.RowCentre(3).y());
  // The pointer passes a valid gap first, so a mark is set before it leaves the list and has to be
  // cleared on the way out.
  list.DragFrom(1, {list.GapBefore(4), outside});
  QVERIFY(!ListBoxOf(*list.window).InsertionMark());
  QTest::mouseRelease(list.Viewport(), Qt::LeftButton, Qt::NoModifier, outside);
  QCOMPARE(ShownNames(*list.window), NumberedNames({0, 1, 2, 3, 4}));
  QCOMPARE(list.window->document.List().Selected(), 1);
  QCOMPARE(list.window.toolkit.MessageTexts(), QStringList());
}

void ListBoxDragTest::holdingNearAnEdgeScrolls_data() {
  QTest::addColumn<bool>("down");
  QTest::newRow("bottom edge") << true;
  QTest::newRow("top edge") << false;
}

void ListBoxDragTest::holdingNearAnEdgeScrolls() {
  QFETCH(bool, down);
  DragWindow list(200);
  QScrollBar* bar = list.View().verticalScrollBar();
  // A list at its top cannot scroll up, so the top edge case starts from the end of the bar.
  if (!down) {
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
  }
  const int start = bar->value();
  // A row from the middle of the viewport, away from both edges, so that the press itself starts
  // no scrolling.
  const int row = list.View().indexAt(QPoint(10, list.Viewport()->height() / 2)).row();
  const QPoint nearEdge(10, down ? list.Viewport()->height() - 2 : 2);
  list.DragFrom(row, {nearEdge});
  // The mouse is not moved any more. The macro keeps the event loop running while it waits, so the
  // scrolling has to go on by itself while the pointer rests near the edge.
  QTRY_VERIFY(down ? bar->value() >= start + 3 : bar->value() <= start - 3);
  QTest::mouseRelease(list.Viewport(), Qt::LeftButton, Qt::NoModifier, nearEdge);
  // Dropped on the gap that had scrolled under the pointer.
  const int at = list.window->document.List().Selected();
  QVERIFY2(down ? at > row + 3 : at < row - 3, qPrintable(QString::number(at)));
  // Rows and names agree before the drag, so the entry that was picked up is f followed by its old
  // row number.
  QCOMPARE(ShownNames(*list.window).at(at), QStringLiteral("f%1()").arg(row));
}

void ListBoxDragTest::clickOnEmptySpaceKeepsTheSelection() {
  DragWindow list(3);
  QTest::mouseClick(list.Viewport(), Qt::LeftButton, Qt::NoModifier, list.RowCentre(1));
  QCOMPARE(list.window->document.List().Selected(), 1);
  const QPoint empty(10, list.Viewport()->height() - 3);
  // Makes sure three entries leave room below them; otherwise the clicks would land on a row and
  // prove nothing.
  QVERIFY(!list.View().indexAt(empty).isValid());
  QTest::mouseClick(list.Viewport(), Qt::LeftButton, Qt::NoModifier, empty);
  QTest::mouseDClick(list.Viewport(), Qt::LeftButton, Qt::NoModifier, empty);
  QCOMPARE(list.window->document.List().Selected(), 1);
  QCOMPARE(ShownSelection(*list.window), 1);
  // And the arrows still move the selected entry.
  QTest::mouseClick(&ButtonOf(list.window->pictbttn_Dn), Qt::LeftButton);
  QCOMPARE(ShownNames(*list.window), NumberedNames({0, 2, 1}));
}

void ListBoxDragTest::moveInAHugeListResetsNothing() {
  DragWindow list(100'000);
  list.window->document.List().SetSelected(50'000);
  list.View().scrollTo(list.View().model()->index(50'000, 0), QAbstractItemView::PositionAtTop);
  QCoreApplication::processEvents();
  const int scrolledTo = list.View().verticalScrollBar()->value();
  // The row is read from the view and not assumed to be 50,000, because the rest of the test drags
  // whatever is at the top.
  const int top = list.View().indexAt(QPoint(5, 2)).row();
  QSignalSpy moved(list.View().model(), &QAbstractItemModel::rowsMoved);
  QSignalSpy reset(list.View().model(), &QAbstractItemModel::modelReset);
  QSignalSpy layout(list.View().model(), &QAbstractItemModel::layoutChanged);

  // Row top goes to gap top + 4 and so ends at top + 3, for the same reason as in the small list.
  list.DragFrom(top, {list.GapBefore(top + 4)});
  QTest::mouseRelease(list.Viewport(), Qt::LeftButton, Qt::NoModifier, list.GapBefore(top + 4));

  QCOMPARE(moved.count(), 1);
  QCOMPARE(reset.count(), 0);
  QCOMPARE(layout.count(), 0);
  QCOMPARE(list.window->document.List().Selected(), top + 3);
  QCOMPARE(ShownNames(*list.window).at(top + 3), QStringLiteral("f%1()").arg(top));
  // The view must not jump: after a move the same part of the list stays in sight.
  QCOMPARE(list.View().verticalScrollBar()->value(), scrolledTo);
}

// Works on a bare view and list box without a window, so nothing else can change the selection or
// handle its event.
void ListBoxDragTest::selectionFollowsItsEntryAndRaisesNothing() {
  QListView view;
  QtListBox box(view);
  int raised = 0;
  box.SetEventHandler(Event::selectionChanged, [&raised](EventGenerator&, EventData&) {
    ++raised;
    return false;
  });
  // Reads the row the view has selected, with -1 for none. It is compared next to box.Selected(),
  // so a box that updates its own index but not the view is caught.
  const auto shown = [&view] {
    const QModelIndexList rows = view.selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
  };
  for (const char* name : {"a", "b", "c", "d"})
    box.InsertAt(box.Count(), name);
  box.SetSelected(2);
  // The steps build on each other and follow c, which starts at 2 in a, b, c, d. Inserting z first
  // moves it to 3, y at the end changes nothing, and removing a brings it back to 2. MoveEntry
  // takes the final index: c goes to 4, z moved from 0 to 4 pulls it up to 3, and z moved back
  // pushes it down to 4. Removing c then leaves no selection, and an index outside the list
  // selects nothing.
  const struct {
    const char* what;
    std::function<void()> change;
    int selected;
  } steps[] = {
      {"insert before it", [&] { box.InsertAt(0, "z"); }, 3},
      {"insert after it", [&] { box.InsertAt(5, "y"); }, 3},
      {"remove before it", [&] { box.RemoveAt(1); }, 2},
      {"move it down", [&] { box.MoveEntry(2, 4); }, 4},
      {"move another across it", [&] { box.MoveEntry(0, 4); }, 3},
      {"move another below it", [&] { box.MoveEntry(4, 0); }, 4},
      {"remove it", [&] { box.RemoveAt(4); }, -1},
      {"select outside", [&] { box.SetSelected(9); }, -1},
      {"select again", [&] { box.SetSelected(1); }, 1},
      {"empty it", [&] { box.RemoveAll(); }, -1},
  };
  for (const auto& step : steps) {
    step.change();
    QVERIFY2(box.Selected() == step.selected, step.what);
    QVERIFY2(shown() == step.selected, step.what);
  }
  // None of this was the user's doing.
  QCOMPARE(raised, 0);
  box.InsertAt(0, "a");
  // Changes the selection through the view, as a click does, so this time the event has to be
  // raised, and exactly once.
  view.selectionModel()->setCurrentIndex(view.model()->index(0, 0),
                                         QItemSelectionModel::ClearAndSelect);
  QCOMPARE(raised, 1);
  QCOMPARE(box.Selected(), 0);
}

QTEST_MAIN(ListBoxDragTest)
#include "ListBoxDragTest.moc"
