// SPDX-License-Identifier: BSD-2-Clause
#include "QtToolkit.h"

#include "Paths.h"
#include "QtWindows.h"
#include "Resources.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>

namespace dravik {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtToolkit::QtToolkit()
    : mainWindowLayout(resources::Layout(u"ID_Form1")),
      aboutBoxLayout(resources::Layout(u"ID_AboutBox")) {}

QtToolkit::~QtToolkit() = default;

void QtToolkit::StartUp(int argc, char** argv) {
  if (!QApplication::instance()) {
    argc_ = argc;
    ownApplication_ = std::make_unique<QApplication>(argc_, argv);
  }
  resources::Initialise();
  QApplication::setApplicationName(QStringLiteral("Dravik"));
  QApplication::setWindowIcon(resources::Icon(100));
  // Only closing the main window ends the program, never the last dialog.
  QApplication::setQuitOnLastWindowClosed(false);
}

void QtToolkit::ShutDown() {
  ownApplication_.reset();
}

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

QWidget* QtToolkit::WidgetOf(WindowFace* face) {
  if (auto* main = dynamic_cast<QtMainWindow*>(face))
    return main->Widget();
  return nullptr;
}

void QtToolkit::ShowErrorBox(WindowFace* owner, std::string_view caption, std::string_view text) {
  // The program's texts break lines with LF CR, as Windows shows them; here
  // a lone CR would show as a stray mark.
  QString shown = FromUtf8(text);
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
  return description.contains(inParentheses) ? description
                                             : description + QStringLiteral(" ") + inParentheses;
}

std::optional<std::filesystem::path> QtToolkit::ChooseFileToOpen(WindowFace* owner,
                                                                 const OpenFileRequest& request) {
  QFileDialog dialog(WidgetOf(owner), FromUtf8(request.title), FromPath(request.initialDirectory),
                     FilterText(request));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.existingFilesOnly ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty())
    return std::nullopt;
  return ToPath(QFileInfo(chosen.first()).absoluteFilePath());
}

}  // namespace dravik
