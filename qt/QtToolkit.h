// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Toolkit.h"

#include <QString>

#include <memory>

class QApplication;
class QDialog;
class QEventLoop;
class QMessageBox;
class QWidget;

namespace dravik {

// The toolkit of Toolkit.h over Qt 6 Widgets. The modal parts are virtual
// so that tests put recording ones in their place and no test waits on a
// modal window.
class QtToolkit : public Toolkit {
 public:
  QtToolkit();
  ~QtToolkit() override;

  // Where the templates come from: the built-in layouts unless a test puts
  // another (a missing one, to see creation fail).
  QString mainWindowLayout;
  QString aboutBoxLayout;
  // The INI file of the window's settings; empty for the user's own.
  QString settingsFile;

  // Uses the QApplication that exists, else makes one until ShutDown. A
  // display that cannot be opened ends the program there with one line and
  // exit code -1, not with Qt's abort.
  void StartUp(int argc, char** argv) override;
  // From the environment (Display.h); nothing while a QApplication exists.
  std::string WhyNoWindows() const override;
  void ShutDown() override;
  void RunMessageLoop() override;
  void QuitMessageLoop() override;
  void Post(std::function<void()> task) override;

  std::unique_ptr<MainWindowFace> CreateMainWindow(Window& owner) override;
  std::unique_ptr<DialogFace> CreateAboutBox(Window& owner, WindowFace* parent) override;

  void ShowErrorBox(WindowFace* owner, std::string_view caption, std::string_view text) override;
  std::optional<std::filesystem::path> ChooseFileToOpen(WindowFace* owner,
                                                        const OpenFileRequest& request) override;
  SaveAnswer AskToSave(WindowFace* owner, std::string_view caption, std::string_view text) override;
  bool ShowErrorBoxWithReload(WindowFace* owner, std::string_view caption,
                              std::string_view text) override;
  void ShowText(WindowFace* owner, std::string_view caption, std::string_view text) override;
  SettingsStore* Settings() override;

  // The widget of a face this toolkit made; null for null.
  static QWidget* WidgetOf(WindowFace* face);
  // "Power++ WXF files (*.wxf)": the description, with the pattern in
  // parentheses unless it holds it already; then ";;" and the other
  // filter where there is one.
  static QString FilterText(const OpenFileRequest& request);
  // The program's text as the boxes show it: UTF-8, its LF CR breaks as LF.
  static QString BoxText(std::string_view text);
  // The text a ShowText box shows: one character per byte, CR LF as LF.
  static QString ShownBytes(std::string_view text);
  // The dialogs the modal parts run, built but not run, for tests to look
  // into; AskToSave's buttons answer by their role.
  static std::unique_ptr<QMessageBox> MakeSaveQuestion(QWidget* owner, std::string_view caption,
                                                       std::string_view text);
  static std::unique_ptr<QDialog> MakeTextBox(QWidget* owner, std::string_view caption,
                                              std::string_view text);

 private:
  int argc_ = 0;
  std::unique_ptr<QApplication> ownApplication_;
  std::unique_ptr<SettingsStore> settings_;
  QEventLoop* loop_ = nullptr;
};

}  // namespace dravik
