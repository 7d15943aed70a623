// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Toolkit.h"
#include "WindowsHeaders.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace dravik::win32 {

// The toolkit over the Win32 API and common controls 6: windows from the
// dialog templates of the program's resources, the message loop, the
// system's message box and open dialog.
class Win32Toolkit final : public Toolkit {
 public:
  // The template names; tests name a missing one to see a failed start.
  // settingsKey: where the window's settings live under HKEY_CURRENT_USER
  // (tests give a key of their own).
  explicit Win32Toolkit(std::wstring mainTemplate = L"ID_Form1",
                        std::wstring aboutTemplate = L"ID_AboutBox",
                        std::wstring settingsKey = L"Software\\Dravik");
  ~Win32Toolkit() override;

  void StartUp(int argc, char** argv) override;
  void ShutDown() override;
  void RunMessageLoop() override;
  void QuitMessageLoop() override;
  void Post(std::function<void()> task) override;
  // A window program has no console of its own: the text goes to the
  // standard handle where one is given (redirected, or under Wine), else to
  // the console of the program that started it, if any.
  std::error_code WriteOutput(std::string_view text) override;
  void WriteError(std::string_view text) override;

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

  // Runs what Post queued, for the message window.
  void RunPostedTasks();

 private:
  std::wstring mainTemplate_;
  std::wstring aboutTemplate_;
  std::wstring settingsKey_;
  std::unique_ptr<SettingsStore> settings_;
  HWND messageWindow_ = nullptr;
  std::deque<std::function<void()>> tasks_;
  bool comStarted_ = false;
};

}  // namespace dravik::win32
