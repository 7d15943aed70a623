/*
 * Shows the program's modal windows with Qt's message box and file dialog and the program's own
 * about box, each call returning when its window has ended.
 */
#include "ModalParts.h"

#include "AboutBox.h"
#include "Controls.h"
#include "Windows.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace dravik {

SystemModalParts& SystemModalParts::Instance() {
  static SystemModalParts instance;
  return instance;
}

void SystemModalParts::ShowStopMessage(QWidget* owner, const QString& caption,
                                       const QString& text) {
  // The program's texts break lines with LF CR, as Windows shows them; here
  // a lone CR would show as a stray mark.
  QString shown = text;
  // Pairs go before lone marks, so no break is lost or doubled: "a\r\n\r\nb" becomes "a\r\n\nb",
  // then "a\n\nb". A CR with no LF beside it is dropped without leaving a break.
  shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.remove(u'\r');
  QMessageBox box(QMessageBox::Critical, caption, shown, QMessageBox::Ok, owner);
  box.exec();
}

std::optional<QString> SystemModalParts::PromptForOpen(const OpenFileDialog& settings) {
  QWidget* owner = settings.Owner() ? settings.Owner()->Widget() : nullptr;
  QFileDialog dialog(owner, settings.Title(), settings.InitialDirectory(), settings.Filter());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(settings.ExistingFilesOnly() ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  // An accepted dialog with no file counts as cancelled.
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty())
    return std::nullopt;
  return QFileInfo(chosen.first()).absoluteFilePath();
}

void SystemModalParts::ShowAboutBox(Window& parent) {
  RunAboutBox(parent);
}

}  // namespace dravik
