/*
 * Ties the program's window objects to the Qt widgets that show them. Create builds a widget from
 * a layout file, links it to its owner and raises the create event; from then on the widget turns
 * close requests and drops into events on the owner. Close only raises an event, while Destroy
 * raises the destroy event and then takes the widget down. Taking down cuts the link first and
 * deletes the widget later, so it may happen inside one of the widget's own events.
 */
#include "Windows.h"

#include "Controls.h"
#include "Resources.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUiLoader>
#include <QUrl>

#include <memory>

namespace dravik {
namespace {

// What a window's widget knows of the object that drives it; cut when the
// window is destroyed, so a widget waiting for deletion raises nothing.
struct WindowLink {
  Window* owner = nullptr;
};

// A local file gives its path; any other URL keeps its full text, so the count of names still
// matches what was dropped.
QStringList DroppedNames(const QMimeData& mime) {
  QStringList names;
  for (const QUrl& url : mime.urls()) {
    names.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
  }
  return names;
}

class MainWindowWidget final : public QMainWindow, public WindowLink {
 protected:
  void closeEvent(QCloseEvent* event) override {
    // Whether the window goes is for the close handlers to decide.
    event->ignore();
    if (owner)
      owner->Close();
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls())
      event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasUrls())
      event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    if (!event->mimeData()->hasUrls())
      return;
    event->acceptProposedAction();
    // Raised once the drop is over, so that an error box shown by a handler
    // does not keep the program the files came from waiting.
    QTimer::singleShot(0, this, [this, names = DroppedNames(*event->mimeData())] {
      if (!owner)
        return;
      DroppedFilesData data;
      data.names = names;
      owner->Raise(Event::droppedFiles, data);
    });
  }
};

class DialogWidget final : public QDialog, public WindowLink {
 public:
  explicit DialogWidget(QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {}

  // Turns null by itself when the button is deleted.
  QPointer<QAbstractButton> cancelButton;

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (owner)
      owner->Close();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Escape clicks the cancel button, so it ends the dialog the way that
    // button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      if (cancelButton)
        cancelButton->click();
      // Returns even without a cancel button, so Escape never reaches QDialog, which would end the
      // dialog by itself.
      return;
    }
    QDialog::keyPressEvent(event);
  }
};

// Casts sideways between two bases of the same object; null for a widget that is not one of the
// two classes above.
WindowLink* LinkOf(QWidget& widget) {
  return dynamic_cast<WindowLink*>(&widget);
}

}  // namespace

// Raises no destroy event, since the derived parts and their handlers are gone by now. A class
// that needs the event must call Destroy in its own destructor.
Window::~Window() {
  delete widget_.data();
  delete retired_.data();
}

QWidget* Window::Control(int controlId) const {
  if (!content_)
    return nullptr;
  for (QWidget* child : content_->findChildren<QWidget*>()) {
    const QVariant id = child->property("controlId");
    // A child without the property gives an invalid value whose toInt() is 0, so without the first
    // test it would match id 0. If ids repeat, the first child found wins.
    if (id.isValid() && id.toInt() == controlId)
      return child;
  }
  return nullptr;
}

void Window::Close() {
  Raise(Event::close);
}

// Returns false when there is no window. The widget is tested again after the event because a
// handler may have destroyed the window itself.
bool Window::Destroy() {
  if (!widget_)
    return false;
  Raise(Event::destroy);
  if (widget_)
    TakeDown(*widget_);
  return true;
}

// The link is cut before hiding, so nothing the widget still does reaches the owner. Only one
// retired widget is kept: an earlier one is deleted here at the latest, the new one by the event
// loop or the destructor.
void Window::TakeDown(QWidget& widget) {
  if (WindowLink* link = LinkOf(widget))
    link->owner = nullptr;
  widget.hide();
  // Later, because the widget may be the one whose event is running now.
  widget.deleteLater();
  delete retired_.data();
  retired_ = &widget;
  widget_ = nullptr;
  content_ = nullptr;
}

void Window::Center() {
  if (!widget_)
    return;
  // The size has to be settled before the frame is measured. In an area of 1920 by 1040 at the
  // origin, a frame of 400 by 300 then lands at 760, 370.
  widget_->adjustSize();
  QRect area;
  if (QWidget* parent = widget_->parentWidget()) {
    area = parent->window()->frameGeometry();
  } else if (QScreen* screen = widget_->screen()) {
    area = screen->availableGeometry();
  } else {
    return;
  }
  QRect frame = widget_->frameGeometry();
  frame.moveCenter(area.center());
  widget_->move(frame.topLeft());
}

void Window::SetName(const QString& name) {
  if (widget_)
    widget_->setObjectName(name);
}

void Window::SetText(const QString& caption) {
  if (widget_)
    widget_->setWindowTitle(caption);
}

void Window::SetFont(const QFont& font) {
  if (widget_)
    widget_->setFont(font);
}

void Window::SetVisible(bool visible) {
  if (widget_)
    widget_->setVisible(visible);
}

// Four horizontal units make one average character width and eight vertical units one font height;
// the added 2 and 4 round to the nearest pixel. With an alphabet 312 pixels wide and a height of
// 13, baseX is (12 + 1) / 2 = 6, and 50 by 14 units become 302 / 4 = 75 by 186 / 8 = 23 pixels.
QSize Window::DialogUnitsToPixels(QSize dialogUnits) const {
  // The average character width and the height of the template font, as
  // Windows measures dialog base units.
  const QFontMetrics metrics(templateFont_);
  const int alphabetWidth = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const int baseX = (alphabetWidth / 26 + 1) / 2;
  const int baseY = metrics.height();
  return {(dialogUnits.width() * baseX + 2) / 4, (dialogUnits.height() * baseY + 4) / 8};
}

// Takes ownership of widget at once: on failure it is deleted and widget_ stays as it was, so the
// caller must not touch its pointer after a false.
bool Window::Build(QWidget* widget, const QString& layoutPath) {
  std::unique_ptr<QWidget> owned(widget);
  resources::Initialise();
  QFile file(layoutPath);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  QUiLoader loader;
  std::unique_ptr<QWidget> content(loader.load(&file));
  if (!content)
    return false;

  // Must be set before the first conversion below, which measures this font.
  templateFont_ = FontFromDescriptor(content->property("templateFont").toString());
  widget->setFont(templateFont_);
  widget->setWindowTitle(content->windowTitle());
  widget->setAcceptDrops(content->acceptDrops());
  // Drops are left to the outer widget, which has the handlers for them.
  content->setAcceptDrops(false);
  for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->property("controlId").isValid())
      continue;
    const QRect units = child->geometry();
    const QSize origin = DialogUnitsToPixels(QSize(units.x(), units.y()));
    child->setGeometry(
        QRect(QPoint(origin.width(), origin.height()), DialogUnitsToPixels(units.size())));
  }
  content->setFixedSize(DialogUnitsToPixels(content->size()));
  // The parent owns the content from here on, so the smart pointer lets go of it only afterwards.
  content->setParent(widget);
  content_ = content.release();
  widget_ = owned.release();
  return true;
}

bool ModelessWindow::Create(const QString& layoutPath) {
  auto* window = new MainWindowWidget;
  window->owner = this;
  if (!Build(window, layoutPath))
    return false;
  // Kept as the full template size, so that each FixSize starts from it and repeated calls do not
  // shrink the area further.
  clientSize_ = ClientArea()->size();
  window->setCentralWidget(ClientArea());
  window->layout()->setSizeConstraint(QLayout::SetFixedSize);
  FixSize();
  // Last, so that the create handler finds a finished window; its result does not affect what
  // Create returns.
  Raise(Event::create);
  return true;
}

QMainWindow* ModelessWindow::MainWindow() const {
  return static_cast<QMainWindow*>(Widget());
}

// The bar only shows the actions and does not own them, so they must be taken out with ClearMenu
// before the menu is deleted.
void ModelessWindow::SetMenu(MenuBar& menu) {
  if (!MainWindow())
    return;
  QMenuBar* bar = MainWindow()->menuBar();
  bar->clear();
  for (QAction* action : menu.BarActions())
    bar->addAction(action);
}

void ModelessWindow::ClearMenu() {
  if (!MainWindow())
    return;
  // Asks for menuWidget() because menuBar() would create a bar where there is none.
  if (auto* bar = qobject_cast<QMenuBar*>(MainWindow()->menuWidget()))
    bar->clear();
}

void ModelessWindow::SetStatusBar() {
  if (!MainWindow())
    return;
  auto* statusBar = new QStatusBar;
  // The window has a fixed size, so a size grip would only mislead.
  statusBar->setSizeGripEnabled(false);
  MainWindow()->setStatusBar(statusBar);
  FixSize();
}

void ModelessWindow::FixSize() {
  // The status bar sits inside the template's area, as it did on Windows.
  QSize client = clientSize_;
  if (QMainWindow* window = MainWindow()) {
    // Looks for an existing bar, since statusBar() would create one. With a template height of 300
    // and a bar of 22, the client area gets 278 and the two together keep 300.
    if (QStatusBar* statusBar = window->findChild<QStatusBar*>()) {
      client.rheight() -= statusBar->sizeHint().height();
    }
  }
  if (ClientArea())
    ClientArea()->setFixedSize(client);
}

// Returns only after the dialog has ended. A create handler may already have destroyed it, so
// Dialog() is asked again before the run; true means that the dialog was built, not how it ended.
bool ModalDialog::Create(const QString& layoutPath, Window* parent) {
  auto* dialog = new DialogWidget(parent ? parent->Widget() : nullptr);
  dialog->owner = this;
  if (!Build(dialog, layoutPath))
    return false;
  ClientArea()->move(0, 0);
  dialog->setFixedSize(ClientArea()->size());
  dialog->setModal(true);
  Raise(Event::create);
  if (QDialog* running = Dialog())
    running->exec();
  return true;
}

// Ends the run and hides the dialog, but the widget stays until Destroy or the destructor.
void ModalDialog::Dismiss(int result) {
  if (QDialog* dialog = Dialog())
    dialog->done(result);
}

void ModalDialog::SetCancelButton(QAbstractButton* button) {
  if (auto* dialog = static_cast<DialogWidget*>(Dialog()))
    dialog->cancelButton = button;
}

QDialog* ModalDialog::Dialog() const {
  return static_cast<QDialog*>(Widget());
}

// Without this the loop inside exec() could go on for a dialog that has lost its owner. It comes
// first because the base version gives the widget up.
void ModalDialog::TakeDown(QWidget& widget) {
  // Ends a modal run still going on.
  static_cast<QDialog&>(widget).done(0);
  Window::TakeDown(widget);
}

}  // namespace dravik
