// SPDX-License-Identifier: BSD-2-Clause
// The application object: start, run and end over the event loop, exit
// codes, the command line, and which closes end the program.

#include "Application.h"
#include "QtTestSupport.h"
#include "TemporaryDirectory.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace dravik;
using namespace dravik::testing;

namespace {

// Runs the application object's entry point with args; once the event loop
// runs, calls whileRunning with the main window. Quits with 99 if the
// program is still running after a few seconds.
int RunProgram(RecordingToolkit& toolkit, FakeRegistry& registry, std::vector<std::string> args,
               const std::function<void(Form1&)>& whileRunning) {
  // Declared before the timers so that it is destroyed after them, since the `stuck` callback
  // holds a reference to it.
  ApplicationClass application(toolkit, &registry);
  QTimer start;
  start.setSingleShot(true);
  QObject::connect(&start, &QTimer::timeout, [&] {
    if (mainForm)
      whileRunning(*mainForm);
  });
  // The timers can start before Run because QTEST_MAIN has already made the QApplication; a zero
  // delay fires once events are processed.
  start.start(0);
  QTimer stuck;
  stuck.setSingleShot(true);
  // No row expects 99, so a hang shows up as a wrong exit code instead of blocking the test run.
  QObject::connect(&stuck, &QTimer::timeout, [&] { application.Quit(99); });
  stuck.start(5000);

  // These pointers go straight into the strings of `args`, which must not change until Run
  // returns. The closing null is not counted: {"dravik"} gives argc 1 and two array elements.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  return application.Run(static_cast<int>(args.size()), argv.data());
}

// Hidden widgets are passed over, as Qt can keep top-level widgets that are not on screen.
int VisibleTopLevelWindows() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    count += widget->isVisible() ? 1 : 0;
  return count;
}

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void exitCodes_data();
  void exitCodes();
  void commandLineOpensNothing();
  void filesNamedOpenAsADropOfThem_data();
  void filesNamedOpenAsADropOfThem();
  void closingTheAboutBoxKeepsTheProgramRunning();
};

void ApplicationTest::exitCodes_data() {
  QTest::addColumn<QString>("layout");
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("exitCode");
  QTest::newRow("Exit command") << QString() << QStringLiteral("exit") << 0;
  QTest::newRow("close box") << QString() << QStringLiteral("close") << 0;
  QTest::newRow("window layout cannot be loaded")
      << QStringLiteral(":/layouts/ID_Missing.ui") << QString() << -1;
}

void ApplicationTest::exitCodes() {
  QFETCH(QString, layout);
  QFETCH(QString, action);
  QFETCH(int, exitCode);
  FakeRegistry registry;
  RecordingToolkit toolkit;
  // An empty column keeps the layout the toolkit already has.
  if (!layout.isEmpty())
    toolkit.mainWindowLayout = layout;
  bool ran = false;
  bool shown = false;
  const int code = RunProgram(toolkit, registry, {"dravik"}, [&](Form1& form) {
    ran = true;
    shown = WidgetOf(form)->isVisible();
    if (action == u"exit")
      ActionOf(form.exitItem).trigger();
    if (action == u"close")
      WidgetOf(form)->close();
  });
  QCOMPARE(code, exitCode);
  // Only a program that started may reach the callback: in the missing layout row the code is -1,
  // so `ran` and `shown` must both still be false.
  QCOMPARE(ran, exitCode == 0);
  QCOMPARE(shown, exitCode == 0);
  // The global must be cleared by the end of Run, since RunProgram tests it again in the next row.
  QCOMPARE(mainForm, nullptr);
  QCOMPARE(VisibleTopLevelWindows(), 0);
  QCOMPARE(toolkit.messages.size(), 0u);
}

void ApplicationTest::commandLineOpensNothing() {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  FakeRegistry registry;
  RecordingToolkit toolkit;
  // Placeholder values that differ from the expected empty ones, so a callback that never ran
  // cannot pass for an empty window.
  QStringList names{QStringLiteral("not run")};
  QString caption;
  std::filesystem::path filePath = "not run";
  const int code =
      RunProgram(toolkit, registry, {"dravik", path.string(), "--sort"}, [&](Form1& form) {
        names = ShownNames(form);
        caption = WidgetOf(form)->windowTitle();
        filePath = form.document.FilePath();
        ActionOf(form.exitItem).trigger();
      });
  QCOMPARE(code, 0);
  QCOMPARE(names, QStringList());
  QCOMPARE(caption, QStringLiteral("Dravik"));
  QCOMPARE(filePath, std::filesystem::path());
  // The open dialog must not have been asked for either.
  QCOMPARE(toolkit.openRequests.size(), 0u);
}

void ApplicationTest::filesNamedOpenAsADropOfThem_data() {
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QStringList>("messages");
  QTest::newRow("one file loads in file order, titled with its name part")
      << QStringList{QStringLiteral("sample.wxf")} << QStrings(SampleFileOrder())
      << QStringLiteral("sample") << QStringList();
  QTest::newRow("two files are refused as a drop of two")
      << QStringList{QStringLiteral("sample.wxf"), QStringLiteral("other.wxf")} << QStringList()
      << QStringLiteral("Dravik")
      << QStringList{QStringLiteral("Can only process one file at a time.")};
  QTest::newRow("a text file is refused")
      << QStringList{QStringLiteral("notes.txt")} << QStringList() << QStringLiteral("Dravik")
      << QStringList{QStringLiteral("Can only process \".wxf\" files.")};
}

void ApplicationTest::filesNamedOpenAsADropOfThem() {
  QFETCH(QStringList, files);
  QFETCH(QStringList, names);
  QFETCH(QString, title);
  QFETCH(QStringList, messages);
  TemporaryDirectory directory;
  std::vector<std::string> args{"dravik"};
  // Every file gets the same valid form, notes.txt too, so a refusal can only come from the number
  // of files or the name, not from the content.
  for (const QString& file : files)
    args.push_back(directory.Write(file.toStdString(), SampleForm()).string());
  FakeRegistry registry;
  RecordingToolkit toolkit;
  QStringList shownNames{QStringLiteral("not run")};
  QString shownTitle;
  // Starts as true so that the check for false below proves the callback really read the document.
  bool sortMode = true;
  const int code = RunProgram(toolkit, registry, args, [&](Form1& form) {
    shownNames = ShownNames(form);
    shownTitle = WidgetOf(form)->windowTitle();
    sortMode = form.document.SortMode();
    ActionOf(form.exitItem).trigger();
  });
  QCOMPARE(code, 0);
  QCOMPARE(shownNames, names);
  QCOMPARE(shownTitle, title);
  QVERIFY(!sortMode);
  QCOMPARE(toolkit.MessageTexts(), messages);
}

void ApplicationTest::closingTheAboutBoxKeepsTheProgramRunning() {
  FakeRegistry registry;
  RecordingToolkit toolkit;
  toolkit.runRealAboutBox = true;
  bool runningAfterAbout = false;
  bool aboutEnded = false;
  const int code = RunProgram(toolkit, registry, {"dravik"}, [&](Form1& form) {
    // The driver must exist before the trigger, which does not return until the box has ended.
    AboutBoxDriver driver(QStringLiteral("close box"));
    ActionOf(form.aboutItem).trigger();
    aboutEnded = driver.seen.has_value() && !driver.gaveUp;
    // Only if the loop still runs does this fire; it then ends the program.
    QTimer::singleShot(0, WidgetOf(form), [&form, &runningAfterAbout] {
      // The address is compared first, so Exists is called only while the global still names this
      // form. If the window had been destroyed, Qt would drop this call, as the window is its
      // context object, and the flag would stay false.
      runningAfterAbout = mainForm == &form && form.Exists();
      ActionOf(form.exitItem).trigger();
    });
  });
  QVERIFY(aboutEnded);
  QVERIFY(runningAfterAbout);
  // A code of 0 also rules out the 99 of the `stuck` timer, so the program ended through the exit
  // command.
  QCOMPARE(code, 0);
}

QTEST_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
