// SPDX-License-Identifier: BSD-2-Clause
#include "QtToolkit.h"

#include "Display.h"
#include "Paths.h"
#include "QtSettings.h"
#include "QtWindows.h"
#include "Resources.h"
#include "WindowTexts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace dravik {
namespace {

// Runs the program on Qt: it makes the application object, runs the message loops, creates the
// windows and shows the modal boxes and dialogs. StartUp comes first, as widgets need an
// application; one that already exists is used but not owned. Boxes find their parent through
// WidgetOf, have their text converted and block until answered. The Make methods build a box
// without running it, and the methods that ask the user turn the button pressed into a plain
// answer.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// While the application object is made: what Qt says is held back, and
// its fatal end (no platform could be started, the display did not answer)
// becomes our one line and exit code -1. Once made, what was held goes to
// the handler before.
struct StartUpMessages {
  // Copies of the texts, since the pointers in a message context need not outlive the call that
  // brought them.
  struct Held {
    QtMsgType type;
    QString category;
    QString text;
  };
  // Static, because a Qt message handler is a plain function with no object to carry its state.
  static inline QtMessageHandler previous = nullptr;
  static inline std::vector<Held>* held = nullptr;

  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
      const std::string line = std::string(texts::noDisplay) +
                               std::string(texts::displayNotOpened) + DisplayNamed() + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
      // Ends at once, without destructors or exit handlers, as the application object is only half
      // made; hence the flush just before. A process reports the low eight bits of its exit code,
      // so -1 is seen as 255.
      std::_Exit(255);
    }
    if (held)
      held->push_back({type, QString::fromUtf8(context.category ? context.category : ""), text});
  }

  // Empty when DISPLAY is unset or empty; for :0 it gives " (DISPLAY=:0)", ready to follow the
  // message.
  static std::string DisplayNamed() {
    const QByteArray display = qgetenv("DISPLAY");
    return display.isEmpty() ? std::string() : " (DISPLAY=" + display.toStdString() + ")";
  }
};

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv) {
  std::vector<StartUpMessages::Held> held;
  StartUpMessages::held = &held;
  StartUpMessages::previous = qInstallMessageHandler(&StartUpMessages::Handle);
  auto application = std::make_unique<QApplication>(argc, argv);
  // The handler before goes back in first, so the replay below reaches it and does not land in
  // held again. The static pointer is cleared because held is a local of this function.
  qInstallMessageHandler(StartUpMessages::previous);
  StartUpMessages::held = nullptr;
  for (const StartUpMessages::Held& message : held) {
    const QByteArray category = message.category.toUtf8();
    // The context stores only the pointer, so the category bytes must live until the message is
    // out.
    const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
    qt_message_output(message.type, context, message.text);
  }
  return application;
}

}  // namespace

QtToolkit::QtToolkit()
    : mainWindowLayout(resources::Layout(u"ID_Form1")),
      aboutBoxLayout(resources::Layout(u"ID_AboutBox")) {}

QtToolkit::~QtToolkit() = default;

void QtToolkit::StartUp(int argc, char** argv) {
  if (!QApplication::instance()) {
    // QApplication keeps a reference to the count for its whole life, so it gets the member and
    // not the parameter.
    argc_ = argc;
    ownApplication_ = MakeApplication(argc_, argv);
  }
  resources::Initialise();
  QApplication::setApplicationName(QStringLiteral("Dravik"));
  QApplication::setWindowIcon(resources::Icon(100));
  // Only closing the main window ends the program, never the last dialog.
  QApplication::setQuitOnLastWindowClosed(false);
}

// An empty answer means an application object exists. Otherwise the reason is worked out from
// environment variables, read through the function passed in.
std::string QtToolkit::WhyNoWindows() const {
  if (QApplication::instance())
    return {};
  return WhyNoDisplay([](const char* name) { return qEnvironmentVariable(name).toStdString(); });
}

// Destroys only an application that StartUp made; one it found is left alone.
void QtToolkit::ShutDown() {
  ownApplication_.reset();
}

// Loops can nest: the outer one is remembered here and put back when the inner one ends, so
// QuitMessageLoop always ends the innermost. After the outermost, loop_ is null again and a quit
// does nothing.
void QtToolkit::RunMessageLoop() {
  QEventLoop loop;
  QEventLoop* outer = loop_;
  loop_ = &loop;
  loop.exec();
  loop_ = outer;
}

void QtToolkit::QuitMessageLoop() {
  if (loop_)
    loop_->exit(0);
}

// Queued, so the task runs later from the event loop and never inside this call. Without an
// application the task is dropped.
void QtToolkit::Post(std::function<void()> task) {
  if (QCoreApplication* application = QCoreApplication::instance())
    QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

std::unique_ptr<MainWindowFace> QtToolkit::CreateMainWindow(Window& owner) {
  return QtMainWindow::Create(owner, mainWindowLayout);
}

std::unique_ptr<DialogFace> QtToolkit::CreateAboutBox(Window& owner, WindowFace* parent) {
  return QtAboutBox::Create(owner, WidgetOf(parent), aboutBoxLayout);
}

// Null for a null face and for any face that is not the main window; the box then has no parent.
QWidget* QtToolkit::WidgetOf(WindowFace* face) {
  if (auto* main = dynamic_cast<QtMainWindow*>(face))
    return main->Widget();
  return nullptr;
}

QString QtToolkit::BoxText(std::string_view text) {
  // The program's texts break lines with LF CR, as Windows shows them; here
  // a lone CR would show as a stray mark.
  QString shown = FromUtf8(text);
  // The line feed of each pair stays: "one\n\rtwo" becomes "one\ntwo".
  shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // A CR with no LF beside it leaves no break: "a\rb" shows as "ab".
  shown.remove(u'\r');
  return shown;
}

void QtToolkit::ShowErrorBox(WindowFace* owner, std::string_view caption, std::string_view text) {
  QMessageBox box(QMessageBox::Critical, FromUtf8(caption), BoxText(text), QMessageBox::Ok,
                  WidgetOf(owner));
  box.exec();
}

bool QtToolkit::ShowErrorBoxWithReload(WindowFace* owner, std::string_view caption,
                                       std::string_view text) {
  QMessageBox box(QMessageBox::Critical, FromUtf8(caption), BoxText(text), QMessageBox::Ok,
                  WidgetOf(owner));
  QPushButton* reload = box.addButton(QStringLiteral("&Reload"), QMessageBox::AcceptRole);
  // Escape or closing the box counts as Ok, and Ok is also the default, so only pressing Reload
  // itself returns true.
  box.setEscapeButton(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
  return box.clickedButton() == reload;
}

std::unique_ptr<QMessageBox> QtToolkit::MakeSaveQuestion(QWidget* owner, std::string_view caption,
                                                         std::string_view text) {
  auto box = std::make_unique<QMessageBox>(
      QMessageBox::Question, FromUtf8(caption), BoxText(text),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, owner);
  // Only the label changes; the button is still found as Discard, which AskToSave relies on.
  box->button(QMessageBox::Discard)->setText(QStringLiteral("Do&n't Save"));
  box->setDefaultButton(QMessageBox::Save);
  box->setEscapeButton(QMessageBox::Cancel);
  return box;
}

Toolkit::SaveAnswer QtToolkit::AskToSave(WindowFace* owner, std::string_view caption,
                                         std::string_view text) {
  const std::unique_ptr<QMessageBox> box = MakeSaveQuestion(WidgetOf(owner), caption, text);
  box->exec();
  QAbstractButton* clicked = box->clickedButton();
  if (clicked == box->button(QMessageBox::Save))
    return SaveAnswer::save;
  if (clicked == box->button(QMessageBox::Discard))
    return SaveAnswer::dontSave;
  // Cancel, Escape and a closed box all end here, so nothing but an explicit choice saves or
  // discards.
  return SaveAnswer::cancel;
}

// Latin-1 turns each byte into one character, so no byte sequence is invalid or lost: the UTF-8
// bytes C3 A9 show as two characters. Only CR LF is shortened; a lone CR stays.
QString QtToolkit::ShownBytes(std::string_view text) {
  QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

// The caller owns the dialog, and the dialog owns the layout, view and buttons as its children.
std::unique_ptr<QDialog> QtToolkit::MakeTextBox(QWidget* owner, std::string_view caption,
                                                std::string_view text) {
  auto dialog = std::make_unique<QDialog>(owner);
  dialog->setWindowTitle(FromUtf8(caption));
  auto* layout = new QVBoxLayout(dialog.get());
  auto* view = new QPlainTextEdit(dialog.get());
  view->setObjectName(QStringLiteral("changes"));
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view->setPlainText(ShownBytes(text));
  layout->addWidget(view);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog.get());
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
  layout->addWidget(buttons);
  // Eighty columns of the diff and a screenful of lines, where they fit.
  const QFontMetrics metrics(view->font());
  dialog->resize(metrics.horizontalAdvance(QLatin1Char('x')) * 84, metrics.lineSpacing() * 30);
  return dialog;
}

void QtToolkit::ShowText(WindowFace* owner, std::string_view caption, std::string_view text) {
  const std::unique_ptr<QDialog> dialog = MakeTextBox(WidgetOf(owner), caption, text);
  dialog->exec();
}

SettingsStore* QtToolkit::Settings() {
  // Made on first use, so settingsFile must be set before that; a later change has no effect.
  if (!settings_)
    settings_ = std::make_unique<QtSettings>(settingsFile);
  return settings_.get();
}

QString QtToolkit::FilterText(const OpenFileRequest& request) {
  const auto filter = [](const std::string& descriptionText, const std::string& pattern) {
    const QString description = FromUtf8(descriptionText);
    const QString inParentheses = QStringLiteral("(") + FromUtf8(pattern) + QStringLiteral(")");
    // Qt takes the patterns from the parentheses, so they are added only where the description
    // lacks them: "Text files" with "*.txt" becomes "Text files (*.txt)", which would itself pass
    // unchanged. Two semicolons separate the filters.
    return description.contains(inParentheses) ? description
                                               : description + QStringLiteral(" ") + inParentheses;
  };
  QString text = filter(request.filterDescription, request.filterPattern);
  if (!request.otherFilterDescription.empty())
    text +=
        QStringLiteral(";;") + filter(request.otherFilterDescription, request.otherFilterPattern);
  return text;
}

std::optional<std::filesystem::path> QtToolkit::ChooseFileToOpen(WindowFace* owner,
                                                                 const OpenFileRequest& request) {
  QFileDialog dialog(WidgetOf(owner), FromUtf8(request.title), FromPath(request.initialDirectory),
                     FilterText(request));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The folder alone: the name field starts empty.
  dialog.selectFile(QString());
  // AnyFile also accepts a name that does not exist yet, so the caller must then expect a path
  // with no file behind it.
  dialog.setFileMode(request.existingFilesOnly ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty())
    return std::nullopt;
  // Made absolute, so the path does not depend on the current directory later on.
  return ToPath(QFileInfo(chosen.first()).absoluteFilePath());
}

}  // namespace dravik
