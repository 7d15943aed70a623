// SPDX-License-Identifier: BSD-2-Clause
#include "QtTestSupport.h"

#include "Paths.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <fstream>
#include <sstream>

namespace dravik::testing {

namespace {

// Lets tests drive the real Qt window without a user. RecordingToolkit stands in for the modal
// boxes: it notes what was asked and takes replies from queues, which a test must fill before it
// triggers the command. TestWindow builds a Form1 on that toolkit, and the free functions reach
// from the form's controls to the Qt objects behind them, to trigger them or read what they show.
// AboutBoxDriver handles the real about box from timers, since a modal dialog keeps its caller
// waiting.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The file lies in the toolkit's own temporary directory, which is deleted along with the toolkit.
RecordingToolkit::RecordingToolkit() {
  settingsFile = settingsDirectory.filePath(QStringLiteral("Dravik.conf"));
}

// The question is noted even when no answer is queued. Each call uses up one answer, in the order
// queued.
Toolkit::SaveAnswer RecordingToolkit::AskToSave(WindowFace* /*owner*/, std::string_view /*caption*/,
                                                std::string_view text) {
  questions.push_back(FromUtf8(text));
  if (saveAnswers.empty())
    return SaveAnswer::cancel;
  const SaveAnswer answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}

// Goes through ShowErrorBox as well, so one call adds an entry to both messages and reloadBoxes,
// and MessageTexts includes it.
bool RecordingToolkit::ShowErrorBoxWithReload(WindowFace* owner, std::string_view caption,
                                              std::string_view text) {
  ShowErrorBox(owner, caption, text);
  reloadBoxes.push_back(FromUtf8(text));
  if (reloadAnswers.empty())
    return false;
  const bool reload = reloadAnswers.front();
  reloadAnswers.pop_front();
  return reload;
}

void RecordingToolkit::ShowText(WindowFace* owner, std::string_view caption,
                                std::string_view text) {
  // As the real box would show it.
  textBoxes.push_back({WidgetOf(owner), FromUtf8(caption), ShownBytes(text)});
}

void RecordingToolkit::ShowErrorBox(WindowFace* owner, std::string_view caption,
                                    std::string_view text) {
  messages.push_back({WidgetOf(owner),
                      QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))});
}

std::optional<std::filesystem::path> RecordingToolkit::ChooseFileToOpen(
    WindowFace* owner, const OpenFileRequest& request) {
  openRequests.push_back({WidgetOf(owner), QString::fromStdString(request.title),
                          FilterText(request), FromPath(request.initialDirectory),
                          request.existingFilesOnly});
  if (openAnswers.empty())
    return std::nullopt;
  // Two levels of optional: a queued nullopt is a cancel at its place in the sequence. With
  // nullopt and then a path queued, the first dialog is cancelled and the second opens the path.
  // The entry is removed before the test for a cancel, so a cancel is used up too.
  std::optional<QString> answer = openAnswers.front();
  openAnswers.pop_front();
  if (!answer)
    return std::nullopt;
  return ToPath(*answer);
}

std::unique_ptr<DialogFace> RecordingToolkit::CreateAboutBox(Window& owner, WindowFace* parent) {
  // Counted before the switch is read, so the number rises whether or not the real box is made.
  ++aboutBoxes;
  if (!runRealAboutBox)
    return nullptr;
  return QtToolkit::CreateAboutBox(owner, parent);
}

QStringList RecordingToolkit::MessageTexts() const {
  QStringList texts;
  for (const Message& message : messages)
    texts.append(message.text);
  return texts;
}

TestWindow::TestWindow(const QString& settingsFile) {
  // Set before the form is built, so the form never meets the toolkit's default file when a test
  // names another.
  if (!settingsFile.isEmpty())
    toolkit.settingsFile = settingsFile;
  form = std::make_unique<Form1>(toolkit, registry, fileSystem);
  form->Create();
}

// The path joins the end of the queue, so answers left over from earlier are taken first. A
// disabled action ignores the trigger and leaves the path queued.
void TestWindow::Open(const std::filesystem::path& path) {
  toolkit.openAnswers.push_back(QPath(path));
  ActionOf(form->openItem).trigger();
}

// This cast and those in the functions below are unchecked: they hold only for controls that the
// Qt toolkit made.
QAction& ActionOf(MenuItem* item) {
  return static_cast<QtMenuItem*>(item)->Action();
}

QAction& ActionOf(ToolBarButton* button) {
  return static_cast<QtToolBarButton*>(button)->Action();
}

QAbstractButton& ButtonOf(Button* button) {
  return *static_cast<QtButton*>(button)->Widget();
}

QtListBox& ListBoxOf(Form1& form) {
  return *static_cast<QtListBox*>(form.lb_1);
}

QListView& ViewOf(Form1& form) {
  return *ListBoxOf(form).View();
}

QMainWindow* WidgetOf(Form1& form) {
  return static_cast<QMainWindow*>(QtToolkit::WidgetOf(form.Face()));
}

CommandStates StatesOf(Form1& form) {
  // Tool bar button 1 is paired with the save item and button 2 with the sort item. The values
  // returned below are positional, so their order must follow the fields of CommandStates.
  QAction& saveButton = ActionOf(form.toolb_Main->FindButton(1));
  QAction& sortButton = ActionOf(form.toolb_Main->FindButton(2));
  return {ActionOf(form.saveItem).isEnabled(),
          ActionOf(form.sortItem).isEnabled(),
          saveButton.isEnabled(),
          sortButton.isEnabled(),
          ActionOf(form.sortItem).isChecked(),
          sortButton.isChecked()};
}

QString Describe(const CommandStates& states) {
  std::ostringstream text;
  text << states;
  return QString::fromStdString(text.str());
}

// Reads the view's model, so rows scrolled out of sight are included.
QStringList ShownNames(Form1& form) {
  QStringList names;
  QAbstractItemModel* model = ViewOf(form).model();
  for (int row = 0; row < model->rowCount(); ++row) {
    names.append(model->index(row, 0).data().toString());
  }
  return names;
}

// Asks for the selection, not the current index, which can rest on a row that is not selected.
int ShownSelection(Form1& form) {
  const QModelIndexList rows = ViewOf(form).selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// Null when the tool bar has no QToolButton for that action.
QToolButton* ToolButtonWidget(Form1& form, int index) {
  QToolBar* toolBar = static_cast<QtToolBar*>(form.toolb_Main)->Widget();
  return qobject_cast<QToolButton*>(
      toolBar->widgetForAction(&ActionOf(form.toolb_Main->FindButton(index))));
}

QStringList QStrings(const std::vector<std::string>& names) {
  QStringList strings;
  for (const std::string& name : names)
    strings.append(QString::fromStdString(name));
  return strings;
}

// A file that cannot be opened gives an empty list, the same as a file without functions.
QStringList BeginLineNames(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  QStringList names;
  std::string line;
  const std::string begin = "@begin UserFunction ";
  while (std::getline(file, line)) {
    // The file is read in binary mode and getline drops only the line feed, so the carriage return
    // of a CRLF ending is still there.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.rfind(begin, 0) != 0)
      continue;
    std::string name = line.substr(begin.size());
    // Quotes go before the prototype test below: "Prototype for F" in quotes becomes Prototype for
    // F and is skipped, where the leading quote would have hidden the prefix.
    if (name.size() >= 2 && name.front() == '"')
      name = name.substr(1, name.size() - 2);
    if (name.rfind("Prototype for ", 0) == 0)
      continue;
    // Latin-1 turns each byte into one character, so no byte is rejected as malformed.
    names.append(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  }
  return names;
}

QString QPath(const std::filesystem::path& path) {
  return FromPath(path);
}

void DropFiles(Form1& form, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& path : paths)
    urls.append(QUrl::fromLocalFile(path));
  mime.setUrls(urls);
  QWidget* list = (&ViewOf(form));
  // The events go to the top-level window, so the point must be in its coordinates, not the
  // list's.
  const QPoint where = list->mapTo(WidgetOf(form), list->rect().center());
  QWindow* window = WidgetOf(form)->windowHandle();
  // The enter event has to come first, because Qt picks the widget that will receive the drop
  // while the drag enters or moves.
  QDragEnterEvent enter(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  // A failed QVERIFY returns from this helper only; the calling test is marked failed but runs on.
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(where), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  QVERIFY(drop.isAccepted());
  // The window takes the files once the drop is over.
  QCoreApplication::processEvents();
}

namespace {

// Visibility is tested because a dialog that has been closed may still exist as an object. Null
// when none is showing.
QDialog* ShownAboutBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog->isVisible() && dialog->objectName() == u"AboutBox")
      return dialog;
  }
  return nullptr;
}

}  // namespace

// Create the driver before triggering the about box: the timers then fire inside the dialog's own
// event loop. The five seconds count from here, not from when the box shows, and gaveUp is also
// set when no box ever appeared.
AboutBoxDriver::AboutBoxDriver(QString how) : how_(std::move(how)) {
  connect(&poll_, &QTimer::timeout, this, &AboutBoxDriver::Poll);
  poll_.start(5);
  giveUp_.setSingleShot(true);
  connect(&giveUp_, &QTimer::timeout, this, [this] {
    poll_.stop();
    gaveUp = true;
    if (QDialog* dialog = ShownAboutBox())
      dialog->done(0);
  });
  giveUp_.start(5000);
}

void AboutBoxDriver::Poll() {
  QDialog* dialog = ShownAboutBox();
  if (!dialog)
    return;
  // The give-up timer keeps running: it ends a dialog that this could not.
  poll_.stop();
  Seen what;
  what.title = dialog->windowTitle();
  what.parentName = dialog->parentWidget() ? dialog->parentWidget()->objectName() : QString();
  what.modal = dialog->isModal();
  // Equal limits leave the user no room to resize the box.
  what.fixedSize = dialog->minimumSize() == dialog->maximumSize();
  // A missing label adds a placeholder instead of being left out, so texts has five entries in a
  // fixed order, with the OK button's text last.
  for (const char* name : {"label_ProductName", "label_Version", "label_Comments", "label_1"}) {
    auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    what.texts.append(label ? label->text()
                            : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name)));
  }
  auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cb_OK"));
  what.texts.append(ok ? ok->text() : QStringLiteral("<missing cb_OK>"));
  if (auto* title = dialog->findChild<QLabel*>(QStringLiteral("label_ProductName"))) {
    what.titlePointSize = title->font().pointSize();
    what.titleBold = title->font().bold();
  }
  if (auto* picture = dialog->findChild<QLabel*>(QStringLiteral("pictb_Product")))
    what.hasPicture = !picture->pixmap().isNull();
  // Stored before the hook runs and before the box is ended, so the notes survive the dialog.
  seen = what;
  if (whileShown)
    whileShown(*dialog);

  // Without an OK button nothing is clicked here, and the box stays up until the give-up timer
  // ends it.
  if (how_ == u"ok") {
    if (ok)
      QTest::mouseClick(ok, Qt::LeftButton);
  } else if (how_ == u"escape") {
    QTest::keyClick(dialog, Qt::Key_Escape);
  } else {
    dialog->close();  // what the close box does
  }
}

}  // namespace dravik::testing
