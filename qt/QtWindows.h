// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "QtControls.h"
#include "Toolkit.h"

#include <QFont>
#include <QPointer>
#include <QSize>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class QAbstractButton;
class QDialog;
class QMainWindow;

namespace dravik {

// A top-level widget built from a layout (a Qt Designer file in the
// resources) whose sizes and positions are dialog units of its template
// font, with its controls found by their "controlId" property. Deleting it
// takes the window down: hidden at once, the widget deleted once the event
// running now is over (it may be the close box's).
class LayoutWindow final {
 public:
  LayoutWindow() = default;
  ~LayoutWindow();
  LayoutWindow(const LayoutWindow&) = delete;
  LayoutWindow& operator=(const LayoutWindow&) = delete;

  // Loads the layout into widget, which becomes this window; false (and
  // widget deleted) when the layout cannot be read.
  bool Build(QWidget* widget, const QString& layoutPath);
  QWidget* Widget() const { return widget_; }
  // The widget controls are placed in: the layout's content.
  QWidget* ClientArea() const { return content_; }
  // The layout's control with that id; null when there is none.
  QWidget* Control(int controlId) const;

  void SetCaption(std::string_view caption);
  // Centred over the parent window, else on the screen, then shown.
  void CenterAndShow();
  // Centred as it stands, at its size now.
  void Center();
  // Dialog units of the template font in pixels.
  QSize DialogUnitsToPixels(QSize dialogUnits) const;

  // Whether deletion waits for the event running now to end; a window known
  // to be handling no event goes at once.
  bool deferDeletion = true;

 private:
  QPointer<QWidget> widget_;
  QPointer<QWidget> content_;
  QFont templateFont_;
};

// The main window from ID_Form1: a menu bar, a tool bar, a status bar once
// shown, the client area from the layout. It shows at the size the
// template gives, which is also its smallest; the list grows with it. It
// raises close and droppedFiles on its owner.
class QtMainWindow final : public MainWindowFace {
 public:
  // Null when the layout cannot be loaded.
  static std::unique_ptr<QtMainWindow> Create(Window& owner, const QString& layoutPath);
  ~QtMainWindow() override;

  QMainWindow* Widget() const;
  QtMenuBar& Menu() { return *menu_; }
  QtToolBar* Tools() const { return toolBar_.get(); }
  QtListBox* List() const { return list_.get(); }

  void SetCaption(std::string_view caption) override;
  void Show() override;
  WindowSize Size() const override;
  void SetSize(WindowSize size) override;
  MenuItem* FindMenuItem(int id) override;
  ToolBar* FindToolBar() override;
  StatusBar* FindStatusBar() override;
  ListBox* FindListBox(int controlId) override;
  Button* FindButton(int controlId) override;

 private:
  QtMainWindow() = default;
  void FixSize();
  void BindKeys();

  LayoutWindow window_;
  QSize clientSize_;
  std::unique_ptr<QtMenuBar> menu_;
  std::unique_ptr<QtToolBar> toolBar_;
  std::unique_ptr<QtStatusBar> statusBar_;
  std::unique_ptr<QtListBox> list_;
  std::map<int, std::unique_ptr<QtButton>> buttons_;
  std::unique_ptr<QObject> clientLayout_;
  std::optional<WindowSize> wantedSize_;
  bool resizable_ = false;
};

// The about box from ID_AboutBox, modal over its parent; Escape presses
// cb_OK. It raises close on its owner.
class QtAboutBox final : public DialogFace {
 public:
  // Null when the layout cannot be loaded.
  static std::unique_ptr<QtAboutBox> Create(Window& owner, QWidget* parent,
                                            const QString& layoutPath);
  ~QtAboutBox() override;

  void SetCaption(std::string_view caption) override;
  void Show() override;
  Button* FindButton(int controlId) override;
  void RunModal() override;
  void End(int result) override;

 private:
  QtAboutBox() = default;
  QDialog* Dialog() const;

  LayoutWindow window_;
  std::unique_ptr<QtButton> ok_;
  bool running_ = false;
};

}  // namespace dravik
