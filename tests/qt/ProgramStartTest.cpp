// SPDX-License-Identifier: BSD-2-Clause
// The dravik program itself, run as a process where no window can be
// shown: --help and --version still answer; anything else ends with exit
// code 255 and one line, never with Qt's abort.

#include "WindowTexts.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// Starts the built program as a child process and compares its exit code, standard output and
// standard error with the strings in dravik::texts. One test takes the display settings out of the
// child's environment, the other sends its standard output to a device that refuses writes. Qt
// Test runs the matching _data method before each test and then calls the test once per row, so
// column names and types there must agree with the QFETCH lines.
class ProgramStartTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void withoutADisplay_data();
  void withoutADisplay();
  void printToAFullDisk_data();
  void printToAFullDisk();
};

namespace {

// The size goes along with the pointer because a string_view need not end in a null character.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void ProgramStartTest::withoutADisplay_data() {
  QTest::addColumn<QStringList>("environment");
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("output");
  // The start of the one line of standard error; empty: nothing there.
  QTest::addColumn<QString>("errorStart");
  const QString noDisplay = Text(dravik::texts::noDisplay);
  const QString help = Text(dravik::texts::helpText);
  const QString version = Text(dravik::texts::versionText);
  QTest::newRow("no display variable at all")
      << QStringList() << QStringList() << 255 << QString()
      << noDisplay + QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
  // A file argument changes nothing: the expected code and line are those of the row without
  // arguments.
  QTest::newRow("a file, no display variable")
      << QStringList() << QStringList{QStringLiteral("Form1.wxf")} << 255 << QString()
      << noDisplay + QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
  QTest::newRow("X11 asked for, DISPLAY unset")
      << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")} << QStringList() << 255 << QString()
      << noDisplay + QStringLiteral("DISPLAY is not set");
  // Nothing listens on that port: the display is named but does not answer.
  QTest::newRow("DISPLAY names a display that does not answer")
      << QStringList{QStringLiteral("DISPLAY=127.0.0.1:999")} << QStringList() << 255 << QString()
      << noDisplay + Text(dravik::texts::displayNotOpened);
  // Only the common start of the message is given, so the test leaves open what follows it on the
  // line.
  QTest::newRow("a platform Qt does not have")
      << QStringList{QStringLiteral("QT_QPA_PLATFORM=nowhere"),
                     QStringLiteral("DISPLAY=127.0.0.1:999")}
      << QStringList() << 255 << QString() << noDisplay;
  QTest::newRow("--help needs no display")
      << QStringList() << QStringList{QStringLiteral("--help")} << 0 << help << QString();
  QTest::newRow("--version needs no display")
      << QStringList() << QStringList{QStringLiteral("--version")} << 0 << version << QString();
}

void ProgramStartTest::withoutADisplay() {
  QFETCH(QStringList, environment);
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, output);
  QFETCH(QString, errorStart);
  QTemporaryDir runtime;
  // The child keeps the rest of the inherited environment; only what could lead it to a display is
  // replaced.
  QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
  // This must come before the row's settings go in, or it would remove the DISPLAY or
  // QT_QPA_PLATFORM the row asks for.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    variables.remove(QString::fromLatin1(name));
  // No Wayland socket to find in its default place either.
  variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  // Splits at the first equals sign: "QT_QPA_PLATFORM=xcb" sets QT_QPA_PLATFORM to "xcb", and a
  // further equals sign would stay in the value.
  for (const QString& setting : environment)
    variables.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
  QProcess program;
  program.setProcessEnvironment(variables);
  program.start(QStringLiteral(DRAVIK_PROGRAM), arguments);
  // False after 20 seconds without an end, and also when the program could not be started.
  QVERIFY(program.waitForFinished(20000));
  // Checked before the exit code, which means something only after a normal exit; an abort counts
  // as a crash.
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), exitCode);
  QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), output);
  const QString errors = QString::fromUtf8(program.readAllStandardError());
  if (errorStart.isEmpty()) {
    QCOMPARE(errors, QString());
    return;
  }
  QVERIFY2(errors.startsWith(errorStart), qPrintable(errors));
  // One line feed, and that at the very end, means one complete line.
  QVERIFY2(errors.endsWith(u'\n') && errors.count(u'\n') == 1, qPrintable(errors));
}

void ProgramStartTest::printToAFullDisk_data() {
  QTest::addColumn<QString>("argument");
  QTest::newRow("--help") << QStringLiteral("--help");
  QTest::newRow("--version") << QStringLiteral("--version");
}

// A help that could not be printed is not a success: said, exit code 2.
void ProgramStartTest::printToAFullDisk() {
  QFETCH(QString, argument);
  if (!QFile::exists(QStringLiteral("/dev/full")))
    QSKIP("no /dev/full on this system to make writes fail");
  QProcess program;
  // Opening this device succeeds but writing to it fails for lack of space, so the error appears
  // only when output is written or flushed.
  program.setStandardOutputFile(QStringLiteral("/dev/full"));
  program.start(QStringLiteral(DRAVIK_PROGRAM), {argument});
  QVERIFY(program.waitForFinished(20000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 2);
  QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
           Text(dravik::texts::outputFailed) + QStringLiteral("No space left on device\n"));
}

// Creates no GUI application, so the test process itself needs no display.
QTEST_GUILESS_MAIN(ProgramStartTest)
#include "ProgramStartTest.moc"
