// SPDX-License-Identifier: BSD-2-Clause
#include "QtToolkit.h"

#include "Display.h"
#include "Paths.h"
#include "QtWindows.h"
#include "Resources.h"
#include "WindowTexts.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace dravik {
namespace {

// Carries the application-wide side of the toolkit over Qt: the application object, the message
// loop, posted tasks, the creation of windows and the modal boxes. StartUp adopts a running
// QApplication or makes its own, then prepares the resources and application settings. Windows are
// built by the face classes from the layout paths held here, and WidgetOf turns a face back into
// the widget that parents a box. Loops may nest, with loop_ pointing to the innermost. Faces must
// be gone before ShutDown, since widgets need their application.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// While the application object is made: what Qt says is held back, and
// its fatal end (no platform could be started, the display did not answer)
// becomes our one line and exit code -1. Once made, what was held goes to
// the handler before.
struct StartUpMessages {
  // Owns copies of the strings, because a message context only points to its category. File and
  // line are not kept; the replay passes null and 0 for them.
  struct Held {
    QtMsgType type;
    QString category;
    QString text;
  };
  // Static because Qt takes a plain function as its handler, with no place for a context pointer.
  // held points to a local of MakeApplication and is null outside it.
  static inline QtMessageHandler previous = nullptr;
  static inline std::vector<Held>* held = nullptr;

  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
      const std::string line = std::string(texts::noDisplay) +
                               std::string(texts::displayNotOpened) + DisplayNamed() + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
      // 255 is how -1 reads in the eight bits of an exit status. _Exit runs no destructors and
      // need not flush streams, hence the fflush before it.
      std::_Exit(255);
    }
    if (held)
      held->push_back({type, QString::fromUtf8(context.category ? context.category : ""), text});
  }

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
  // The earlier handler goes back before the replay below; otherwise qt_message_output would hand
  // each message to Handle again.
  qInstallMessageHandler(StartUpMessages::previous);
  StartUpMessages::held = nullptr;
  for (const StartUpMessages::Held& message : held) {
    // Needs a name of its own: the context keeps only the pointer, so the bytes must live until
    // the message is out.
    const QByteArray category = message.category.toUtf8();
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
    // QApplication keeps a reference to the count it is given, so it gets the member and not this
    // parameter, which ends with the call.
    argc_ = argc;
    ownApplication_ = MakeApplication(argc_, argv);
  }
  resources::Initialise();
  QApplication::setApplicationName(QStringLiteral("Dravik"));
  QApplication::setWindowIcon(resources::Icon(100));
  // Only closing the main window ends the program, never the last dialog.
  QApplication::setQuitOnLastWindowClosed(false);
}

std::string QtToolkit::WhyNoWindows() const {
  if (QApplication::instance())
    return {};
  return WhyNoDisplay([](const char* name) { return qEnvironmentVariable(name).toStdString(); });
}

void QtToolkit::ShutDown() {
  // Does nothing to an application that StartUp found already there, as ownApplication_ is then
  // null.
  ownApplication_.reset();
}

void QtToolkit::RunMessageLoop() {
  QEventLoop loop;
  // Remembered so that a loop started from within another hands control back to it;
  // QuitMessageLoop ends only the innermost.
  QEventLoop* outer = loop_;
  loop_ = &loop;
  loop.exec();
  loop_ = outer;
}

void QtToolkit::QuitMessageLoop() {
  if (loop_)
    loop_->exit(0);
}

void QtToolkit::Post(std::function<void()> task) {
  // Queued even when called on the application's own thread, so the task runs from the event loop
  // and not inside Post. Without an application the task is dropped.
  if (QCoreApplication* application = QCoreApplication::instance())
    QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

std::unique_ptr<MainWindowFace> QtToolkit::CreateMainWindow(Window& owner) {
  return QtMainWindow::Create(owner, mainWindowLayout);
}

std::unique_ptr<DialogFace> QtToolkit::CreateAboutBox(Window& owner, WindowFace* parent) {
  return QtAboutBox::Create(owner, WidgetOf(parent), aboutBoxLayout);
}

QWidget* QtToolkit::WidgetOf(WindowFace* face) {
  if (auto* main = dynamic_cast<QtMainWindow*>(face))
    return main->Widget();
  return nullptr;
}

void QtToolkit::ShowErrorBox(WindowFace* owner, std::string_view caption, std::string_view text) {
  // The program's texts break lines with LF CR, as Windows shows them; here
  // a lone CR would show as a stray mark.
  QString shown = FromUtf8(text);
  // "a\n\rb" and "a\r\nb" both become "a\nb", one break each; a lone CR as in "a\rb" just goes,
  // giving "ab".
  shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.remove(u'\r');
  QMessageBox box(QMessageBox::Critical, FromUtf8(caption), shown, QMessageBox::Ok,
                  WidgetOf(owner));
  box.exec();
}

QString QtToolkit::FilterText(const OpenFileRequest& request) {
  const QString description = FromUtf8(request.filterDescription);
  const QString inParentheses =
      QStringLiteral("(") + FromUtf8(request.filterPattern) + QStringLiteral(")");
  // QFileDialog takes the patterns from the parentheses, so "Text" with "*.txt" must become "Text
  // (*.txt)" to filter at all.
  return description.contains(inParentheses) ? description
                                             : description + QStringLiteral(" ") + inParentheses;
}

std::optional<std::filesystem::path> QtToolkit::ChooseFileToOpen(WindowFace* owner,
                                                                 const OpenFileRequest& request) {
  QFileDialog dialog(WidgetOf(owner), FromUtf8(request.title), FromPath(request.initialDirectory),
                     FilterText(request));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile also lets the user enter a name that does not exist, so the caller may get a path
  // without a file.
  dialog.setFileMode(request.existingFilesOnly ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty())
    return std::nullopt;
  return ToPath(QFileInfo(chosen.first()).absoluteFilePath());
}

}  // namespace dravik
