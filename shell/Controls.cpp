/*
 * Binds objects to the widgets of a window and turns Qt signals into click events. A Control looks
 * its widget up by id, checks its kind and then sets it up in Bound; until that succeeds its
 * setters do nothing. MenuBar and ToolBarBuilder instead make their own actions from JSON
 * descriptions. Signal connections hang on a connections_ member, so they end with the object that
 * made them. OpenFileDialog only holds settings and hands itself to the modal parts to be shown.
 */
#include "Controls.h"

#include "ModalParts.h"
#include "Resources.h"
#include "Windows.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace dravik {
namespace {

// A missing file, malformed JSON or a top level that is no object all give an empty object, so
// callers see one kind of failure.
QJsonObject ReadDescription(const QString& path) {
  resources::Initialise();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

// --- Control -----------------------------------------------------------------

bool Control::Create(Window& parent, int controlId) {
  QWidget* widget = parent.Control(controlId);
  // Checked before anything is stored, so a failed Create leaves the earlier binding as it was.
  // Bound runs last because its overrides fetch the widget through widget_ and rely on Accepts for
  // a cast that is not null.
  if (!widget || !Accepts(*widget))
    return false;
  widget_ = widget;
  parent_ = &parent;
  Bound();
  return true;
}

void Control::SetName(const QString& name) {
  if (widget_)
    widget_->setObjectName(name);
}

// --- ListControl -------------------------------------------------------------

ListControl::~ListControl() {
  // The view may outlive this object, and the model is promised to live only as long as the
  // binding. View gives null once the window has deleted the widget.
  if (QListView* view = View())
    view->setModel(nullptr);
}

QListView* ListControl::View() const {
  return qobject_cast<QListView*>(Widget());
}

bool ListControl::Accepts(QWidget& widget) const {
  return qobject_cast<QListView*>(&widget);
}

void ListControl::Bound() {
  QListView* view = View();
  // Every row is one line of text: the view need not measure 100,000 rows.
  view->setUniformItemSizes(true);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void ListControl::SetModel(QAbstractItemModel& model, QItemSelectionModel& selection) {
  QListView* view = View();
  if (!view)
    return;
  view->setModel(&model);
  // Must follow setModel, which installs a new selection model of its own; Qt also refuses a
  // selection that belongs to a different model than the view's.
  view->setSelectionModel(&selection);
}

// --- PictureButton and PushButton ----------------------------------------------

QAbstractButton* PictureButton::Button() const {
  return qobject_cast<QAbstractButton*>(Widget());
}

bool PictureButton::Accepts(QWidget& widget) const {
  return qobject_cast<QAbstractButton*>(&widget);
}

void PictureButton::Bound() {
  // With connections_ as the context object, Qt drops the connection when this control is deleted,
  // so the captured pointer is never used after that.
  QObject::connect(Button(), &QAbstractButton::clicked, &connections_,
                   [this] { Raise(Event::click); });
}

void PictureButton::SetIcon(int iconId) {
  QAbstractButton* button = Button();
  if (!button)
    return;
  button->setIcon(resources::Icon(iconId));
  // Two thirds of the shorter side: a button of 48 by 30 pixels gets icons of 20 by 20. The size
  // is read now, so a later resize does not change the icon.
  const int side = std::min(button->width(), button->height()) * 2 / 3;
  button->setIconSize(QSize(side, side));
}

void PictureButton::SetPressed(bool pressed) {
  if (QAbstractButton* button = Button())
    button->setDown(pressed);
}

void PushButton::SetCancel(bool cancel) {
  // Only a modal dialog has a cancel button; in any other window the call does nothing.
  auto* dialog = dynamic_cast<ModalDialog*>(Parent());
  if (!dialog)
    return;
  dialog->SetCancelButton(cancel ? Button() : nullptr);
}

// --- PictureBox and TextLabel ------------------------------------------------------

bool PictureBox::Accepts(QWidget& widget) const {
  return qobject_cast<QLabel*>(&widget);
}

void PictureBox::SetIcon(int iconId) {
  if (auto* label = qobject_cast<QLabel*>(Widget())) {
    // An unknown icon number gives a null pixmap, which leaves the label without a picture.
    label->setPixmap(resources::Icon(iconId).pixmap(QSize(32, 32)));
  }
}

QLabel* TextLabel::Label() const {
  return qobject_cast<QLabel*>(Widget());
}

bool TextLabel::Accepts(QWidget& widget) const {
  return qobject_cast<QLabel*>(&widget);
}

void TextLabel::SetFont(const QFont& font) {
  if (QLabel* label = Label())
    label->setFont(font);
}

void TextLabel::SetBackColor(const QColor& color) {
  QLabel* label = Label();
  if (!label || !color.isValid())
    return;
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, color);
  label->setPalette(palette);
  // A label does not paint its own background by default, so without this the colour set above
  // would not show.
  label->setAutoFillBackground(true);
}

void TextLabel::SetForeColor(const QColor& color) {
  QLabel* label = Label();
  if (!label || !color.isValid())
    return;
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

// --- Menus ---------------------------------------------------------------------------

MenuCommand::MenuCommand(QAction& action) : action_(action) {
  // Qt emits triggered when the user chooses the command, not when SetEnabled or SetChecked
  // changes it, so updating the menu raises no click.
  QObject::connect(&action_, &QAction::triggered, &connections_, [this] { Raise(Event::click); });
}

void MenuCommand::SetEnabled(bool enabled) {
  action_.setEnabled(enabled);
}

// Choosing a checked command makes Qt uncheck it before triggered is emitted, while an unchecked
// one is not checkable and stays so. A click handler must therefore set the state it wants itself.
void MenuCommand::SetChecked(bool checked) {
  // Checkable only while checked: an unchecked item shows no empty box, as
  // a menu item without a check mark shows nothing on Windows.
  action_.setCheckable(checked);
  action_.setChecked(checked);
}

void MenuCommand::SetHintText(const QString& hint) {
  action_.setStatusTip(hint);
}

// An entry with a "popup" key becomes a menu with its items; any other entry becomes a command on
// the bar itself. Ids must be unique: a second command with the same id replaces the first, whose
// text stays in the menu but raises nothing. A missing id counts as 0.
MenuBar::MenuBar(const QString& descriptionPath) {
  const QJsonArray bar = ReadDescription(descriptionPath).value(QStringLiteral("menu")).toArray();
  for (const QJsonValue& value : bar) {
    const QJsonObject entry = value.toObject();
    if (entry.contains(QStringLiteral("popup"))) {
      auto popup = std::make_unique<QMenu>(entry.value(QStringLiteral("popup")).toString());
      for (const QJsonValue& itemValue : entry.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = itemValue.toObject();
        if (item.value(QStringLiteral("separator")).toBool()) {
          popup->addSeparator();
          continue;
        }
        QAction& action = NewAction(item.value(QStringLiteral("text")).toString());
        // The menu does not take ownership; the action stays in actions_.
        popup->addAction(&action);
        commands_[item.value(QStringLiteral("id")).toInt()] = std::make_unique<MenuCommand>(action);
      }
      // The menu action belongs to the popup, so the pointer stays valid while popups_ holds the
      // menu. Moving the unique_ptr on the next line does not move the menu.
      barActions_.push_back(popup->menuAction());
      popups_.push_back(std::move(popup));
      continue;
    }
    QAction& action = NewAction(entry.value(QStringLiteral("text")).toString());
    barActions_.push_back(&action);
    commands_[entry.value(QStringLiteral("id")).toInt()] = std::make_unique<MenuCommand>(action);
  }
}

MenuBar::~MenuBar() {
  // The commands refer to the actions, so they go first.
  commands_.clear();
  popups_.clear();
  actions_.clear();
}

QAction& MenuBar::NewAction(const QString& text) {
  // Each action is allocated on its own, so the references held by commands survive when the
  // vector grows.
  actions_.push_back(std::make_unique<QAction>(text));
  return *actions_.back();
}

MenuCommand& MenuBar::GetItem(int id) {
  auto found = commands_.find(id);
  if (found != commands_.end())
    return *found->second;
  // The new command is stored under its id, so later calls return the same object and the states
  // set on it are kept.
  return *(commands_[id] = std::make_unique<MenuCommand>(NewAction(QString())));
}

// --- Tool bar --------------------------------------------------------------------------

ToolBar::~ToolBar() {
  // The client area, as parent, may have deleted the tool bar already; the QPointer is then null
  // and deleting null does nothing.
  delete widget_.data();
}

bool ToolBar::Create(ModelessWindow& parent) {
  if (!parent.ClientArea())
    return false;
  widget_ = new QToolBar(parent.ClientArea());
  widget_->setMovable(false);
  widget_->setFloatable(false);
  widget_->setIconSize(QSize(20, 20));
  widget_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  return true;
}

void ToolBar::SetName(const QString& name) {
  if (widget_)
    widget_->setObjectName(name);
}

// Width and height are taken once, so call this after the buttons are added and again if the
// client area changes size. Raising keeps the bar above the layout's own widgets.
void ToolBar::DockAtTop() {
  if (!widget_)
    return;
  QWidget* client = widget_->parentWidget();
  widget_->setGeometry(0, 0, client->width(), widget_->sizeHint().height());
  widget_->raise();
  widget_->show();
}

// The index counts from 0 while click tables count from 100, so the button at index 2 is item 102.
QAction* ToolBar::Retrieve(int index) const {
  if (!widget_ || index < 0)
    return nullptr;
  const QList<QAction*> buttons = widget_->actions();
  if (index >= buttons.size())
    return nullptr;
  return buttons[index];
}

void ToolBar::SetEnabled(QAction* button, bool enabled) {
  if (button)
    button->setEnabled(enabled);
}

void ToolBar::SetChecked(QAction* button, bool checked) {
  if (!button)
    return;
  // The button stays checkable from here on, unlike a menu command, so Qt toggles it at each click
  // and handlers must set the state again.
  button->setCheckable(true);
  button->setChecked(checked);
}

bool ToolBarBuilder::BuildToolbar(const QString& descriptionPath) {
  QToolBar* widget = toolBar_.Widget();
  if (!widget)
    return false;
  const QJsonObject description = ReadDescription(descriptionPath);
  if (description.isEmpty())
    return false;
  // Numbers follow the order in the description: the first button is 100, the second 101.
  // Reordering the buttons there therefore requires the click table to change as well.
  int item = 100;
  for (const QJsonValue& value : description.value(QStringLiteral("buttons")).toArray()) {
    const QJsonObject button = value.toObject();
    QAction* action = widget->addAction(
        resources::ToolBarImage(button.value(QStringLiteral("image")).toString()), QString());
    // No text, so a button without a tooltip shows none.
    action->setToolTip(button.value(QStringLiteral("tooltip")).toString());
    if (QWidget* face = widget->widgetForAction(action)) {
      // The button has no text, so this name is what a screen reader can announce.
      face->setAccessibleName(button.value(QStringLiteral("name")).toString());
    }
    auto handler = handlers_.find(item);
    if (handler != handlers_.end()) {
      // The handler is copied into the connection, but toolBar_ is reached through this builder.
      // The connection ends with the builder, so it must live as long as clicks are wanted.
      // Buttons without a table row stay unconnected.
      QObject::connect(action, &QAction::triggered, &connections_, [this, run = handler->second] {
        EventData none;
        run(toolBar_, none);
      });
    }
    ++item;
  }
  return true;
}

// --- Open-file dialog --------------------------------------------------------------------

void OpenFileDialog::SetFilterList(const QString& description, const QString& pattern) {
  // Avoids showing the pattern twice: "Power++ WXF files (*.wxf)" with "*.wxf" is kept as it is,
  // while "Text files" with "*.txt" becomes "Text files (*.txt)".
  const QString inParentheses = QStringLiteral("(") + pattern + QStringLiteral(")");
  filter_ = description.contains(inParentheses) ? description
                                                : description + QStringLiteral(" ") + inParentheses;
}

bool OpenFileDialog::PromptForOpen() {
  std::optional<QString> chosen = modalParts_.PromptForOpen(*this);
  // No value means nothing was chosen; the path from an earlier call is then kept, so callers must
  // go by the result and not by FilePath.
  if (!chosen)
    return false;
  filePath_ = *chosen;
  return true;
}

}  // namespace dravik
