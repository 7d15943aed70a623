/*
 * Drives the real main window in tests while everything that would block or reach outside it is
 * faked. TestWindow builds the form over a fake registry and recording modal parts; a test queues
 * an answer, triggers a command, then reads back what the widgets show. The sample form and its
 * two expected name orders belong together and must change together. For a real about box,
 * AboutBoxDriver works from timers, so it has to exist before the box opens and blocks the caller.
 */
#include "ShellTestSupport.h"

#include "FunctionListModel.h"
#include "Paths.h"
#include "Resources.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <sstream>

namespace dravik::testing {

bool FakeRegistry::HasKey(std::string_view keyPath) const {
  return keys.contains(std::string(keyPath));
}

// An absent key and an absent value both give nullopt; an empty string that is present is returned
// as a value.
std::optional<std::string> FakeRegistry::StringValue(std::string_view keyPath,
                                                     std::string_view valueName) const {
  const auto key = keys.find(std::string(keyPath));
  if (key == keys.end())
    return std::nullopt;
  const auto value = key->second.find(std::string(valueName));
  if (value == key->second.end())
    return std::nullopt;
  return value->second;
}

std::filesystem::path FakeRegistry::LocalPath(std::string_view windowsPath) const {
  return std::filesystem::path("/wine/" + std::string(windowsPath));
}

void RecordingModalParts::ShowStopMessage(QWidget* owner, const QString& caption,
                                          const QString& text) {
  messages.push_back({owner, caption, text});
}

std::optional<QString> RecordingModalParts::PromptForOpen(const OpenFileDialog& dialog) {
  // Recorded before the answer is looked up, so cancelled prompts count as requests too.
  openRequests.push_back({dialog.Owner() ? dialog.Owner()->Widget() : nullptr, dialog.Title(),
                          dialog.Filter(), dialog.InitialDirectory(), dialog.ExistingFilesOnly()});
  // A queued nullopt cancels one prompt as well, which lets a test cancel first and answer later.
  if (openAnswers.empty())
    return std::nullopt;
  std::optional<QString> answer = openAnswers.front();
  openAnswers.pop_front();
  return answer;
}

void RecordingModalParts::ShowAboutBox(Window& parent) {
  // Counted whether or not the real box runs.
  ++aboutBoxes;
  if (runRealAboutBox)
    SystemModalParts::Instance().ShowAboutBox(parent);
}

QStringList RecordingModalParts::MessageTexts() const {
  QStringList texts;
  for (const Message& message : messages)
    texts.append(message.text);
  return texts;
}

// The form is given registry and modalParts, so both must stay declared before it: members are
// built in that order and destroyed in reverse.
TestWindow::TestWindow() : form(std::make_unique<Form1>(registry, modalParts)) {
  form->Create(resources::Layout(u"ID_Form1"));
}

void TestWindow::Open(const std::filesystem::path& path) {
  // Queued before the trigger, because the prompt takes its answer while the action runs. An
  // answer that no prompt takes stays for the next one.
  modalParts.openAnswers.push_back(QPath(path));
  form->openItem->Action().trigger();
}

CommandStates StatesOf(Form1& form) {
  // Buttons are found by position: 1 is save and 2 is sort, so a changed tool bar layout needs new
  // indexes here.
  QAction* saveButton = form.toolb_Main->Retrieve(1);
  QAction* sortButton = form.toolb_Main->Retrieve(2);
  return {form.saveItem->Action().isEnabled(),
          form.sortItem->Action().isEnabled(),
          saveButton->isEnabled(),
          sortButton->isEnabled(),
          form.sortItem->Action().isChecked(),
          sortButton->isChecked()};
}

QString Describe(const CommandStates& states) {
  return QStringLiteral(
             "save=%1 sort=%2 saveButton=%3 sortButton=%4 sortChecked=%5 "
             "sortButtonChecked=%6")
      .arg(states.saveEnabled)
      .arg(states.sortEnabled)
      .arg(states.saveButtonEnabled)
      .arg(states.sortButtonEnabled)
      .arg(states.sortChecked)
      .arg(states.sortButtonChecked);
}

QStringList ShownNames(Form1& form) {
  QStringList names;
  // Reads the model the view really uses, not the function list behind it.
  QAbstractItemModel* model = form.lb_1->View()->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    names.append(model->index(row, 0).data().toString());
  }
  return names;
}

int ShownSelection(Form1& form) {
  const QModelIndexList rows = form.lb_1->View()->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

QToolButton* ToolBarButton(Form1& form, int index) {
  QToolBar* toolBar = form.toolb_Main->Widget();
  // Null when the action's widget is not a QToolButton.
  return qobject_cast<QToolButton*>(toolBar->widgetForAction(form.toolb_Main->Retrieve(index)));
}

std::string SampleForm() {
  return "@begin Form Form1\r\n"
         "@end;\r\n"
         "@begin UserFunction Form1()\r\n"
         "    construct();\r\n"
         "@end;\r\n"
         "@begin UserFunction zeta()\r\n"
         "@end;\r\n"
         "@begin UserFunction \"Prototype for zeta()\"\r\n"
         "@end;\r\n"
         "@begin UserFunction ~Form1()\r\n"
         "@end;\r\n"
         "@begin UserFunction Beta()\r\n"
         "@end;\r\n"
         "@begin UserFunction \"Prototype for Beta()\"\r\n"
         "@end;\r\n";
}

QStringList SampleFileOrder() {
  return {QStringLiteral("Form1()"), QStringLiteral("zeta()"), QStringLiteral("~Form1()"),
          QStringLiteral("Beta()")};
}

// Constructor and destructor lead, then Beta() before zeta().
QStringList SampleSortedOrder() {
  return {QStringLiteral("Form1()"), QStringLiteral("~Form1()"), QStringLiteral("Beta()"),
          QStringLiteral("zeta()")};
}

QStringList BeginLineNames(const std::filesystem::path& path) {
  // Binary keeps line ends as they are on disk; getline takes off only the \n, so the \r is
  // removed below.
  std::ifstream file(path, std::ios::binary);
  QStringList names;
  std::string line;
  const std::string begin = "@begin UserFunction ";
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // Searching back from position 0 can match only at the start, so indented lines and "@begin
    // Form" do not count.
    if (line.rfind(begin, 0) != 0)
      continue;
    std::string name = line.substr(begin.size());
    // A quoted name loses both quotes: 22 characters become the 20 of Prototype for zeta(). The
    // size check keeps size() - 2 from wrapping round on a lone quote.
    if (name.size() >= 2 && name.front() == '"')
      name = name.substr(1, name.size() - 2);
    if (name.rfind("Prototype for ", 0) == 0)
      continue;
    names.append(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  }
  return names;
}

QString QPath(const std::filesystem::path& path) {
  return FromPath(path);
}

namespace {

QDialog* ShownAboutBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog->isVisible() && dialog->objectName() == u"AboutBox")
      return dialog;
  }
  return nullptr;
}

}  // namespace

// Both timers need a running event loop, which the modal dialog itself provides. The five seconds
// count from construction, not from when the box shows, so make the driver right before opening
// it.
AboutBoxDriver::AboutBoxDriver(QString how) : how_(std::move(how)) {
  connect(&poll_, &QTimer::timeout, this, &AboutBoxDriver::Poll);
  poll_.start(5);
  giveUp_.setSingleShot(true);
  connect(&giveUp_, &QTimer::timeout, this, [this] {
    poll_.stop();
    gaveUp = true;
    // Ending the dialog lets the blocked caller go on, and gaveUp tells the test why.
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
  // Equal minimum and maximum sizes leave the user nothing to resize.
  what.fixedSize = dialog->minimumSize() == dialog->maximumSize();
  for (const char* name : {"label_ProductName", "label_Version", "label_Comments", "label_1"}) {
    auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    // A missing label leaves a marker in its place, so the later texts keep their positions and a
    // comparison names what is absent.
    what.texts.append(label ? label->text()
                            : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name)));
  }
  auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cb_OK"));
  what.texts.append(ok ? ok->text() : QStringLiteral("<missing cb_OK>"));
  if (auto* title = dialog->findChild<QLabel*>(QStringLiteral("label_ProductName"))) {
    what.titlePointSize = title->font().pointSize();
    what.titleBold = title->font().bold();
  }
  if (auto* picture = dialog->findChild<QLabel*>(QStringLiteral("pictb_Product"))) {
    what.hasPicture = !picture->pixmap().isNull();
  }
  // Set before the dialog is ended, so it is there once the caller resumes. It stays empty if no
  // box ever showed.
  seen = what;

  if (how_ == u"ok") {
    // Without the button nothing is clicked, and the give-up timer ends the dialog.
    if (ok)
      QTest::mouseClick(ok, Qt::LeftButton);
  } else if (how_ == u"escape") {
    QTest::keyClick(dialog, Qt::Key_Escape);
  } else {
    dialog->close();  // what the close box does
  }
}

}  // namespace dravik::testing
