// SPDX-License-Identifier: BSD-2-Clause
// A long list in the window: a move tells the view of one row leaving and
// one arriving, never a reset, so the view keeps its place and its rows; a
// load empties the view and then fills it, one reset each, never row by row.

#include "QtTestSupport.h"
#include "TemporaryDirectory.h"

#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <string>

using namespace dravik;
using namespace dravik::testing;

namespace {

constexpr int entryCount = 10'000;

QString NameOf(int function) {
  return QStringLiteral("function%1()").arg(entryCount - function, 5, 10, QLatin1Char('0'));
}

// A form of entryCount empty functions, named so that sorting reverses them.
std::string LongForm() {
  std::string form = "@begin Form Form1\r\n@end;\r\n";
  for (int function = 0; function < entryCount; ++function) {
    form += "@begin UserFunction " + NameOf(function).toStdString() + "\r\n";
    form += "    return;\r\n@end;\r\n";
  }
  return form;
}

// What the model told its views, in order.
class ModelLog {
 public:
  explicit ModelLog(QAbstractItemModel& model) {
    const auto note = [this](QString event) { events.append(std::move(event)); };
    const auto rows = [](const char* what, int first, int last) {
      return QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(first).arg(last);
    };
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, &context_,
                     [note] { note(QStringLiteral("reset begins")); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &context_,
                     [note] { note(QStringLiteral("reset")); });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, &context_,
                     [note] { note(QStringLiteral("layout changed")); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context_,
                     [note, rows](const QModelIndex&, int first, int last) {
                       note(rows("removed", first, last));
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context_,
                     [note, rows](const QModelIndex&, int first, int last) {
                       note(rows("inserted", first, last));
                     });
    QObject::connect(
        &model, &QAbstractItemModel::rowsMoved, &context_,
        [note, rows](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
          note(rows("moved", first, last) + QStringLiteral(" to %1").arg(to));
        });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &context_,
                     [note, rows](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                       note(rows("changed", topLeft.row(), bottomRight.row()));
                     });
  }

  QStringList events;
  // One line, so that a failed comparison prints both whole.
  QString Text() const { return events.join(QStringLiteral(", ")); }

 private:
  QObject context_;
};

// A shown window with the long form open, in file order.
struct LongListWindow {
  TemporaryDirectory directory;
  std::filesystem::path path = directory.Write("long.wxf", LongForm());
  TestWindow window;

  LongListWindow() {
    window.Open(path);
    QCoreApplication::processEvents();
  }
  QListView& View() { return *(&ViewOf(*window)); }
};

}  // namespace

class ListViewScaleTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void moveTellsTheViewOfOneRowAndNeverResets_data();
  void moveTellsTheViewOfOneRowAndNeverResets();
  void loadFillsTheViewAtOnce_data();
  void loadFillsTheViewAtOnce();
};

void ListViewScaleTest::moveTellsTheViewOfOneRowAndNeverResets_data() {
  QTest::addColumn<int>("selected");
  QTest::addColumn<bool>("up");
  QTest::addColumn<int>("arrives");  // -1: nothing moves

  const int middle = entryCount / 2;
  const int last = entryCount - 1;
  QTest::newRow("up from the middle") << middle << true << middle - 1;
  QTest::newRow("down from the middle") << middle << false << middle + 1;
  QTest::newRow("up into the first place") << 1 << true << 0;
  QTest::newRow("down into the last place") << last - 1 << false << last;
  QTest::newRow("the first cannot go up") << 0 << true << -1;
  QTest::newRow("the last cannot go down") << last << false << -1;
  QTest::newRow("nothing selected, up") << -1 << true << -1;
  QTest::newRow("nothing selected, down") << -1 << false << -1;
}

void ListViewScaleTest::moveTellsTheViewOfOneRowAndNeverResets() {
  QFETCH(int, selected);
  QFETCH(bool, up);
  QFETCH(int, arrives);

  LongListWindow list;
  Form1& form = *list.window;
  QListView& view = list.View();
  form.document.List().SetSelected(selected);
  if (selected >= 0)
    view.scrollTo(view.model()->index(selected, 0), QAbstractItemView::PositionAtCenter);
  QCoreApplication::processEvents();
  const int scrolledTo = view.verticalScrollBar()->value();
  QStringList expectedNames = ShownNames(form);
  ModelLog log(*view.model());

  QPushButton* button = WidgetOf(form)->findChild<QPushButton*>(up ? QStringLiteral("pictbttn_Up")
                                                                   : QStringLiteral("pictbttn_Dn"));
  QVERIFY(button);
  QTest::mouseClick(button, Qt::LeftButton);
  QCoreApplication::processEvents();

  QStringList expectedEvents;
  if (arrives >= 0) {
    expectedNames.swapItemsAt(selected, arrives);
    expectedEvents = {QStringLiteral("removed %1-%1").arg(selected),
                      QStringLiteral("inserted %1-%1").arg(arrives)};
  }
  // One move of the row is as sound as its removal and insertion.
  const QStringList asOneMove = {QStringLiteral("moved %1-%1 to %2")
                                     .arg(selected)
                                     .arg(arrives > selected ? arrives + 1 : arrives)};
  if (arrives < 0 || log.events != asOneMove)
    QCOMPARE(log.Text(), expectedEvents.join(QStringLiteral(", ")));
  QCOMPARE(ShownNames(form), expectedNames);
  const int nowSelected = arrives >= 0 ? arrives : selected;
  QCOMPARE(form.document.List().Selected(), nowSelected);
  QCOMPARE(ShownSelection(form), nowSelected);
  QCOMPARE(view.currentIndex().row(), nowSelected);
  // A reset would have sent the view back to the top.
  QCOMPARE(view.verticalScrollBar()->value(), scrolledTo);
}

void ListViewScaleTest::loadFillsTheViewAtOnce_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QStringList>("firstNames");

  QTest::newRow("open over the loaded list")
      << QStringLiteral("open") << QStringList{NameOf(0), NameOf(1), NameOf(2)};
  // The first two functions without a prototype stay in front, as the
  // constructor and the destructor.
  QTest::newRow("sort") << QStringLiteral("sort")
                        << QStringList{NameOf(0), NameOf(1), NameOf(entryCount - 1)};
}

void ListViewScaleTest::loadFillsTheViewAtOnce() {
  QFETCH(QString, command);
  QFETCH(QStringList, firstNames);

  LongListWindow list;
  Form1& form = *list.window;
  form.document.List().SetSelected(entryCount / 2);
  QCoreApplication::processEvents();
  ModelLog log(ListBoxOf(form).Model());

  if (command == u"open")
    list.window.Open(list.path);
  else
    ActionOf(form.sortItem).trigger();
  QCoreApplication::processEvents();

  QCOMPARE(list.window.toolkit.MessageTexts(), QStringList());
  // The old list goes first, so that a failed load leaves none; then the
  // new rows arrive all at once.
  QCOMPARE(log.Text(), QStringLiteral("reset begins, reset, reset begins, reset"));
  const QStringList names = ShownNames(form);
  QCOMPARE(names.size(), entryCount);
  QCOMPARE(names.first(firstNames.size()), firstNames);
  QCOMPARE(ShownSelection(form), 0);  // a load selects the first entry
}

QTEST_MAIN(ListViewScaleTest)
#include "ListViewScaleTest.moc"
