// SPDX-License-Identifier: BSD-2-Clause
// The real about box, ended by OK, Escape and the close box, with and
// without a loaded file: it shows what it should and changes nothing.

#include "DravikVersion.h"
#include "QtTestSupport.h"
#include "TemporaryDirectory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>

using namespace dravik;
using namespace dravik::testing;

namespace {

// Everything of the main window an about box must leave alone.
struct WindowState {
  QStringList names;
  int selection;
  QString caption;
  std::filesystem::path filePath;
  CommandStates commands;
  bool sortMode;
  bool exists;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

WindowState StateOf(Form1& form) {
  return {ShownNames(form),
          ShownSelection(form),
          WidgetOf(form)->windowTitle(),
          form.document.FilePath(),
          StatesOf(form),
          form.document.SortMode(),
          form.Exists()};
}

bool AnAboutBoxWidgetIsLeft() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == u"AboutBox")
      return true;
  }
  return false;
}

}  // namespace

class AboutBoxTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void endings_data();
  void endings();
};

void AboutBoxTest::endings_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("loaded");
  for (const char* how : {"ok", "escape", "close box"}) {
    QTest::addRow("%s, no file", how) << QString::fromLatin1(how) << false;
    QTest::addRow("%s, file loaded", how) << QString::fromLatin1(how) << true;
  }
}

void AboutBoxTest::endings() {
  QFETCH(QString, how);
  QFETCH(bool, loaded);
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestWindow window;
  window.toolkit.runRealAboutBox = true;
  if (loaded) {
    window.Open(path);
    ActionOf(window->sortItem).trigger();
    ButtonOf(window->pictbttn_Dn).click();
  }
  const WindowState before = StateOf(*window);

  // Twice in a row: it can be shown any number of times.
  for (int showing = 1; showing <= 2; ++showing) {
    AboutBoxDriver driver(how);
    ActionOf(window->aboutItem).trigger();  // returns once the box has ended

    QVERIFY2(!driver.gaveUp, "the about box did not end");
    QVERIFY(driver.seen.has_value());
    QCOMPARE(driver.seen->title, QStringLiteral("About Dravik"));
    QCOMPARE(driver.seen->parentName, QStringLiteral("Form1"));
    QVERIFY(driver.seen->modal);
    QVERIFY(driver.seen->fixedSize);
    QVERIFY(driver.seen->hasPicture);
    QCOMPARE(driver.seen->texts.at(0), QStringLiteral("Dravik"));
    QCOMPARE(driver.seen->texts.at(1), QStringLiteral("Version " DRAVIK_VERSION));
    QVERIFY(!driver.seen->texts.at(2).isEmpty());
    QVERIFY(!driver.seen->texts.at(3).isEmpty());
    QCOMPARE(driver.seen->texts.at(4), QStringLiteral("OK"));
    QCOMPARE(driver.seen->titlePointSize, 16);
    QVERIFY(driver.seen->titleBold);

    QVERIFY(!AnAboutBoxWidgetIsLeft());
    QVERIFY(StateOf(*window) == before);
    QCOMPARE(window.toolkit.messages.size(), 0u);
  }
  QCOMPARE(window.toolkit.aboutBoxes, 2);
}

QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
