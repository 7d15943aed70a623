// SPDX-License-Identifier: BSD-2-Clause
// The Qt main window on the offscreen platform: built from its layout, the
// commands' states on its actions, real clicks on the tool bar and the
// arrow buttons, the view's selection, files dropped through Qt's events,
// the close box and a huge list. What the logic decides is tested against a
// fake toolkit in tests/form.

#include "Bytes.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "TemporaryDirectory.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <optional>
#include <string>

using namespace dravik;
using namespace dravik::testing;

namespace {

// The flags are positional, in the member order of CommandStates. The last two differ from the
// first four after a load: they become true only once sort mode is on, as the "good,sort" row
// shows.
constexpr CommandStates withdrawn{false, false, false, false, false, false};
constexpr CommandStates offered{true, true, true, true, false, false};

}  // namespace

// Lets the test table carry CommandStates as a column type in a QVariant. The macro has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(CommandStates)

class Form1Test : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test runs these slots in order and calls a test once per row of the `_data` slot with its
  // name. Each test builds its own TestWindow, so no state passes from one to the next.
  void windowIsBuiltFromItsLayout();
  void commandStates_data();
  void commandStates();
  void openLoadsInFileOrderWithSortModeOff();
  void arrowButtonsMoveTheSelectedEntry();
  void menusShowTheKeysBesideTheirTexts();
  void keysRunTheirCommands_data();
  void keysRunTheirCommands();
  void selectionInTheViewIsTheDocumentsSelection();
  void toolBarButtonsRunTheMenuCommands_data();
  void toolBarButtonsRunTheMenuCommands();
  void droppedFiles_data();
  void droppedFiles();
  void closeEmptiesTheListBeforeTheWindowGoes();
  void hugeFileReachesTheViewInOneReset_data();
  void hugeFileReachesTheViewInOneReset();
};

void Form1Test::windowIsBuiltFromItsLayout() {
  TestWindow window;
  QMainWindow* main = WidgetOf(*window);
  QVERIFY(main);
  QVERIFY(main->isVisible());
  QCOMPARE(main->objectName(), QStringLiteral("Form1"));
  QCOMPARE(main->windowTitle(), QStringLiteral("Dravik"));
  QVERIFY(main->acceptDrops());
  // Shown at its smallest size, and free to grow.
  QCOMPARE(main->size(), main->minimumSize());
  // QWIDGETSIZE_MAX is Qt's default limit, so this holds only while the layout sets no maximum
  // size.
  QCOMPARE(main->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  // Children are found by object name, so renaming a widget in the layout breaks these lookups
  // even if the window looks the same.
  QVERIFY(main->findChild<QListView*>(QStringLiteral("lb_1")));
  QVERIFY(main->findChild<QPushButton*>(QStringLiteral("pictbttn_Up")));
  QVERIFY(main->findChild<QPushButton*>(QStringLiteral("pictbttn_Dn")));
  QVERIFY(main->findChild<QToolBar*>(QStringLiteral("toolb_Main")));
  QVERIFY(main->statusBar());

  QStringList menu;
  // Flattens the menu bar into one list: bar entries as they are, their items indented by two
  // spaces, separators as "-". About is a bare action with no menu below it, so it adds its own
  // text and nothing more.
  for (QAction* bar : main->menuBar()->actions()) {
    menu.append(bar->text());
    if (!bar->menu())
      continue;
    // What the menu shows: no recent file yet.
    for (QAction* item : bar->menu()->actions()) {
      if (!item->isVisible())
        continue;
      menu.append(item->isSeparator() ? QStringLiteral("-") : QStringLiteral("  ") + item->text());
    }
  }
  QCOMPARE(menu,
           (QStringList{QStringLiteral("&File"), QStringLiteral("  &Open"),
                        QStringLiteral("  Sa&ve"), QStringLiteral("  &Sort"), QStringLiteral("-"),
                        QStringLiteral("  E&xit"), QStringLiteral("&Edit"),
                        QStringLiteral("  &Undo"), QStringLiteral("  &Redo"), QStringLiteral("-"),
                        QStringLiteral("  Show &Changes..."), QStringLiteral("&About")}));
  QCOMPARE(ActionOf(window->openItem).statusTip(),
           QStringLiteral("Open a \"wxf\" file and sort it"));
  QCOMPARE(ActionOf(window->saveItem).statusTip(), QStringLiteral("Save changes"));
  QCOMPARE(ActionOf(window->exitItem).statusTip(), QStringLiteral("Exit Dravik"));
  QCOMPARE(ActionOf(window->sortItem).statusTip(), QString());

  // The exact count also rules out separators, because Qt lists those as actions too. The cast
  // relies on the Qt toolkit having made this tool bar.
  QCOMPARE(static_cast<QtToolBar*>(window->toolb_Main)->Widget()->actions().size(), 3);
  QCOMPARE(ActionOf(window->toolb_Main->FindButton(0)).toolTip(),
           QStringLiteral("Open and sort a wxf file"));
  QCOMPARE(ActionOf(window->toolb_Main->FindButton(1)).toolTip(), QString());
  QVERIFY(!ActionOf(window->toolb_Main->FindButton(0)).icon().isNull());

  // The status bar shows a command's hint while it is under the cursor.
  ActionOf(window->openItem).showStatusText(main);
  // showStatusText sends the window the event that hovering would send, so the hint is tested
  // without moving a cursor.
  QCOMPARE(main->statusBar()->currentMessage(), QStringLiteral("Open a \"wxf\" file and sort it"));
}

// `sequence` is a comma-separated list of steps run in order on a single window; `listed` and
// `errors` are the counts after the last step.
void Form1Test::commandStates_data() {
  QTest::addColumn<QString>("sequence");
  QTest::addColumn<CommandStates>("expected");
  QTest::addColumn<int>("listed");
  QTest::addColumn<int>("errors");
  QTest::newRow("before any load") << QString() << withdrawn << 0 << 0;
  QTest::newRow("after a load") << QStringLiteral("good") << offered << 4 << 0;
  QTest::newRow("after a load in sort mode")
      << QStringLiteral("good,sort") << CommandStates{true, true, true, true, true, true} << 4 << 0;
  // A failed load does not fall back to the earlier file: the list ends empty, the commands are
  // withdrawn and one message is shown.
  QTest::newRow("a missing file after a good one")
      << QStringLiteral("good,missing") << withdrawn << 0 << 1;
  QTest::newRow("a file without functions after a good one")
      << QStringLiteral("good,empty") << withdrawn << 0 << 1;
}

void Form1Test::commandStates() {
  QFETCH(QString, sequence);
  QFETCH(CommandStates, expected);
  QFETCH(int, listed);
  QFETCH(int, errors);
  TemporaryDirectory directory;
  const auto good = directory.Write("good.wxf", SampleForm());
  // A form block without any function in it, which must be reported as an error and not shown as
  // an empty list.
  const auto empty = directory.Write("empty.wxf", "@begin Form Form1\r\n@end;\r\n");
  TestWindow window;
  // An empty sequence yields no steps, so the first row sees the window as it was built.
  for (const QString& step : sequence.split(u',', Qt::SkipEmptyParts)) {
    if (step == u"good")
      window.Open(good);
    // The name gone.wxf is never written, so the load has to fail on a missing file.
    if (step == u"missing")
      window.Open(directory / "gone.wxf");
    if (step == u"empty")
      window.Open(empty);
    if (step == u"sort")
      ActionOf(window->sortItem).trigger();
  }
  // Compared through QVERIFY2 so that Describe can spell out the states on failure.
  QVERIFY2(StatesOf(*window) == expected, qPrintable(Describe(StatesOf(*window))));
  QCOMPARE(ShownNames(*window).size(), listed);
  QCOMPARE(window.toolkit.messages.size(), static_cast<std::size_t>(errors));
  // Open, Exit and About are never withdrawn.
  QVERIFY(ActionOf(window->openItem).isEnabled());
  QVERIFY(ActionOf(window->toolb_Main->FindButton(0)).isEnabled());
  QVERIFY(ActionOf(window->exitItem).isEnabled());
  QVERIFY(ActionOf(window->aboutItem).isEnabled());
  // Checks nothing in rows without errors; in the others the box must belong to the main window.
  for (const RecordingToolkit::Message& message : window.toolkit.messages) {
    QCOMPARE(message.caption, QStringLiteral("Error"));
    QCOMPARE(message.owner, WidgetOf(*window));
  }
}

void Form1Test::openLoadsInFileOrderWithSortModeOff() {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestWindow window;
  // Switched on first, so that the check below shows the Open command turning it off. A drop
  // behaves differently and keeps the mode, as droppedFiles tests.
  window->SetSortMode(true);
  window.Open(path);

  QCOMPARE(ShownNames(*window), QStrings(SampleFileOrder()));
  QCOMPARE(ShownSelection(*window), 0);
  QVERIFY(!window->document.SortMode());
  QVERIFY2(StatesOf(*window) == offered, qPrintable(Describe(StatesOf(*window))));
  QCOMPARE(WidgetOf(*window)->windowTitle(), QStringLiteral("sample"));
  QCOMPARE(window->document.FilePath(), path);

  // One load must ask exactly once, with these texts; Qt separates the two filters by ";;".
  QCOMPARE(window.toolkit.openRequests.size(), 1u);
  const RecordingToolkit::OpenRequest& request = window.toolkit.openRequests.front();
  QCOMPARE(request.title, QStringLiteral("Select a wxf file to process"));
  QCOMPARE(request.filter, QStringLiteral("Power++ WXF files (*.wxf);;All files (*.*)"));
  QVERIFY(request.existingFilesOnly);
  QCOMPARE(request.owner, WidgetOf(*window));
}

void Form1Test::arrowButtonsMoveTheSelectedEntry() {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestWindow window;
  window.Open(path);
  QPushButton* up = WidgetOf(*window)->findChild<QPushButton*>(QStringLiteral("pictbttn_Up"));
  QPushButton* down = WidgetOf(*window)->findChild<QPushButton*>(QStringLiteral("pictbttn_Dn"));

  // The button to click, then the order and the selection expected after that click.
  struct Step {
    QPushButton* button;
    QStringList names;
    int selected;
  };
  // The letters follow the file order, so the list starts as a, b, c, d.
  const QString a = QStringLiteral("Form1()"), b = QStringLiteral("zeta()"),
                c = QStringLiteral("~Form1()"), d = QStringLiteral("Beta()");
  // The rows build on each other: each click starts from the order the row before left. Entry a
  // travels from row 0 to row 3 and back to row 2, and the selection has to follow it, or the next
  // click would move another entry.
  const std::vector<Step> steps = {
      {up, {a, b, c, d}, 0},    // the first entry cannot go up
      {down, {b, a, c, d}, 1},  // and goes down, staying selected
      {down, {b, c, a, d}, 2}, {down, {b, c, d, a}, 3},
      {down, {b, c, d, a}, 3},  // the last cannot go down
      {up, {b, c, a, d}, 2},
  };
  for (std::size_t index = 0; index < steps.size(); ++index) {
    QTest::mouseClick(steps[index].button, Qt::LeftButton);
    QCOMPARE(ShownNames(*window), steps[index].names);
    QCOMPARE(ShownSelection(*window), steps[index].selected);
    // The view and the document each report a selection; both must agree after every click.
    QCOMPARE(window->document.List().Selected(), steps[index].selected);
  }
  // With nothing selected, -1, both arrows must do nothing, so the order is still that of the last
  // step.
  window->document.List().SetSelected(-1);
  QTest::mouseClick(up, Qt::LeftButton);
  QTest::mouseClick(down, Qt::LeftButton);
  QCOMPARE(ShownNames(*window), (QStringList{b, c, a, d}));
}

void Form1Test::menusShowTheKeysBesideTheirTexts() {
  TestWindow window;
  // The key is held as the action's shortcut and is not part of its text, so the text must be the
  // bare caption.
  QCOMPARE(ActionOf(window->openItem).text(), QStringLiteral("&Open"));
  QCOMPARE(ActionOf(window->openItem).shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  QCOMPARE(ActionOf(window->saveItem).text(), QStringLiteral("Sa&ve"));
  QCOMPARE(ActionOf(window->saveItem).shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
  QCOMPARE(ActionOf(window->sortItem).shortcut(), QKeySequence());
}

// Keys typed into the active window, as the user types them; then what a
// new load of the file shows (a save leaves the moved order there).
void Form1Test::keysRunTheirCommands_data() {
  QTest::addColumn<bool>("loaded");
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QStringList>("shown");
  QTest::addColumn<QStringList>("onDisk");
  QTest::addColumn<int>("openDialogs");
  const QStringList fileOrder = QStrings(SampleFileOrder());
  QStringList moved = fileOrder;
  // Swaps the first two entries: Form1() and zeta() become zeta() and Form1().
  moved.move(0, 1);
  QTest::newRow("Alt+Down then Ctrl+S saves the first moved down")
      << true << QStringList{QStringLiteral("Alt+Down"), QStringLiteral("Ctrl+S")} << moved << moved
      << 0;
  QTest::newRow("Alt+Down, Alt+Up, Ctrl+S leaves the order")
      << true
      << QStringList{QStringLiteral("Alt+Down"), QStringLiteral("Alt+Up"), QStringLiteral("Ctrl+S")}
      << fileOrder << fileOrder << 0;
  QTest::newRow("Alt+Down unsaved leaves the file")
      << true << QStringList{QStringLiteral("Alt+Down")} << moved << fileOrder << 0;
  QTest::newRow("Ctrl+O asks for a file")
      << true << QStringList{QStringLiteral("Ctrl+O")} << fileOrder << fileOrder << 1;
  // The file is written in this row too but never opened, so the list is empty while the disk
  // still has the file order.
  QTest::newRow("Ctrl+S with no file does nothing")
      << false << QStringList{QStringLiteral("Ctrl+S")} << QStringList() << fileOrder << 0;
}

void Form1Test::keysRunTheirCommands() {
  QFETCH(bool, loaded);
  QFETCH(QStringList, keys);
  QFETCH(QStringList, shown);
  QFETCH(QStringList, onDisk);
  QFETCH(int, openDialogs);
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestWindow window;
  if (loaded)
    window.Open(path);
  // The setup's own Open has recorded a request; clearing it leaves only those the keys cause.
  window.toolkit.openRequests.clear();
  QMainWindow* widget = WidgetOf(*window);
  widget->activateWindow();
  // Shortcuts and keyboard focus need an active window, and activation arrives through events, so
  // it has to be waited for.
  QVERIFY(QTest::qWaitForWindowActive(widget));
  // Typed into the list, where the keyboard is while the user picks entries.
  ViewOf(*window).setFocus();
  QCOMPARE(QApplication::focusWidget(), &ViewOf(*window));
  for (const QString& key : keys) {
    // Each string holds a single key press, so element 0 is all of it: "Alt+Down" splits into the
    // key Down and the modifier Alt.
    const QKeyCombination combination = QKeySequence(key)[0];
    QTest::keyClick(&ViewOf(*window), combination.key(), combination.keyboardModifiers());
  }
  QCOMPARE(ShownNames(*window), shown);
  QCOMPARE(static_cast<int>(window.toolkit.openRequests.size()), openDialogs);
  QCOMPARE(window.toolkit.messages.size(), 0u);
  // Read from the file itself and not from the window, which is what tells a saved move from an
  // unsaved one.
  QCOMPARE(BeginLineNames(path), onDisk);
}

void Form1Test::selectionInTheViewIsTheDocumentsSelection() {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestWindow window;
  window.Open(path);
  QListView* view = (&ViewOf(*window));
  // visualRect gives viewport coordinates, so the click has to go to the viewport; sent to the
  // view itself it could miss the row by the width of the frame.
  const QRect third = view->visualRect(view->model()->index(2, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
  QCOMPARE(window->document.List().Selected(), 2);
  // The arrow must act on the row just clicked: ~Form1() goes from row 2 to row 1, and the
  // selection goes with it.
  QTest::mouseClick(&ButtonOf(window->pictbttn_Up), Qt::LeftButton);
  QCOMPARE(ShownNames(*window).at(1), QStringLiteral("~Form1()"));
  QCOMPARE(ShownSelection(*window), 1);
}

void Form1Test::toolBarButtonsRunTheMenuCommands_data() {
  QTest::addColumn<int>("button");
  QTest::newRow("open") << 0;
  QTest::newRow("save") << 1;
  QTest::newRow("sort") << 2;
}

void Form1Test::toolBarButtonsRunTheMenuCommands() {
  QFETCH(int, button);
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  const auto other = directory.Write("other.wxf", "@begin UserFunction only()\r\n@end;\r\n");
  TestWindow window;
  window.Open(path);
  // Leaves an unsaved move behind, so that saving has something to write and opening another file
  // has changes to ask about.
  ButtonOf(window->pictbttn_Dn).click();
  // Answers are queued before the click because the dialogs are answered while the command runs:
  // take other.wxf and drop the moved order.
  window.toolkit.openAnswers.push_back(QPath(other));
  window.toolkit.saveAnswers.push_back(Toolkit::SaveAnswer::dontSave);

  QTest::mouseClick(ToolButtonWidget(*window, button), Qt::LeftButton);

  switch (button) {
    case 0:
      // Two requests: one from the setup's Open and one from the button.
      QCOMPARE(window.toolkit.openRequests.size(), 2u);
      QCOMPARE(ShownNames(*window), QStringList{QStringLiteral("only()")});
      break;
    case 1:
      // The file must now begin with the moved entry, and a backup must stand beside it.
      QCOMPARE(BeginLineNames(path).first(), QStringLiteral("zeta()"));
      QVERIFY(std::filesystem::exists(directory / "sample.bak"));
      break;
    case 2:
      QCOMPARE(ShownNames(*window), QStrings(SampleSortedOrder()));
      QVERIFY(window->document.SortMode());
      // The menu item and the tool bar button show the same mode, so their check marks must change
      // together, whichever was clicked.
      QVERIFY(ActionOf(window->sortItem).isChecked());
      QVERIFY(ActionOf(window->toolb_Main->FindButton(2)).isChecked());
      QTest::mouseClick(ToolButtonWidget(*window, button), Qt::LeftButton);
      QVERIFY(!ActionOf(window->sortItem).isChecked());
      QVERIFY(!ActionOf(window->toolb_Main->FindButton(2)).isChecked());
      // Leaving sort mode brings back the order of the file, not the moved order that was shown
      // before sorting.
      QCOMPARE(ShownNames(*window), QStrings(SampleFileOrder()));
      break;
  }
  QCOMPARE(window.toolkit.MessageTexts(), QStringList());
}

void Form1Test::droppedFiles_data() {
  QTest::addColumn<QStringList>("dropped");
  QTest::addColumn<bool>("sortModeBefore");
  QTest::addColumn<QStringList>("expectedNames");
  QTest::addColumn<QStringList>("expectedMessages");
  // The one function of first.wxf, which is open before the drop: a refused drop must leave that
  // file loaded.
  const QStringList kept{QStringLiteral("only()")};
  QTest::newRow("two files") << QStringList{QStringLiteral("sample.wxf"), QStringLiteral("b.wxf")}
                             << false << kept
                             << QStringList{QStringLiteral("Can only process one file at a time.")};
  QTest::newRow("a text file") << QStringList{QStringLiteral("notes.txt")} << false << kept
                               << QStringList{QStringLiteral("Can only process \".wxf\" files.")};
  // The whole name is "wxf" without a dot, so comparing only the last letters of the name would
  // wrongly accept it.
  QTest::newRow("no extension") << QStringList{QStringLiteral("wxf")} << false << kept
                                << QStringList{QStringLiteral("Can only process \".wxf\" files.")};
  // The extension has to match whatever its case.
  QTest::newRow("capital extension") << QStringList{QStringLiteral("SAMPLE.WXF")} << false
                                     << QStrings(SampleFileOrder()) << QStringList();
  QTest::newRow("while sort mode is on") << QStringList{QStringLiteral("sample.wxf")} << true
                                         << QStrings(SampleSortedOrder()) << QStringList();
}

void Form1Test::droppedFiles() {
  QFETCH(QStringList, dropped);
  QFETCH(bool, sortModeBefore);
  QFETCH(QStringList, expectedNames);
  QFETCH(QStringList, expectedMessages);
  TemporaryDirectory directory;
  const auto first = directory.Write("first.wxf", "@begin UserFunction only()\r\n@end;\r\n");
  // On a file system that ignores case, sample.wxf and SAMPLE.WXF are one file; both get the same
  // content, so the order of writing does not matter. The text file is a valid form as well, so it
  // can only be refused by its name.
  for (const char* name : {"sample.wxf", "b.wxf", "notes.txt", "wxf", "SAMPLE.WXF"}) {
    directory.Write(name, SampleForm());
  }
  TestWindow window;
  window.Open(first);
  // Has to come after Open, which turns sort mode off.
  window->SetSortMode(sortModeBefore);
  QStringList paths;
  for (const QString& name : dropped)
    paths.append(QPath(directory / name.toStdString()));

  DropFiles(*window, paths);

  QCOMPARE(window.toolkit.MessageTexts(), expectedMessages);
  QCOMPARE(ShownNames(*window), expectedNames);
  QCOMPARE(window->document.SortMode(), sortModeBefore);
  // A drop that brought no message must have replaced the path; a refused one must have kept the
  // path of first.wxf.
  QCOMPARE(window->document.FilePath(),
           expectedMessages.isEmpty() ? directory / dropped.first().toStdString() : first);
  QVERIFY(window->document.FileLoaded());
}

void Form1Test::closeEmptiesTheListBeforeTheWindowGoes() {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestWindow window;
  window.Open(path);
  ButtonOf(window->pictbttn_Dn).click();  // an unsaved order, dropped once the user says so
  window.toolkit.saveAnswers.push_back(Toolkit::SaveAnswer::dontSave);

  QStringList events;
  // Connected after the load, so the reset caused by loading is not among the recorded events.
  QObject::connect(&ListBoxOf(*window).Model(), &QAbstractItemModel::modelReset, [&] {
    events.append(QStringLiteral("list emptied, window %1").arg(window->Exists() ? 1 : 0));
  });
  // Notes how many entries the document still lists when the destroy event arrives.
  window->SetEventHandler(Event::destroy, [&](EventGenerator&, EventData&) {
    events.append(
        QStringLiteral("destroy, %1 entries listed").arg(window->document.List().Count()));
    return false;
  });

  WidgetOf(*window)->close();  // the close box

  // Compares order and number at once: a single reset while the window still exists, then destroy
  // with nothing listed. Emptying the list later would have it reach for a view that is going
  // away.
  QCOMPARE(events, (QStringList{QStringLiteral("list emptied, window 1"),
                                QStringLiteral("destroy, 0 entries listed")}));
  QVERIFY(!window->Exists());
  // The form's pointers to its controls must be null once the window is gone, so later code can
  // test them instead of following dead ones.
  QVERIFY(!window->lb_1);
  QVERIFY(!window->openItem);
  QCOMPARE(window.toolkit.MessageTexts(), QStringList());
  // Byte for byte the original: the answer was not to save, so the moved order must not reach the
  // disk.
  QCOMPARE(ReadFileBytes(path), std::optional<std::string>(SampleForm()));
}

void Form1Test::hugeFileReachesTheViewInOneReset_data() {
  QTest::addColumn<bool>("sorted");
  QTest::newRow("file order") << false;
  QTest::newRow("sort mode") << true;
}

void Form1Test::hugeFileReachesTheViewInOneReset() {
  // Row-by-row insertion would have the view lay out 100,000 rows one at a
  // time and freeze the window; the whole list must arrive at once.
  QFETCH(bool, sorted);
  constexpr int functions = 100'000;
  std::string text;
  // The longest entry, with a six-digit number, takes 38 bytes, so 40 for each is enough and the
  // string never has to grow.
  text.reserve(functions * 40);
  // Counts down so that the file starts with f100000(): its order is not the sorted one, and the
  // sort mode row has real work to do.
  for (int index = functions; index > 0; --index) {
    text += "@begin UserFunction f" + std::to_string(index) + "()\r\n@end;\r\n";
  }
  TemporaryDirectory directory;
  const auto path = directory.Write("huge.wxf", text);
  TestWindow window;
  window->SetSortMode(sorted);
  // Both spies must be listening before the load, or its signals would be missed.
  QSignalSpy inserted(&ListBoxOf(*window).Model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&ListBoxOf(*window).Model(), &QAbstractItemModel::modelReset);
  // Loads through the document, because the Open command would switch sort mode off and make both
  // rows the same.
  window->document.LoadFile(path);
  QCOMPARE((&ViewOf(*window))->model()->rowCount(), functions);
  QCOMPARE(inserted.count(), 0);
  // The number of resets is left open, so clearing the old list may cause one of its own; what
  // counts is that no rows were inserted singly.
  QVERIFY(reset.count() >= 1);
  // With uniform sizes the view measures one row and uses it for the rest, instead of measuring
  // all 100,000.
  QVERIFY((&ViewOf(*window))->uniformItemSizes());
}

QTEST_MAIN(Form1Test)
#include "Form1Test.moc"
