// SPDX-License-Identifier: BSD-2-Clause
// Shows the main window with a file loaded, for screenshots:
// show-window <file.wxf> plain|menu|about|drag [seconds]. "menu" opens the
// File menu on "Open", so its hint shows in the status bar; "about" shows
// the about box over the window; "drag" holds the second entry dragged
// between the fourth and the fifth.
// The open dialog answers with the file; the window stays up for the given
// seconds (default 10) and then closes as Exit does.

#include "Application.h"
#include "QtTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

using namespace dravik;
using namespace dravik::testing;

int main(int argc, char** argv) {
  QApplication qtApplication(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2)
    return 2;
  const QString mode = args.size() > 2 ? args.at(2) : QStringLiteral("plain");
  const int seconds = args.size() > 3 ? args.at(3).toInt() : 10;

  FakeRegistry registry;
  RecordingToolkit toolkit;
  toolkit.runRealAboutBox = true;
  toolkit.openAnswers.push_back(args.at(1));
  ApplicationClass application(toolkit, &registry);

  QTimer::singleShot(200, [mode] {
    if (!mainForm)
      return;
    ActionOf(mainForm->openItem).trigger();
    mainForm->document.List().SetSelected(2);
    if (mode == u"menu") {
      QTimer::singleShot(200, [] {
        if (!mainForm)
          return;
        QMenuBar* bar = WidgetOf(*mainForm)->menuBar();
        QAction* file = bar->actions().first();
        bar->setActiveAction(file);
        file->menu()->setActiveAction(&ActionOf(mainForm->openItem));
      });
      return;
    }
    if (mode == u"drag") {
      QTimer::singleShot(200, [] {
        if (!mainForm)
          return;
        QListView& view = ViewOf(*mainForm);
        QWidget* viewport = view.viewport();
        const QPoint from = view.visualRect(view.model()->index(1, 0)).center();
        const QPoint to = view.visualRect(view.model()->index(4, 0)).topLeft() + QPoint(40, 2);
        // Sent as they stand: a pointer moved on a real display carries no
        // button held.
        const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
          QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held,
                            Qt::NoModifier);
          QApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(0, QApplication::startDragDistance() + 1),
             Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
      });
      return;
    }
    if (mode == u"about") {
      QTimer::singleShot(200, [] {
        if (mainForm)
          ActionOf(mainForm->aboutItem).trigger();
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
        ActionOf(mainForm->exitItem).trigger();
    });
  });
  // The file is opened through the menu above, not as an argument.
  return application.Run(1, argv);
}
