// SPDX-License-Identifier: BSD-2-Clause
#include "QtWindows.h"

#include "Contrast.h"
#include "Keys.h"
#include "Paths.h"
#include "Resources.h"
#include "Window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUiLoader>
#include <QUrl>

#include <algorithm>

namespace dravik {
namespace {

// What a window's widget knows of the logic's window; cut when the face
// goes, so a widget waiting for deletion raises nothing.
struct WindowLink {
  // Null until Create has built the window, and null again from ~LayoutWindow on, so a handler
  // tests it before each use.
  Window* owner = nullptr;
};

// Keeps the order of the drop and any duplicates. A URL that is not a local file goes in as its
// whole text rather than being left out.
std::vector<std::filesystem::path> DroppedNames(const QMimeData& mime) {
  std::vector<std::filesystem::path> names;
  for (const QUrl& url : mime.urls())
    names.push_back(ToPath(url.isLocalFile() ? url.toLocalFile() : url.toString()));
  return names;
}

// Both bases matter: LayoutWindow holds the widget as a plain QWidget and reaches the link by a
// dynamic_cast across to WindowLink.
class MainWindowWidget final : public QMainWindow, public WindowLink {
 protected:
  void closeEvent(QCloseEvent* event) override {
    // Whether the window goes is for the close handlers to decide.
    event->ignore();
    if (owner)
      owner->Close();
  }
  // Qt sends drag events only to a widget that accepts drops; Build copies that setting from the
  // layout onto this widget.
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
      // The names are copied while the event lives, because its mime data does not outlast it.
      // With this as the timer's context, Qt drops the call if the widget is deleted first; the
      // test covers the time when the face is gone but the widget still waits for deleteLater.
      if (!owner)
        return;
      DroppedFilesData dropped;
      dropped.names = names;
      owner->Raise(Event::droppedFiles, dropped);
    });
  }
};

class DialogWidget final : public QDialog, public WindowLink {
 public:
  // CustomizeWindowHint turns off Qt's default title bar hints, so the dialog asks for just the
  // ones listed after it.
  explicit DialogWidget(QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {}

  // Set by QtAboutBox::Create to the OK button. While it is null, a plain Escape does nothing.
  QPointer<QAbstractButton> cancelButton;

 protected:
  // QDialog's own handler is not called: it would reject the dialog and end a modal run without
  // asking the owner.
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
      // Returns even without a button, because QDialog::keyPressEvent would reject the dialog on
      // Escape. Escape with a modifier still goes to QDialog.
      return;
    }
    QDialog::keyPressEvent(event);
  }
};

void SetObjectName(QWidget* widget, const char* name) {
  if (widget)
    widget->setObjectName(QString::fromLatin1(name));
}

// The main window's client area once it can grow: the list takes the room
// added, the buttons keep their place below its left end, the tool bar
// runs across the top.
class ClientLayout final : public QObject {
 public:
  // Records where the list and buttons stand now, so it must run after Build has turned their
  // dialog units into pixels. Null widgets are passed over.
  ClientLayout(QWidget& client, QWidget* list, std::vector<QWidget*> buttons, QWidget* toolBar)
      : client_(&client), list_(list), toolBar_(toolBar) {
    if (list_)
      listGeometry_ = list_->geometry();
    for (QWidget* button : buttons) {
      if (button)
        buttons_.emplace_back(button, button->pos());
    }
    // Qt removes the filter by itself when either this object or the client is destroyed.
    client.installEventFilter(this);
  }

  // The size the positions above were made for.
  void SetBase(QSize base) {
    base_ = base;
    Place();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == client_ && event->type() == QEvent::Resize)
      Place();
    // False lets the client handle the event as usual; the filter just watches.
    return false;
  }

 private:
  // Works from the recorded geometry, not the present one, so repeated calls do not add up. With a
  // base of 400x300 and a client of 500x360, wider is 100 and higher is 60: a 200x150 list becomes
  // 300x210 with its top left corner unmoved, and a button at (10, 200) goes to (10, 260).
  void Place() {
    // A default QSize is invalid, so resizes before the first SetBase move nothing.
    if (!client_ || !base_.isValid())
      return;
    // Clamped at zero, so a client smaller than the base leaves the list and buttons at their
    // template places instead of shrinking or overlapping them.
    const int wider = std::max(0, client_->width() - base_.width());
    const int higher = std::max(0, client_->height() - base_.height());
    if (list_)
      list_->setGeometry(listGeometry_.adjusted(0, 0, wider, higher));
    for (const auto& [button, position] : buttons_) {
      if (button)
        button->move(position + QPoint(0, higher));
    }
    if (toolBar_)
      toolBar_->resize(client_->width(), toolBar_->height());
  }

  // QPointers, because the widgets belong to their Qt parents; one that is deleted reads as null
  // here and is skipped.
  QPointer<QWidget> client_;
  QPointer<QWidget> list_;
  QPointer<QWidget> toolBar_;
  QRect listGeometry_;
  std::vector<std::pair<QPointer<QWidget>, QPoint>> buttons_;
  QSize base_;
};

}  // namespace

// --- LayoutWindow -----------------------------------------------------------------

LayoutWindow::~LayoutWindow() {
  // Null when Build failed or was not called, or when Qt has already deleted the widget, for
  // instance along with its parent.
  if (!widget_)
    return;
  // Cut before hiding, so that events sent during the hide or before the later deletion no longer
  // reach the owner.
  if (auto* link = dynamic_cast<WindowLink*>(widget_.data()))
    link->owner = nullptr;
  widget_->hide();
  // Later, because the widget may be the one whose event is running now.
  if (deferDeletion)
    widget_->deleteLater();
  else
    delete widget_.data();
}

// Owns widget from the first line, so each early return deletes it and the caller must not touch
// it after false. widget_ and content_ are set last and stay null on failure, which the other
// methods test for.
bool LayoutWindow::Build(QWidget* widget, const QString& layoutPath) {
  std::unique_ptr<QWidget> owned(widget);
  resources::Initialise();
  QFile file(layoutPath);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  QUiLoader loader;
  std::unique_ptr<QWidget> content(loader.load(&file));
  if (!content)
    return false;

  // Must be set before the first DialogUnitsToPixels below, which measures this font.
  templateFont_ = FontFromDescriptor(content->property("templateFont").toString());
  widget->setFont(templateFont_);
  widget->setWindowTitle(content->windowTitle());
  // Acceptance moves from the content to the window, because the drop handlers are the window's; a
  // content that accepted drops would receive the drag events itself.
  widget->setAcceptDrops(content->acceptDrops());
  content->setAcceptDrops(false);
  for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Children without the property keep the geometry the loader gave them.
    if (!child->property("controlId").isValid())
      continue;
    const QRect units = child->geometry();
    const QSize origin = DialogUnitsToPixels(QSize(units.x(), units.y()));
    child->setGeometry(
        QRect(QPoint(origin.width(), origin.height()), DialogUnitsToPixels(units.size())));
  }
  content->setFixedSize(DialogUnitsToPixels(content->size()));
  // From here the window deletes the content as its child, so the unique_ptr lets go and content_
  // merely watches it.
  content->setParent(widget);
  content_ = content.release();
  widget_ = owned.release();
  return true;
}

QWidget* LayoutWindow::Control(int controlId) const {
  if (!content_)
    return nullptr;
  // Searches nested children too, and the first match wins. The isValid test matters because a
  // missing property converts to 0 and would match an id of 0.
  for (QWidget* child : content_->findChildren<QWidget*>()) {
    const QVariant id = child->property("controlId");
    if (id.isValid() && id.toInt() == controlId)
      return child;
  }
  return nullptr;
}

void LayoutWindow::SetCaption(std::string_view caption) {
  if (widget_)
    widget_->setWindowTitle(
        QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

void LayoutWindow::CenterAndShow() {
  if (!widget_)
    return;
  // Sized before centring, since Center works from the present frame, and placed before it is
  // shown, so that it does not appear elsewhere and jump.
  widget_->adjustSize();
  Center();
  widget_->setVisible(true);
}

void LayoutWindow::Center() {
  if (!widget_)
    return;
  QRect area;
  if (QWidget* parent = widget_->parentWidget()) {
    // The parent may be a child widget, so its top-level window is what counts. A parent frame at
    // (100, 100) of 800x600 puts a 300x200 window at (350, 300).
    area = parent->window()->frameGeometry();
  } else if (QScreen* screen = widget_->screen()) {
    area = screen->availableGeometry();
  }
  // With neither a parent nor a screen the window stays where it is.
  if (!area.isValid())
    return;
  QRect frame = widget_->frameGeometry();
  frame.moveCenter(area.center());
  widget_->move(frame.topLeft());
}

QSize LayoutWindow::DialogUnitsToPixels(QSize dialogUnits) const {
  // The average character width and the height of the template font, as
  // Windows measures dialog base units.
  const QFontMetrics metrics(templateFont_);
  // Measuring all 52 letters at once gives the average without rounding each letter's width.
  const int alphabetWidth = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Dividing by 26 gives twice the average, and adding 1 before halving rounds to the nearest
  // pixel: a width of 338 gives 13, then 14 / 2 = 7 for an average of 6.5.
  const int baseX = (alphabetWidth / 26 + 1) / 2;
  const int baseY = metrics.height();
  // A horizontal unit is a quarter of baseX and a vertical one an eighth of baseY; the added 2 and
  // 4 round to nearest. With bases 6 and 13, 50x14 units become 302 / 4 = 75 by 186 / 8 = 23
  // pixels.
  return {(dialogUnits.width() * baseX + 2) / 4, (dialogUnits.height() * baseY + 4) / 8};
}

// --- QtMainWindow -------------------------------------------------------------------

namespace {

enum IconId { programIcon = 100, upArrowIcon = 102, downArrowIcon = 103 };

// There is no default case, so a compiler that checks switches over enums can point out a KeyName
// added without a key here.
Qt::Key QtKeyOf(KeyName key) {
  switch (key) {
    case KeyName::letterO:
      return Qt::Key_O;
    case KeyName::letterS:
      return Qt::Key_S;
    case KeyName::letterZ:
      return Qt::Key_Z;
    case KeyName::letterY:
      return Qt::Key_Y;
    case KeyName::letterD:
      return Qt::Key_D;
    case KeyName::up:
      return Qt::Key_Up;
    case KeyName::down:
      return Qt::Key_Down;
  }
  return Qt::Key_unknown;
}

QKeySequence KeySequenceOf(const KeyBinding& binding) {
  // Alt is what remains when the binding names neither control nor controlShift; letterZ with
  // controlShift gives Ctrl+Shift+Z.
  Qt::KeyboardModifiers modifiers = Qt::AltModifier;
  if (binding.modifier == KeyModifier::control)
    modifiers = Qt::ControlModifier;
  else if (binding.modifier == KeyModifier::controlShift)
    modifiers = Qt::ControlModifier | Qt::ShiftModifier;
  return QKeySequence(QKeyCombination(modifiers, QtKeyOf(binding.key)));
}

void SetButtonIcon(QAbstractButton& button, int iconId) {
  button.setIcon(resources::Icon(iconId));
  // Two thirds of the shorter side, multiplied before dividing to keep the precision: a 24x21
  // button gets 42 / 3 = 14 pixels. The button must already have its size in pixels.
  const int side = std::min(button.width(), button.height()) * 2 / 3;
  button.setIconSize(QSize(side, side));
}

}  // namespace

std::unique_ptr<QtMainWindow> QtMainWindow::Create(Window& owner, const QString& layoutPath) {
  std::unique_ptr<QtMainWindow> face(new QtMainWindow);
  auto* widget = new MainWindowWidget;
  if (!face->window_.Build(widget, layoutPath))
    return nullptr;
  // Linked only once Build has succeeded, so a window that failed raises nothing on its owner.
  widget->owner = &owner;
  QWidget* client = face->window_.ClientArea();
  // Taken before the main window's layout gets hold of the client and may resize it; FixSize
  // starts from this full template size each time.
  face->clientSize_ = client->size();
  widget->setCentralWidget(client);
  // Ties the window to the size its contents ask for until Show lifts this.
  widget->layout()->setSizeConstraint(QLayout::SetFixedSize);
  face->FixSize();

  // Replaces the template font on the window for display. The controls are already scaled, and
  // DialogUnitsToPixels goes on using the template's.
  widget->setFont(FontFromDescriptor(u"8.MS Sans Serif"));
  widget->setObjectName(QStringLiteral("Form1"));

  face->menu_ = std::make_unique<QtMenuBar>(resources::Description(u"ID_Form1_menuMain"));
  for (QAction* action : face->menu_->BarActions())
    widget->menuBar()->addAction(action);

  face->toolBar_ =
      std::make_unique<QtToolBar>(*client, resources::Description(u"ID_Form1_toolb_Main_data"));
  face->toolBar_->Widget()->setObjectName(QStringLiteral("toolb_Main"));
  // The raw pointer stays good after the return, as only the unique_ptr moves and not the face,
  // and the face owns the status bar that holds the callback.
  face->statusBar_ = std::make_unique<QtStatusBar>(*widget, [raw = face.get()] { raw->FixSize(); });

  if (auto* view = qobject_cast<QListView*>(face->window_.Control(listId))) {
    face->list_ = std::make_unique<QtListBox>(*view);
    SetObjectName(view, "lb_1");
  }
  const struct {
    int id;
    int icon;
    const char* name;
  } buttons[] = {{upButtonId, upArrowIcon, "pictbttn_Up"},
                 {downButtonId, downArrowIcon, "pictbttn_Dn"}};
  for (const auto& button : buttons) {
    auto* widgetButton = qobject_cast<QAbstractButton*>(face->window_.Control(button.id));
    // A button the layout lacks gets no entry in buttons_, so FindButton gives null for it and
    // BindKeys makes no shortcut.
    if (!widgetButton)
      continue;
    SetButtonIcon(*widgetButton, button.icon);
    widgetButton->setDown(false);
    SetObjectName(widgetButton, button.name);
    face->buttons_[button.id] = std::make_unique<QtButton>(*widgetButton);
  }
  face->BindKeys();
  // Made once the list and buttons stand at their pixel places. Until now FixSize has skipped it,
  // so the call below is the one that gives it its base size.
  face->clientLayout_ = std::make_unique<ClientLayout>(
      *client, face->list_ ? face->list_->View() : nullptr,
      std::vector<QWidget*>{face->window_.Control(upButtonId), face->window_.Control(downButtonId)},
      face->toolBar_->Widget());
  face->FixSize();
  return face;
}

void QtMainWindow::BindKeys() {
  // A disabled action or button ignores its key, so each key is enabled
  // exactly when its command is; the menu shows an action's key in its
  // shortcut column.
  // A command with two keys shows the first.
  std::map<int, QList<QKeySequence>> itemKeys;
  // Menu keys are gathered first because setShortcuts replaces an action's whole list; setting
  // them one at a time would keep just the last.
  for (const KeyBinding& binding : keyBindings) {
    const QKeySequence sequence = KeySequenceOf(binding);
    if (binding.target == KeyTarget::menuItem) {
      itemKeys[binding.id].push_back(sequence);
    } else if (const auto found = buttons_.find(binding.id); found != buttons_.end()) {
      // Not the button's own shortcut: that clicks a moment later, and a
      // Ctrl+S typed at once would save before the move.
      auto* shortcut = new QShortcut(sequence, Widget());
      // The button is the receiver, so the connection ends if the button is deleted before the
      // shortcut.
      QObject::connect(shortcut, &QShortcut::activated, found->second->Widget(),
                       &QAbstractButton::click);
    }
  }
  for (const auto& [id, sequences] : itemKeys) {
    if (QtMenuItem* item = menu_->Find(id))
      item->Action().setShortcuts(sequences);
  }
}

QtMainWindow::~QtMainWindow() {
  // The controls first: they drive widgets of the window.
  list_.reset();
  buttons_.clear();
  statusBar_.reset();
  if (QMainWindow* widget = Widget()) {
    // Asks for menuWidget because menuBar() would create a bar where none exists. The bar is
    // emptied before menu_ and its actions go.
    if (auto* bar = qobject_cast<QMenuBar*>(widget->menuWidget()))
      bar->clear();
  }
  menu_.reset();
  // The remaining members go in reverse order of declaration: clientLayout_ before window_, which
  // takes down the widget itself.
  toolBar_.reset();
}

QMainWindow* QtMainWindow::Widget() const {
  // The cast holds because Create gives Build nothing but a MainWindowWidget; a null widget stays
  // null.
  return static_cast<QMainWindow*>(window_.Widget());
}

void QtMainWindow::SetCaption(std::string_view caption) {
  window_.SetCaption(caption);
}

void QtMainWindow::Show() {
  window_.CenterAndShow();
  // Shown at the template's size, which is the smallest it gets; from here
  // on the user may resize and maximise it.
  QMainWindow* widget = Widget();
  // The change to a resizable window is made once; later calls just centre and show.
  if (!widget || resizable_)
    return;
  // Set before FixSize and SetSize below, which both act differently on it.
  resizable_ = true;
  // Lifted before the limits are set, or the layout would go on forcing the window to a fixed
  // size.
  widget->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  FixSize();
  widget->setMinimumSize(widget->size());
  widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // A size asked for before the first Show was only remembered; it is applied now and the window
  // centred again at that size.
  if (wantedSize_) {
    SetSize(*wantedSize_);
    window_.Center();
  }
}

WindowSize QtMainWindow::Size() const {
  QMainWindow* widget = Widget();
  if (!widget)
    return {};
  // A maximised or full-screen window reports the size it will return to, not the size of the
  // screen.
  const QSize size = widget->isMaximized() || widget->isFullScreen()
                         ? widget->normalGeometry().size()
                         : widget->size();
  return {size.width(), size.height()};
}

void QtMainWindow::SetSize(WindowSize size) {
  // Kept even when it cannot be applied yet, so that Show can use it.
  wantedSize_ = size;
  QMainWindow* widget = Widget();
  if (!widget || !resizable_)
    return;
  // Each dimension is raised to the minimum on its own: 350x500 asked of a window with a 400x300
  // minimum gives 400x500.
  widget->resize(widget->minimumSize().expandedTo(QSize(size.width, size.height)));
}

// What the Find methods return stays owned by this face and is gone with it; null means there is
// no such part.
MenuItem* QtMainWindow::FindMenuItem(int id) {
  return menu_ ? menu_->Find(id) : nullptr;
}

ToolBar* QtMainWindow::FindToolBar() {
  return toolBar_.get();
}

StatusBar* QtMainWindow::FindStatusBar() {
  return statusBar_.get();
}

ListBox* QtMainWindow::FindListBox(int controlId) {
  return controlId == listId ? list_.get() : nullptr;
}

Button* QtMainWindow::FindButton(int controlId) {
  const auto found = buttons_.find(controlId);
  return found == buttons_.end() ? nullptr : found->second.get();
}

// Run again whenever the status bar calls back, so the client gives up just the height the bar
// needs now: 300 less a bar of 22 leaves 278.
void QtMainWindow::FixSize() {
  // The status bar sits inside the template's area, as it did on Windows.
  QSize client = clientSize_;
  if (QMainWindow* window = Widget()) {
    // Looked up with findChild because statusBar() would create a bar where there is none.
    if (QStatusBar* statusBar = window->findChild<QStatusBar*>())
      client.rheight() -= statusBar->sizeHint().height();
  }
  QWidget* area = window_.ClientArea();
  if (!area)
    return;
  // After Show the computed size is only a lower limit, which lets the client and its list grow
  // with the window.
  if (resizable_) {
    area->setMinimumSize(client);
    area->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    area->setFixedSize(client);
  }
  if (clientLayout_)
    static_cast<ClientLayout*>(clientLayout_.get())->SetBase(client);
}

// --- QtAboutBox ---------------------------------------------------------------------

namespace {

enum AboutControlId {
  pictureId = 101,
  productNameId = 102,
  versionId = 103,
  commentsId = 104,
  okId = 105,
  makerLineId = 106
};

Rgb RgbOf(const QColor& colour) {
  return {colour.red(), colour.green(), colour.blue()};
}

// The label's colours: the template's where they read on the face it is
// drawn on, else the palette's (a dark palette, high contrast).
void SetLabelColours(QLabel& label, const QColor& back, const QColor& fore) {
  QPalette palette = label.palette();
  // The background goes into the palette first, because the text colour below is chosen against
  // it. Without the auto fill the label would not paint it.
  if (back.isValid()) {
    palette.setColor(QPalette::Window, back);
    label.setAutoFillBackground(true);
  }
  // An invalid colour leaves the palette's own text colour.
  if (fore.isValid()) {
    const QColor face = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const Rgb readable = ReadableOn(RgbOf(fore), RgbOf(face), RgbOf(text));
    palette.setColor(QPalette::WindowText, QColor(readable.red, readable.green, readable.blue));
  }
  label.setPalette(palette);
}

}  // namespace

std::unique_ptr<QtAboutBox> QtAboutBox::Create(Window& owner, QWidget* parent,
                                               const QString& layoutPath) {
  std::unique_ptr<QtAboutBox> face(new QtAboutBox);
  auto* dialog = new DialogWidget(parent);
  if (!face->window_.Build(dialog, layoutPath))
    return nullptr;
  dialog->owner = &owner;
  face->window_.ClientArea()->move(0, 0);
  // Build has already fixed the content at its pixel size, so the dialog fits it exactly and
  // cannot be resized.
  dialog->setFixedSize(face->window_.ClientArea()->size());
  dialog->setModal(true);

  dialog->setFont(FontFromDescriptor(u"10.MS Sans Serif"));
  dialog->setObjectName(QStringLiteral("AboutBox"));
  const LayoutWindow& window = face->window_;
  if (auto* picture = qobject_cast<QLabel*>(window.Control(pictureId))) {
    // At the screen's scale, so the picture is as sharp at 200 percent.
    picture->setPixmap(
        resources::Icon(programIcon).pixmap(QSize(32, 32), picture->devicePixelRatioF()));
    SetObjectName(picture, "pictb_Product");
  }
  const struct {
    int id;
    const char* name;
    const char16_t* font;
    int back;
    int fore;
  } labels[] = {
      {productNameId, "label_ProductName", u"16.Garamond.Bold", 27, 4},
      {versionId, "label_Version", u"8.MS Sans Serif", 8, 0},
      {commentsId, "label_Comments", nullptr, 0, 0},
      {makerLineId, "label_1", u"9.Times New Roman", 27, 4},
  };
  for (const auto& entry : labels) {
    auto* label = qobject_cast<QLabel*>(window.Control(entry.id));
    if (!label)
      continue;
    // A null font leaves the label with the font it has.
    if (entry.font)
      label->setFont(FontFromDescriptor(entry.font));
    SetLabelColours(*label, ColorFromValue(entry.back), ColorFromValue(entry.fore));
    SetObjectName(label, entry.name);
  }
  if (auto* ok = qobject_cast<QAbstractButton*>(window.Control(okId))) {
    ok->setDown(false);
    SetObjectName(ok, "cb_OK");
    // Escape now takes the same path as a click on OK, through the button's own handlers.
    dialog->cancelButton = ok;
    face->ok_ = std::make_unique<QtButton>(*ok);
  }
  return face;
}

QtAboutBox::~QtAboutBox() {
  ok_.reset();
  // Ends a modal run still going on; after the run nothing of the dialog is
  // on the stack, so it goes at once.
  if (QDialog* dialog = Dialog())
    dialog->done(0);
  // done does not clear running_, so true here means the dialog's exec has not returned to
  // RunModal and the widget must wait for deleteLater. window_ reads the flag when it is destroyed
  // after this body.
  window_.deferDeletion = running_;
}

QDialog* QtAboutBox::Dialog() const {
  return static_cast<QDialog*>(window_.Widget());
}

void QtAboutBox::SetCaption(std::string_view caption) {
  window_.SetCaption(caption);
}

void QtAboutBox::Show() {
  window_.CenterAndShow();
}

Button* QtAboutBox::FindButton(int controlId) {
  return controlId == okId ? ok_.get() : nullptr;
}

void QtAboutBox::RunModal() {
  QDialog* dialog = Dialog();
  if (!dialog)
    return;
  running_ = true;
  dialog->exec();
  running_ = false;
}

void QtAboutBox::End(int result) {
  if (QDialog* dialog = Dialog())
    dialog->done(result);
}

}  // namespace dravik
