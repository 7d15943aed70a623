// Shows the main window with a file loaded, and the File menu open on
// "Open" so its hint shows in the status bar, or the about box over it, for
// screenshots: show-window <file.wxf> menu|about [seconds].
// The open dialog answers with the file; the window stays up for the given
// seconds (default 10) and then closes as Exit does.

#include "Application.h"
#include "ShellTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

using namespace dravik;
using namespace dravik::testing;

int main(int argc, char** argv) {
  QApplication qtApplication(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2)
    return 2;
  const bool about = args.contains(QStringLiteral("about"));
  const int seconds = args.size() > 3 ? args.at(3).toInt() : 10;

  FakeRegistry registry;
  RecordingModalParts modalParts;
  modalParts.runRealAboutBox = true;
  modalParts.openAnswers.push_back(args.at(1));
  ApplicationClass application({QString(), &registry, &modalParts});

  QTimer::singleShot(200, [about] {
    if (!mainForm)
      return;
    mainForm->openItem->Action().trigger();
    mainForm->document.List().SetSelected(2);
    if (!about) {
      QTimer::singleShot(200, [] {
        if (!mainForm)
          return;
        QMenuBar* bar = mainForm->MainWindow()->menuBar();
        QAction* file = bar->actions().first();
        bar->setActiveAction(file);
        file->menu()->setActiveAction(&mainForm->openItem->Action());
      });
      return;
    }
    {
      QTimer::singleShot(200, [] {
        if (mainForm)
          mainForm->aboutItem->Action().trigger();
      });
    }
  });
  QTimer::singleShot(seconds * 1000, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isModal())
        widget->close();
    }
    QTimer::singleShot(100, [] {
      if (mainForm)
        mainForm->exitItem->Action().trigger();
    });
  });
  return application.EntryPoint(argc, argv);
}
