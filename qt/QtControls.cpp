// SPDX-License-Identifier: BSD-2-Clause
#include "QtControls.h"

#include "Resources.h"
#include "order/MovePosition.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

namespace dravik {
namespace {

// Puts Qt widgets behind the toolkit's control interfaces: what the user does goes out through
// Raise, and the program's calls come in as methods that change the widget. Menus and tool bars
// build their actions from JSON descriptions and hand out controls by id or by position. In the
// list box selected_ is the truth; ShowSelection pushes it to the view, TakeViewSelection takes it
// back, and changing_ tells the two directions apart. Its mouse drag is a state machine fed by an
// event filter and a scroll timer, and handlers answer through accepted whether a drag starts and
// which gaps show the mark.
QJsonObject ReadDescription(const QString& path) {
  resources::Initialise();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  // Text that is not JSON, or whose top level is not an object, gives an empty object here, so
  // callers simply find no entries to loop over.
  return QJsonDocument::fromJson(file.readAll()).object();
}

// The size goes along because a string_view need not end in a zero byte.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// --- Buttons -------------------------------------------------------------------

QtButton::QtButton(QAbstractButton& button) : button_(&button) {
  // connections_ is the context of the connection: when it is destroyed with this object, Qt
  // disconnects, so the captured this is never called after its end, even if the widget lives on.
  QObject::connect(&button, &QAbstractButton::clicked, &connections_,
                   [this] { Raise(Event::click); });
}

// --- Menus ---------------------------------------------------------------------

QtMenuItem::QtMenuItem(QAction& action) : action_(action) {
  // Qt emits triggered for a user's choice but not for setChecked, so the program can change the
  // check mark without raising click.
  QObject::connect(&action_, &QAction::triggered, &connections_, [this] { Raise(Event::click); });
}

void QtMenuItem::SetEnabled(bool enabled) {
  action_.setEnabled(enabled);
}

void QtMenuItem::SetChecked(bool checked) {
  // Checkable only while checked: an unchecked item shows no empty box, as
  // a menu item without a check mark shows nothing on Windows.
  action_.setCheckable(checked);
  action_.setChecked(checked);
}

void QtMenuItem::SetText(std::string_view text) {
  action_.setText(FromUtf8(text));
}

void QtMenuItem::SetVisible(bool visible) {
  action_.setVisible(visible);
}

void QtMenuItem::SetHint(std::string_view hint) {
  action_.setStatusTip(FromUtf8(hint));
}

// Each entry of the bar is either a popup with items or a command of its own. A command without an
// id is filed under 0, and when an id comes twice the later item takes its place in items_.
QtMenuBar::QtMenuBar(const QString& descriptionPath) {
  const QJsonArray bar = ReadDescription(descriptionPath).value(QStringLiteral("menu")).toArray();
  for (const QJsonValue& value : bar) {
    const QJsonObject entry = value.toObject();
    if (entry.contains(QStringLiteral("popup"))) {
      auto popup = std::make_unique<QMenu>(entry.value(QStringLiteral("popup")).toString());
      for (const QJsonValue& itemValue : entry.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = itemValue.toObject();
        const bool separator = item.value(QStringLiteral("separator")).toBool();
        // A separator with an id is shown and hidden by the logic.
        if (separator && !item.contains(QStringLiteral("id"))) {
          popup->addSeparator();
          continue;
        }
        QAction& action = NewAction(item.value(QStringLiteral("text")).toString());
        // Separators with an id become ordinary actions of this class, so Find and SetVisible work
        // on them as on commands.
        action.setSeparator(separator);
        action.setVisible(!item.value(QStringLiteral("hidden")).toBool());
        popup->addAction(&action);
        items_[item.value(QStringLiteral("id")).toInt()] = std::make_unique<QtMenuItem>(action);
      }
      // The menu action belongs to its popup, so this pointer is good only as long as popups_
      // holds the menu.
      barActions_.push_back(popup->menuAction());
      popups_.push_back(std::move(popup));
      continue;
    }
    QAction& action = NewAction(entry.value(QStringLiteral("text")).toString());
    barActions_.push_back(&action);
    items_[entry.value(QStringLiteral("id")).toInt()] = std::make_unique<QtMenuItem>(action);
  }
}

QtMenuBar::~QtMenuBar() {
  // The items refer to the actions, so they go first.
  items_.clear();
  // A QMenu does not own actions added by pointer; actions_ does, so the menus can go first and
  // the actions after them.
  popups_.clear();
  actions_.clear();
}

// The vector holds pointers, so a returned reference stays good when the vector grows.
QAction& QtMenuBar::NewAction(const QString& text) {
  actions_.push_back(std::make_unique<QAction>(text));
  return *actions_.back();
}

QtMenuItem* QtMenuBar::Find(int id) {
  const auto found = items_.find(id);
  return found == items_.end() ? nullptr : found->second.get();
}

// --- Tool bar ------------------------------------------------------------------

QtToolBarButton::QtToolBarButton(QAction& action) : action_(action) {
  QObject::connect(&action_, &QAction::triggered, &connections_, [this] { Raise(Event::click); });
}

void QtToolBarButton::SetEnabled(bool enabled) {
  action_.setEnabled(enabled);
}

void QtToolBarButton::SetChecked(bool checked) {
  // Unlike a menu item, a button stays checkable once this has been called, whether checked or
  // not.
  action_.setCheckable(true);
  action_.setChecked(checked);
}

QtToolBar::QtToolBar(QWidget& clientArea, const QString& descriptionPath)
    : widget_(new QToolBar(&clientArea)) {
  widget_->setMovable(false);
  widget_->setFloatable(false);
  widget_->setIconSize(QSize(20, 20));
  widget_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  const QJsonObject description = ReadDescription(descriptionPath);
  for (const QJsonValue& value : description.value(QStringLiteral("buttons")).toArray()) {
    const QJsonObject button = value.toObject();
    QAction* action = widget_->addAction(
        resources::ToolBarImage(button.value(QStringLiteral("image")).toString()), QString());
    // No text, so a button without a tooltip shows none.
    action->setToolTip(button.value(QStringLiteral("tooltip")).toString());
    // The buttons show only an image, so a screen reader gets its name from here. The widget
    // exists only once the action has been added.
    if (QWidget* face = widget_->widgetForAction(action))
      face->setAccessibleName(button.value(QStringLiteral("name")).toString());
    buttons_.push_back(std::make_unique<QtToolBarButton>(*action));
  }
  // Across the top of the client area.
  widget_->setGeometry(0, 0, clientArea.width(), widget_->sizeHint().height());
  widget_->raise();
  widget_->show();
}

// The buttons refer to actions the tool bar widget owns, so they go first. If the client area has
// already deleted the widget, widget_ is null and the delete does nothing.
QtToolBar::~QtToolBar() {
  buttons_.clear();
  delete widget_.data();
}

// The index counts the buttons in the order of the description, from 0; an index outside it gives
// null.
ToolBarButton* QtToolBar::FindButton(int index) {
  if (index < 0 || index >= static_cast<int>(buttons_.size()))
    return nullptr;
  return buttons_[static_cast<std::size_t>(index)].get();
}

// --- Status bar ------------------------------------------------------------------

QtStatusBar::QtStatusBar(QMainWindow& window, std::function<void()> shown)
    : window_(&window), shown_(std::move(shown)) {}

void QtStatusBar::Show() {
  // Asks with findChild because QMainWindow::statusBar() would create a bar where there is none. A
  // second Show therefore changes nothing.
  if (!window_ || window_->findChild<QStatusBar*>())
    return;
  auto* statusBar = new QStatusBar;
  // The window's corner already resizes it; a grip would cover the text.
  statusBar->setSizeGripEnabled(false);
  // A widget of the bar, not a message: a menu hint covers it only while
  // the item is highlighted.
  text_ = new QLabel(shownText_);
  text_->setObjectName(QStringLiteral("statusText"));
  statusBar->addWidget(text_, 1);
  window_->setStatusBar(statusBar);
  // Last, so that the callback finds the bar already in the window.
  if (shown_)
    shown_();
}

// The text is kept even before Show, which then gives it to the new label.
void QtStatusBar::SetText(std::string_view text) {
  shownText_ = FromUtf8(text);
  if (text_)
    text_->setText(shownText_);
}

// --- List box --------------------------------------------------------------------

namespace {

// The line between two entries where a dragged entry would go.
class InsertionLine final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Text));
  }
};

}  // namespace

// Passes events on to the box. True from Filter stops the event before the watched object sees it.
class QtListBox::Watcher final : public QObject {
 public:
  explicit Watcher(QtListBox& box) : box_(box) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    return box_.Filter(watched, event) || QObject::eventFilter(watched, event);
  }

 private:
  QtListBox& box_;
};

// The watcher must exist before it is installed on the view and its viewport: mouse events arrive
// at the viewport, keys and focus changes at the view.
QtListBox::QtListBox(QListView& view)
    : view_(&view), selection_(&model_), watcher_(std::make_unique<Watcher>(*this)) {
  // Every row is one line of text: the view need not measure 100,000 rows.
  view.setUniformItemSizes(true);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setModel(&model_);
  view.setSelectionModel(&selection_);
  view.viewport()->installEventFilter(watcher_.get());
  view.installEventFilter(watcher_.get());
  QObject::connect(&selection_, &QItemSelectionModel::selectionChanged, &connections_,
                   [this] { TakeViewSelection(); });

  auto* mark = new InsertionLine(view.viewport());
  mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  mark->hide();
  mark_ = mark;

  // In milliseconds: up to 20 scroll steps a second while a drag holds the pointer near an edge.
  scrollTimer_.setInterval(50);
  QObject::connect(&scrollTimer_, &QTimer::timeout, &connections_, [this] { ScrollStep(); });
}

// The view or the application may be gone already, so each is tested first. The filter is taken
// off the application too, in case a drag is still under way.
QtListBox::~QtListBox() {
  if (QCoreApplication* application = QCoreApplication::instance())
    application->removeEventFilter(watcher_.get());
  if (!view_)
    return;
  view_->viewport()->removeEventFilter(watcher_.get());
  view_->removeEventFilter(watcher_.get());
  view_->unsetCursor();
  delete mark_.data();
  // Takes the model off a view that is still there.
  view_->setModel(nullptr);
}

void QtListBox::InsertAt(int index, std::string_view name) {
  changing_ = true;
  // The same entry stays selected: with row 3 selected, inserting at 1 or at 3 makes it row 4,
  // inserting at 4 leaves it at 3. With no selection, -1 is below every row and stays.
  if (selected_ >= index)
    ++selected_;
  model_.InsertAt(index, name);
  changing_ = false;
  ShowSelection();
}

void QtListBox::RemoveAt(int index) {
  changing_ = true;
  // With row 2 selected, removing row 2 leaves nothing selected and removing row 0 makes it row 1.
  // No selectionChanged is raised for either.
  if (selected_ == index)
    selected_ = -1;
  else if (selected_ > index)
    --selected_;
  model_.RemoveAt(index);
  changing_ = false;
  ShowSelection();
}

void QtListBox::RemoveAll() {
  changing_ = true;
  selected_ = -1;
  model_.RemoveAll();
  changing_ = false;
  ShowSelection();
}

void QtListBox::MoveEntry(int from, int to) {
  changing_ = true;
  // Worked out before the rows move, while changing_ keeps the view's own selection signals from
  // overwriting it.
  selected_ = PositionAfterMove(selected_, from, to);
  model_.MoveEntry(from, to);
  changing_ = false;
  ShowSelection();
}

// An index outside the list clears the selection: with 3 entries, 3 gives -1. The program's own
// change raises no selectionChanged, as ShowSelection works under changing_.
void QtListBox::SetSelected(int index) {
  selected_ = index >= 0 && index < Count() ? index : -1;
  ShowSelection();
}

void QtListBox::SetRedraw(bool on) {
  changing_ = true;
  model_.SetRedraw(on);
  changing_ = false;
  ShowSelection();
}

// Does nothing while the model reports a reset; selected_ keeps the row until a later call can
// show it.
void QtListBox::ShowSelection() {
  if (changing_ || model_.Resetting())
    return;
  changing_ = true;
  if (selected_ < 0) {
    selection_.clear();
  } else {
    selection_.setCurrentIndex(model_.index(selected_), QItemSelectionModel::ClearAndSelect);
  }
  changing_ = false;
}

// Runs for changes made through the view. selected_ is set before Raise, so a handler that asks
// Selected() gets the new row.
void QtListBox::TakeViewSelection() {
  if (changing_)
    return;
  const QModelIndexList rows = selection_.selectedRows();
  selected_ = rows.isEmpty() ? -1 : rows.first().row();
  Raise(Event::selectionChanged);
}

int QtListBox::EdgeZone() const {
  if (!view_ || Count() == 0)
    return 0;
  // All rows are equally high, so the first one serves for all, even when scrolled out of sight.
  // The zone is at least 4 pixels.
  return std::max(view_->visualRect(model_.index(0)).height(), 4);
}

int QtListBox::GapAt(QPoint point) const {
  if (!view_ || !view_->viewport()->rect().contains(point))
    return -1;
  const QModelIndex index = view_->indexAt(point);
  if (index.isValid()) {
    const QRect row = view_->visualRect(index);
    // The upper half of a row means the gap above it, the rest the gap below. For row 2 at y 40 to
    // 59 the centre is 49, so y 48 gives gap 2 and y 49 gives gap 3.
    return point.y() < row.center().y() ? index.row() : index.row() + 1;
  }
  // The empty space below the last entry.
  return Count();
}

QWidget* QtListBox::InsertionMark() const {
  return mark_ && mark_->isVisible() ? mark_.data() : nullptr;
}

// A negative gap hides the mark, and so does an empty list, which has no row to measure from.
void QtListBox::ShowMark(int gap) {
  if (!mark_ || !view_)
    return;
  if (gap < 0 || Count() == 0) {
    mark_->hide();
    return;
  }
  // A gap before a row lies at its top; the one after the last row has no row of its own, so it is
  // taken from the last row's bottom, which QRect counts as inside, hence the 1.
  const int y = gap < Count() ? view_->visualRect(model_.index(gap)).top()
                              : view_->visualRect(model_.index(Count() - 1)).bottom() + 1;
  // Two pixels astride the border: for a border at y 40 the line covers 39 and 40. At the very top
  // it is held at 0 to stay in view.
  mark_->setGeometry(0, std::max(y - 1, 0), view_->viewport()->width(), 2);
  mark_->show();
  mark_->raise();
}

// Reports the gap under the pointer, or -1 outside the viewport, and lets the handler set
// accepted. The handler may end the drag or lose the view, so both are tested again before the
// mark and cursor change.
void QtListBox::UpdateDrag() {
  ListDragData data;
  data.index = GapAt(pointer_);
  Raise(Event::dragging, data);
  if (dragState_ != DragState::dragging || !view_)
    return;
  ShowMark(data.accepted ? data.index : -1);
  view_->viewport()->setCursor(data.accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

// A pointer held still sends no mouse moves, so the timer does the scrolling. With a zone of 18 in
// a viewport 200 high, y below 18 scrolls up and y from 182 scrolls down, also beyond the edges.
void QtListBox::ScrollStep() {
  if (dragState_ != DragState::dragging || !view_)
    return;
  const int zone = EdgeZone();
  const int height = view_->viewport()->height();
  QScrollBar* bar = view_->verticalScrollBar();
  const int before = bar->value();
  if (pointer_.y() < zone)
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (pointer_.y() >= height - zone)
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The rows have moved under a still pointer, so the gap is worked out anew. At the end of the
  // range nothing moved and nothing is reported.
  if (bar->value() != before)
    UpdateDrag();
}

// Raises nothing itself; callers raise dropped or dragCancelled afterwards, when the drag is
// already over and a handler's changes cannot cancel it a second time.
void QtListBox::EndDrag() {
  dragState_ = DragState::none;
  scrollTimer_.stop();
  if (QCoreApplication* application = QCoreApplication::instance())
    application->removeEventFilter(watcher_.get());
  if (mark_)
    mark_->hide();
  if (view_)
    view_->viewport()->unsetCursor();
}

// During a drag the watcher also sits on the application and sees the events of other widgets.
// Mouse events therefore count only for the viewport and focus only for the view, but a key press
// counts wherever it goes.
bool QtListBox::Filter(QObject* watched, QEvent* event) {
  if (!view_)
    return false;
  const bool onViewport = watched == view_->viewport();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return onViewport && MousePressed(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
      return onViewport && MouseMoved(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
      return onViewport && MouseReleased(*static_cast<QMouseEvent*>(event));
    case QEvent::KeyPress:
      return KeyPressed(*static_cast<QKeyEvent*>(event));
    case QEvent::FocusOut:
    case QEvent::Hide:
      if (watched == view_)
        DragLost();
      return false;
    default:
      return false;
  }
}

bool QtListBox::MousePressed(const QMouseEvent& mouse) {
  const QModelIndex index = view_->indexAt(mouse.position().toPoint());
  // A list box keeps its selection when the empty space is clicked.
  if (!index.isValid())
    return true;
  if (mouse.button() == Qt::LeftButton && dragState_ != DragState::dragging) {
    dragState_ = DragState::pressed;
    pressedRow_ = index.row();
    pressedAt_ = mouse.position().toPoint();
  }
  // Passed on, so the view selects the row before any drag of it begins.
  return false;
}

bool QtListBox::MouseMoved(const QMouseEvent& mouse) {
  if (!(mouse.buttons() & Qt::LeftButton))
    return false;
  pointer_ = mouse.position().toPoint();
  if (dragState_ == DragState::pressed &&
      (pointer_ - pressedAt_).manhattanLength() >= QApplication::startDragDistance())
    BeginDrag();
  if (dragState_ == DragState::dragging)
    UpdateDrag();
  // The view would otherwise move the selection with the pointer.
  return true;
}

void QtListBox::BeginDrag() {
  ListDragData data;
  data.index = pressedRow_;
  Raise(Event::beginDrag, data);
  if (!data.accepted) {
    // Back to none, so later moves with the button held do not ask again; only a new press does.
    dragState_ = DragState::none;
    return;
  }
  dragState_ = DragState::dragging;
  // Escape reaches whichever widget has the keyboard.
  QCoreApplication::instance()->installEventFilter(watcher_.get());
  scrollTimer_.start();
}

bool QtListBox::MouseReleased(const QMouseEvent& mouse) {
  if (mouse.button() != Qt::LeftButton)
    return false;
  if (dragState_ == DragState::cancelled) {
    // Nothing of a cancelled drag may select the row it ended on.
    dragState_ = DragState::none;
    return true;
  }
  if (dragState_ != DragState::dragging) {
    dragState_ = DragState::none;
    // A plain click: the view gets its release as usual.
    return false;
  }
  ListDragData data;
  data.index = GapAt(mouse.position().toPoint());
  EndDrag();
  Raise(Event::dropped, data);
  // The view would otherwise select the row the pointer was released on.
  return true;
}

bool QtListBox::KeyPressed(const QKeyEvent& key) {
  if (dragState_ != DragState::dragging || key.key() != Qt::Key_Escape)
    return false;
  EndDrag();
  // After EndDrag, which sets none. This state lasts until the button is released, so that
  // MouseReleased can swallow that release.
  dragState_ = DragState::cancelled;
  Raise(Event::dragCancelled);
  return true;
}

void QtListBox::DragLost() {
  // The same focus event can arrive through both the application and the view; the second time the
  // drag is over and nothing more is raised.
  if (dragState_ != DragState::dragging)
    return;
  EndDrag();
  Raise(Event::dragCancelled);
}

}  // namespace dravik
