#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace dravik {

class OpenFileDialog;
class Window;

// Everything that shows a modal window. The program uses the system's; tests
// put their own in its place so that no test waits on a modal window.
class ModalParts {
 public:
  virtual ~ModalParts() = default;
  // A modal message owned by owner: caption, stop icon, text and an OK button.
  virtual void ShowStopMessage(QWidget* owner, const QString& caption, const QString& text) = 0;
  // The file chosen in a modal open dialog set up as dialog says; nullopt
  // when the user cancelled.
  virtual std::optional<QString> PromptForOpen(const OpenFileDialog& dialog) = 0;
  // Shows the about box modally over parent; returns when it has ended.
  virtual void ShowAboutBox(Window& parent) = 0;
};

// The real message box, file dialog and about box.
class SystemModalParts final : public ModalParts {
 public:
  static SystemModalParts& Instance();

  void ShowStopMessage(QWidget* owner, const QString& caption, const QString& text) override;
  std::optional<QString> PromptForOpen(const OpenFileDialog& dialog) override;
  void ShowAboutBox(Window& parent) override;
};

}  // namespace dravik
