// SPDX-License-Identifier: BSD-2-Clause
// A working day in the real Qt window on the offscreen platform, one row a
// user story: resizing, what the window remembers across a restart, undo
// and redo by key, the unsaved-order question on close, open and drop, the
// status line after a save, Show Changes against dravik-cli's --diff, the
// system's reason under a failure, Reload, the open dialog as it starts.
// Then the pictures: the resized window and the about box in a dark
// palette, their text measured against its face.

#include "Bytes.h"
#include "Commands.h"
#include "Contrast.h"
#include "PathText.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "TemporaryDirectory.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace dravik;
using namespace dravik::testing;

namespace {

using Answer = Toolkit::SaveAnswer;

// A shown window with the sample form open in file order, another form
// beside it.
struct Scene {
  // Members are initialised in this order and destroyed in reverse: the directory must exist
  // before the files written into it, and the window goes before the directory is removed.
  TemporaryDirectory directory;
  std::filesystem::path path = directory.Write("sample.wxf", SampleForm());
  std::filesystem::path other =
      directory.Write("other.wxf", "@begin UserFunction only()\r\n@end;\r\n");
  std::filesystem::path backup = directory / "sample.bak";
  TestWindow window;

  // A failed QVERIFY only returns from the constructor, so the scene still exists and its story
  // still runs; story() then stops on currentTestFailed().
  Scene() {
    window.Open(path);
    QVERIFY(QTest::qWaitForWindowExposed(Main()));
  }
  QMainWindow* Main() { return WidgetOf(*window); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(Main(), key, modifiers);
  }
  // Alt+Down in a freshly opened scene moves the first row past the second: Form1() changes places
  // with zeta(), which turns fileOrder into movedDown.
  void Down() { Key(Qt::Key_Down, Qt::AltModifier); }
  QString Status() {
    QLabel* label = Main()->statusBar()->findChild<QLabel*>(QStringLiteral("statusText"));
    // The placeholder makes a missing label fail the comparison. An empty string would match the
    // rows that expect an empty status.
    return label ? label->text() : QStringLiteral("<no status text>");
  }
  // Queues the reply to a later question, so call it before the step that asks. The parameter type
  // is spelled out because inside Scene the name Answer means this method, not the alias above.
  void Answer(Toolkit::SaveAnswer answer) { window.toolkit.saveAnswers.push_back(answer); }
  void OpenOther() {
    // The path has to be queued first, because the key press runs the whole open before it
    // returns.
    window.toolkit.openAnswers.push_back(QPath(other));
    Key(Qt::Key_O, Qt::ControlModifier);
  }
  // Drags a row with the mouse and lets go just inside the top edge of row gap, which means
  // "insert before that row". Both numbers count rows as they stand before the drag, and gap must
  // be an existing row, since the drop point is taken from its rectangle.
  void Drag(int row, int gap) {
    QListView& view = ViewOf(*window);
    QWidget* viewport = view.viewport();
    const QPoint from = view.visualRect(view.model()->index(row, 0)).center();
    const QPoint to = view.visualRect(view.model()->index(gap, 0)).topLeft() + QPoint(10, 2);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // The first move only has to exceed the start-drag distance, so that the view takes the press
    // for a drag and not for a click.
    QTest::mouseMove(viewport, from + QPoint(0, QApplication::startDragDistance() + 1));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
  }
};

QStringList Names(std::initializer_list<const char*> names) {
  QStringList list;
  for (const char* name : names)
    list.append(QString::fromLatin1(name));
  return list;
}

// The three orders the stories end in. The sorted one puts the constructor and destructor first
// and the other functions after them by name, so zeta() goes from second place to last.
const QStringList fileOrder = Names({"Form1()", "zeta()", "~Form1()", "Beta()"});
const QStringList movedDown = Names({"zeta()", "Form1()", "~Form1()", "Beta()"});
const QStringList sorted = Names({"Form1()", "~Form1()", "Beta()", "zeta()"});
const QString question = QStringLiteral("Save the new order of sample.wxf?");

// What the user sees at the end of a story.
struct Expected {
  // Doubles as the flag for whether the window should still exist, so a story that leaves the
  // window open must list at least one name.
  QStringList shown;  // empty once the window is gone
  // Compared only while the window exists; empty means that the status line must show nothing.
  QString status;
  int questions = 0;
  bool saved = false;  // the file has its new order, the backup the old
};

// One row of the table: act plays the user on a fresh scene, then story() compares the outcome
// with expected. A failed check inside act leaves only act itself.
struct Story {
  const char* name;
  std::function<void(Scene&)> act;
  Expected expected;
};

// dravik-cli's output for arguments, run in-process.
std::string CliOutput(const std::vector<std::string>& arguments) {
  // The exit code and the error text are dropped, so a command that fails shows up only as missing
  // or different output. The caller therefore checks that the diff is not empty.
  std::ostringstream out;
  std::ostringstream errors;
  cli::RunCommandLine(arguments, RealFileSystem::Instance(), out, errors);
  return out.str();
}

// Asks the window to close, which it may refuse: after a cancelled question or a failed save it is
// still there.
void CloseBox(Scene& scene) {
  scene.Main()->close();
}

const std::vector<Story>& Stories() {
  // Built once on the first call and never changed, so the row numbers from story_data() and the
  // reference held by story() stay valid.
  static const std::vector<Story> stories = {
      {"opened and closed unchanged asks nothing", CloseBox, {{}, {}, 0, false}},
      {"undo and redo of a move by keys",
       [](Scene& s) {
         s.Down();
         s.Key(Qt::Key_Z, Qt::ControlModifier);
         s.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
         s.Key(Qt::Key_Z, Qt::ControlModifier);
         s.Key(Qt::Key_Y, Qt::ControlModifier);
       },
       {movedDown, {}, 0, false}},
      {"drag undone is nothing to save",
       [](Scene& s) {
         // Row 0 dropped before row 3: Form1() leaves the top and lands between ~Form1() and
         // Beta(), as the next check shows.
         s.Drag(0, 3);
         QCOMPARE(ShownNames(*s.window), Names({"zeta()", "~Form1()", "Form1()", "Beta()"}));
         s.Key(Qt::Key_Z, Qt::ControlModifier);
         s.Key(Qt::Key_S, Qt::ControlModifier);
       },
       {fileOrder, QStringLiteral("Nothing to save"), 0, false}},
      {"sort undone is nothing to save",
       [](Scene& s) {
         // After the undo the order is that of the file again, so the save must write nothing.
         // With saved as false, story() also checks that no backup appeared.
         ActionOf(s.window->sortItem).trigger();
         s.Key(Qt::Key_Z, Qt::ControlModifier);
         s.Key(Qt::Key_S, Qt::ControlModifier);
       },
       {fileOrder, QStringLiteral("Nothing to save"), 0, false}},
      {"save says so in the status line",
       [](Scene& s) {
         s.Down();
         s.Key(Qt::Key_S, Qt::ControlModifier);
       },
       {movedDown, QStringLiteral("Saved sample.wxf; the old file is sample.bak"), 0, true}},
      {"second save is nothing to save and keeps the backup",
       [](Scene& s) {
         // Only the first save may write. A second write would put the moved order into the
         // backup, and story() would find it different from SampleForm().
         s.Down();
         s.Key(Qt::Key_S, Qt::ControlModifier);
         s.Key(Qt::Key_S, Qt::ControlModifier);
       },
       {movedDown, QStringLiteral("Nothing to save"), 0, true}},
      {"close asked, save",
       [](Scene& s) {
         s.Down();
         s.Answer(Answer::save);
         CloseBox(s);
       },
       {{}, {}, 1, true}},
      {"close asked, don't save",
       [](Scene& s) {
         s.Down();
         s.Answer(Answer::dontSave);
         CloseBox(s);
       },
       {{}, {}, 1, false}},
      {"close asked, cancel",
       [](Scene& s) {
         s.Down();
         s.Answer(Answer::cancel);
         CloseBox(s);
       },
       {movedDown, {}, 1, false}},
      {"open asked, save",
       [](Scene& s) {
         // The list shown at the end is that of other.wxf, while the check for a save still reads
         // sample.wxf and its backup.
         s.Down();
         s.Answer(Answer::save);
         s.OpenOther();
       },
       {Names({"only()"}), {}, 1, true}},
      {"open asked, don't save",
       [](Scene& s) {
         s.Down();
         s.Answer(Answer::dontSave);
         s.OpenOther();
       },
       {Names({"only()"}), {}, 1, false}},
      {"open asked, cancel",
       [](Scene& s) {
         s.Down();
         s.Answer(Answer::cancel);
         s.OpenOther();
       },
       {movedDown, {}, 1, false}},
      {"drop asked, save",
       [](Scene& s) {
         s.Down();
         s.Answer(Answer::save);
         DropFiles(*s.window, {QPath(s.other)});
       },
       {Names({"only()"}), {}, 1, true}},
      {"drop asked, don't save",
       [](Scene& s) {
         s.Down();
         s.Answer(Answer::dontSave);
         DropFiles(*s.window, {QPath(s.other)});
       },
       {Names({"only()"}), {}, 1, false}},
      {"drop asked, cancel",
       [](Scene& s) {
         s.Down();
         s.Answer(Answer::cancel);
         DropFiles(*s.window, {QPath(s.other)});
       },
       {movedDown, {}, 1, false}},
      {"show changes is the command line's diff",
       [](Scene& s) {
         // The command below sorts the file, so the window has to be sorted too for both diffs to
         // describe the same change. The file itself stays unsaved, and both start from the same
         // bytes.
         ActionOf(s.window->sortItem).trigger();
         s.Key(Qt::Key_D, Qt::ControlModifier);
         // Checked before the element is read: a failing QCOMPARE returns here, so index 0 is not
         // reached on an empty list.
         QCOMPARE(s.window.toolkit.textBoxes.size(), 1u);
         const std::string diff = CliOutput({"sort", "--diff", Utf8(s.path)});
         QVERIFY(!diff.empty());
         QCOMPARE(s.window.toolkit.textBoxes[0].caption, QStringLiteral("Show Changes"));
         QCOMPARE(s.window.toolkit.textBoxes[0].text, QtToolkit::ShownBytes(diff));
       },
       {sorted, {}, 0, false}},
      {"full disk shows the system's reason and keeps the window",
       [](Scene& s) {
         s.Down();
         // The fault is set before the close, because the save runs inside it once the question is
         // answered. The failed save must leave the window open with the move still in it, the
         // file unchanged and no backup.
         s.window.fileSystem.Fail(FaultyFileSystem::FullDiskForTheNewFile());
         s.Answer(Answer::save);
         CloseBox(s);
         QCOMPARE(
             s.window.toolkit.MessageTexts(),
             QStringList{QStringLiteral("Error writing file:\n\rsample.wxf\n\rNo space left on "
                                        "device\n\nThe file was left as it was before the "
                                        "save.")});
       },
       {movedDown, {}, 1, false}},
      {"reload after changed on disk",
       [](Scene& s) {
         s.Down();
         std::string changed = SampleForm();
         // Four characters replace four, zeta() becoming new1(), so the file keeps its length and
         // the change cannot be noticed from its size.
         changed.replace(changed.find("zeta()"), 4, "new1");
         // The unnamed stream is closed at the end of the statement, so the new bytes are in the
         // file before Ctrl+S is pressed.
         std::ofstream(s.path, std::ios::binary | std::ios::trunc) << changed;
         s.window.toolkit.reloadAnswers.push_back(true);
         s.Key(Qt::Key_S, Qt::ControlModifier);
         QCOMPARE(s.window.toolkit.reloadBoxes.size(), 1u);
         // Puts the original bytes back for story(), which expects an unsaved file to equal
         // SampleForm(). It must come after the reload, so that the window has already read
         // new1().
         std::ofstream(s.path, std::ios::binary | std::ios::trunc) << SampleForm();
         // Loaded again: the order of the file on disk then, nothing to undo.
         QVERIFY(!ActionOf(s.window->undoItem).isEnabled());
       },
       {Names({"Form1()", "new1()", "~Form1()", "Beta()"}), {}, 0, false}},
  };
  return stories;
}

}  // namespace

// Qt Test runs each private slot as a test of its own, except that story_data() supplies the rows
// for story(), which runs once for each of them.
class UserStoriesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void story_data();
  void story();
  void resizeGivesTheListTheRoom();
  void sizeAndRecentFilesOutliveTheWindow();
  void saveQuestionHasItsThreeButtons();
  void reloadBoxOffersReload();
  void showChangesBoxIsReadOnlyMonospace();
  void openDialogStartsInTheLastFolderWithAnEmptyName();
  void picturesReadInADarkPalette();
};

void UserStoriesTest::story_data() {
  // The rows carry an index because a Story is not a type that Qt's meta-type system knows, while
  // an int is.
  QTest::addColumn<int>("index");
  for (std::size_t index = 0; index < Stories().size(); ++index)
    QTest::newRow(Stories()[index].name) << static_cast<int>(index);
}

void UserStoriesTest::story() {
  QFETCH(int, index);
  const Story& story = Stories()[static_cast<std::size_t>(index)];
  Scene scene;
  story.act(scene);
  // The checks inside act return from act alone, so a failure there has to be looked up here
  // before going on.
  if (QTest::currentTestFailed())
    return;
  QCoreApplication::processEvents();

  const Expected& expected = story.expected;
  // Existence comes first, because the list and the status line can be read only from a window
  // that is still there.
  QCOMPARE(scene.window->Exists(), !expected.shown.isEmpty());
  if (scene.window->Exists()) {
    QCOMPARE(ShownNames(*scene.window), expected.shown);
    QCOMPARE(scene.Status(), expected.status);
  }
  QCOMPARE(static_cast<int>(scene.window.toolkit.questions.size()), expected.questions);
  for (const QString& asked : scene.window.toolkit.questions)
    QCOMPARE(asked, question);
  // The backup is the sign that a save took place: it must exist after one and be absent
  // otherwise.
  QCOMPARE(std::filesystem::exists(scene.backup), expected.saved);
  if (expected.saved) {
    QCOMPARE(ReadFileBytes(scene.backup), std::optional<std::string>(SampleForm()));
    // Each story that saves moves the first row down once, so the saved file must begin with
    // zeta().
    QCOMPARE(BeginLineNames(scene.path).first(), QStringLiteral("zeta()"));
  } else {
    QCOMPARE(ReadFileBytes(scene.path), std::optional<std::string>(SampleForm()));
  }
}

void UserStoriesTest::resizeGivesTheListTheRoom() {
  Scene scene;
  QMainWindow* main = scene.Main();
  QListView& view = ViewOf(*scene.window);
  QWidget* up = &ButtonOf(scene.window->pictbttn_Up);
  // The size at the start is also the smallest one allowed, which the last check of this test
  // relies on.
  const QSize start = main->size();
  const QRect list = view.geometry();
  const QPoint button = up->pos();
  const int rowHeight = view.sizeHintForRow(0);
  const int viewportBefore = view.viewport()->height();

  main->resize(start + QSize(300, 200));
  QCoreApplication::processEvents();

  // The top left corner stays and the list takes all of the added width and height; the button
  // below keeps its x and moves down by the added height.
  QCOMPARE(view.geometry(), list.adjusted(0, 0, 300, 200));
  QCOMPARE(up->pos(), button + QPoint(0, 200));
  // The rows shown grow with it: ten more, and more, at this font.
  QCOMPARE(view.viewport()->height(), viewportBefore + 200);
  // Whole-row division rounds down, hence "at least". With rows of 17 and a viewport of 100
  // before, 5 + 11 = 16 rows are required, and 300 / 17 gives 17.
  QVERIFY(view.viewport()->height() / rowHeight >= viewportBefore / rowHeight + 200 / rowHeight);
  QVERIFY(ButtonOf(scene.window->pictbttn_Dn).geometry().bottom() <
          main->statusBar()->geometry().top());
  // Never smaller than the template's size.
  main->resize(100, 100);
  QCOMPARE(main->size(), start);
}

void UserStoriesTest::sizeAndRecentFilesOutliveTheWindow() {
  TemporaryDirectory directory;
  const auto first = directory.Write("first.wxf", SampleForm());
  const auto second = directory.Write("second.wxf", SampleForm());
  // Both windows get this one settings file, which is all that carries the size and the recent
  // files from the first to the second.
  const QString settings = QPath(directory / "Dravik.conf");
  QSize resized;
  {
    TestWindow window(settings);
    window.Open(first);
    window.Open(second);
    // Differs from the starting size, so a second window that ignored the settings would fail the
    // comparison.
    resized = WidgetOf(*window)->size() + QSize(120, 80);
    WidgetOf(*window)->resize(resized);
    WidgetOf(*window)->close();
    QVERIFY(!window->Exists());
  }
  TestWindow window(settings);
  QCOMPARE(WidgetOf(*window)->size(), resized);
  // Centred at the size it starts at.
  const QPoint centre = WidgetOf(*window)->frameGeometry().center();
  const QPoint screenCentre = WidgetOf(*window)->screen()->availableGeometry().center();
  // Two pixels of slack allow for rounding by one in each direction when a width or height does
  // not halve evenly.
  QVERIFY2((centre - screenCentre).manhattanLength() <= 2, "not centred");
  QStringList recent;
  for (QAction* item : WidgetOf(*window)->menuBar()->actions().first()->menu()->actions()) {
    // Picks out the recent files by their "&1 " style of text and skips hidden entries.
    if (item->isVisible() && item->text().startsWith(u'&') && item->text().at(1).isDigit())
      recent.append(item->text());
  }
  QCOMPARE(recent, (QStringList{QStringLiteral("&1 ") + QPath(second),
                                QStringLiteral("&2 ") + QPath(first)}));
  // The index counts from zero, so this is the entry marked "&2", the file opened first. Both
  // files have the same content, so only the path tells which one was loaded.
  ActionOf(window->recentItems[1]).trigger();
  QCOMPARE(window->document.FilePath(), first);
  QCOMPARE(ShownNames(*window), fileOrder);
}

void UserStoriesTest::saveQuestionHasItsThreeButtons() {
  const std::map<QMessageBox::StandardButton, QString> buttons = {
      {QMessageBox::Save, QStringLiteral("Save")},
      {QMessageBox::Discard, QStringLiteral("Don't Save")},
      {QMessageBox::Cancel, QStringLiteral("Cancel")}};
  for (const auto& [which, text] : buttons) {
    QtToolkit toolkit;
    // The real box, answered by a click on the button once it shows.
    QTimer::singleShot(0, [which = which] {
      // This runs inside the box's own event loop: the timer is set first because AskToSave() does
      // not return until a button is clicked.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      QCOMPARE(box->text(), question);
      QTest::mouseClick(box->button(which), Qt::LeftButton);
    });
    const Answer answer = toolkit.AskToSave(nullptr, "Dravik", "Save the new order of sample.wxf?");
    const Answer expected = which == QMessageBox::Save      ? Answer::save
                            : which == QMessageBox::Discard ? Answer::dontSave
                                                            : Answer::cancel;
    QCOMPARE(answer, expected);
    // A second box, never shown, is built just to read the button's label, without the "&" that
    // marks its shortcut key.
    const std::unique_ptr<QMessageBox> box = QtToolkit::MakeSaveQuestion(nullptr, "Dravik", "?");
    QCOMPARE(box->button(which)->text().remove(u'&'), text);
  }
}

void UserStoriesTest::reloadBoxOffersReload() {
  for (const bool reload : {true, false}) {
    QtToolkit toolkit;
    QTimer::singleShot(0, [reload] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      for (QAbstractButton* button : box->buttons()) {
        // One condition serves both rounds: with reload true it picks the Reload button, with
        // false the button that is not Reload.
        if ((button->text().remove(u'&') == u"Reload") == reload)
          QTest::mouseClick(button, Qt::LeftButton);
      }
    });
    QCOMPARE(toolkit.ShowErrorBoxWithReload(nullptr, "Error", "The file has changed"), reload);
  }
}

void UserStoriesTest::showChangesBoxIsReadOnlyMonospace() {
  // The sample has the two things that raw bytes bring into a text box: CR LF line ends, shown as
  // plain line breaks, and the byte e9, shown as é.
  const std::string diff = "--- a.wxf\n+++ a.wxf\n@@ -1 +1 @@\n-@begin x\r\n+@begin \xe9\r\n";
  const std::unique_ptr<QDialog> box = QtToolkit::MakeTextBox(nullptr, "Show Changes", diff);
  auto* text = box->findChild<QPlainTextEdit*>(QStringLiteral("changes"));
  QVERIFY(text);
  QVERIFY(text->isReadOnly());
  // QFontInfo describes the font really in use, which can differ from the one that was asked for.
  QVERIFY(QFontInfo(text->font()).fixedPitch());
  QCOMPARE(text->toPlainText(),
           QStringLiteral("--- a.wxf\n+++ a.wxf\n@@ -1 +1 @@\n-@begin x\n+@begin \u00e9\n"));
  QCOMPARE(box->windowTitle(), QStringLiteral("Show Changes"));
}

void UserStoriesTest::openDialogStartsInTheLastFolderWithAnEmptyName() {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestWindow window;
  window.Open(path);
  OpenFileRequest request;
  // Cleared so that the count below covers only the request made by the Open item; the empty
  // answer stands for a cancelled dialog.
  window.toolkit.openRequests.clear();
  window.toolkit.openAnswers.push_back(std::nullopt);
  ActionOf(window->openItem).trigger();
  QCOMPARE(window.toolkit.openRequests.size(), 1u);
  // The folder the window asked for goes on to the real dialog below, which ties the two halves of
  // the test together.
  request.initialDirectory = ToPath(window.toolkit.openRequests[0].initialDirectory);
  request.filterDescription = "Power++ WXF files (*.wxf)";
  request.filterPattern = "*.wxf";
  request.otherFilterDescription = "All files (*.*)";
  request.otherFilterPattern = "*.*";
  request.existingFilesOnly = true;
  QCOMPARE(QPath(request.initialDirectory), QPath(directory.Path()));

  // The real dialog, as the toolkit sets it up.
  QString shownDirectory;
  // A start value that is not empty, so a name field that was not found cannot pass for an empty
  // one.
  QString shownName = QStringLiteral("<not seen>");
  QStringList shownFilters;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    shownDirectory = dialog->directory().absolutePath();
    shownFilters = dialog->nameFilters();
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      shownName = name->text();
    // Ends the dialog's event loop; without it ChooseFileToOpen() would keep waiting. The rejected
    // dialog must give no path.
    dialog->reject();
  });
  // Naming the base class calls the real dialog directly instead of the answers queued in the test
  // toolkit.
  QVERIFY(!window.toolkit.QtToolkit::ChooseFileToOpen(window->Face(), request));
  QCOMPARE(shownDirectory, QPath(directory.Path()));
  QCOMPARE(shownName, QString());
  QCOMPARE(shownFilters, (QStringList{QStringLiteral("Power++ WXF files (*.wxf)"),
                                      QStringLiteral("All files (*.*)")}));
}

namespace {

Rgb RgbAt(const QImage& image, int x, int y) {
  const QColor colour = image.pixelColor(x, y);
  return {colour.red(), colour.green(), colour.blue()};
}

// The contrast of a label's text against its face, from its picture: the
// face is the colour of its corner, the text the pixel most unlike it.
double TextContrast(const QImage& image) {
  const Rgb face = RgbAt(image, 0, 0);
  // 1.0 is the lowest possible ratio, that of two equal colours, so a label with no visible text
  // gets 1.0. Taking the highest ratio keeps the blended pixels at the edges of letters from
  // lowering the result.
  double best = 1.0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      best = std::max(best, ContrastRatio(RgbAt(image, x, y), face));
  }
  return best;
}

QPalette DarkPalette() {
  // Each text colour is light and the background it belongs to is dark. Roles not set here keep
  // their default colours.
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x30));
  palette.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
  palette.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
  palette.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
  palette.setColor(QPalette::Button, QColor(0x30, 0x30, 0x40));
  palette.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
  return palette;
}

// The part of a window's picture where one of its widgets lies.
QImage PartOf(const QImage& picture, QWidget& top, QWidget& part) {
  // Widgets are placed in logical units while the picture is in device pixels. At a ratio of 2, a
  // label at (10, 4) sized 100 by 20 is cut out at (20, 8) as 200 by 40.
  const qreal scale = picture.devicePixelRatio();
  const QRect where(part.mapTo(&top, QPoint(0, 0)), part.size());
  return picture.copy(
      QRect((QPointF(where.topLeft()) * scale).toPoint(), (QSizeF(where.size()) * scale).toSize()));
}

void Save(const QImage& image, const QString& name) {
  // Pictures are written only when this variable names a folder; otherwise the test just measures
  // them.
  const QByteArray folder = qgetenv("DRAVIK_SCREENSHOT_DIR");
  if (!folder.isEmpty())
    image.save(QString::fromLocal8Bit(folder) + u'/' + name);
}

}  // namespace

void UserStoriesTest::picturesReadInADarkPalette() {
  const QPalette before = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  // The device pixel ratio in percent, so 1.5 gives 150; it goes into the file names and the width
  // check.
  const int scale = qRound(qApp->devicePixelRatio() * 100);
  Scene scene;
  scene.Main()->resize(scene.Main()->size() + QSize(160, 120));
  // A move and a save put text into the status line, as there would be nothing to measure without
  // it.
  scene.Down();
  scene.Key(Qt::Key_S, Qt::ControlModifier);
  QCoreApplication::processEvents();
  const QImage window = scene.Main()->grab().toImage();
  Save(window, QStringLiteral("window-resized-dark-%1.png").arg(scale));
  QVERIFY(window.width() >= scene.Main()->width() * scale / 100);
  QLabel* status = scene.Main()->statusBar()->findChild<QLabel*>(QStringLiteral("statusText"));
  QVERIFY(status);
  QVERIFY(!status->text().isEmpty());
  QVERIFY2(TextContrast(PartOf(window, *scene.Main(), *status)) >= readableContrast, "status line");

  scene.window.toolkit.runRealAboutBox = true;
  AboutBoxDriver driver(QStringLiteral("ok"));
  std::map<QString, double> contrasts;
  qreal iconScale = 0;
  // Set before the About item is triggered, because the box is open only during that call.
  driver.whileShown = [&](QDialog& dialog) {
    const QImage picture = dialog.grab().toImage();
    Save(picture, QStringLiteral("about-dark-%1.png").arg(scale));
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      // The product picture has no text to measure; what matters is that its pixmap has the
      // screen's pixel ratio and is not a scaled-up smaller one.
      if (label->objectName() == u"pictb_Product")
        iconScale = label->pixmap().devicePixelRatio();
      else if (!label->text().isEmpty())
        contrasts[label->objectName()] = TextContrast(PartOf(picture, dialog, *label));
    }
  };
  ActionOf(scene.window->aboutItem).trigger();
  // Restored before the checks that follow, since a failing one returns from the test at once.
  QApplication::setPalette(before);
  QVERIFY(!driver.gaveUp);
  // Labels are counted by object name, so the four with text need different names. The count also
  // keeps the loop below from passing with nothing measured.
  QCOMPARE(contrasts.size(), 4u);
  for (const auto& [name, contrast] : contrasts)
    QVERIFY2(contrast >= readableContrast, qPrintable(name + QStringLiteral(": %1").arg(contrast)));
  QCOMPARE(iconScale, qApp->devicePixelRatio());
}

QTEST_MAIN(UserStoriesTest)
#include "UserStoriesTest.moc"
