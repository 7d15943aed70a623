#pragma once

#include "Events.h"

#include <QFont>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QDialog;
class QMainWindow;
class QMenuBar;
class QStatusBar;

namespace dravik {

class MenuBar;

// Data of the dropped-files event: the names of the files, as local paths.
struct DroppedFilesData final : EventData {
  QStringList names;
};

// A top-level window built from a layout (a Qt Designer file in the
// resources) whose sizes and positions are dialog units of its template
// font. The object outlives its window: Create makes the window and raises
// create, Destroy raises destroy and takes the window down, and the object
// can be deleted afterwards. Closing by the close box raises close; what
// happens then is up to the close handlers.
//
// Events raised: create, close, destroy, and for windows that accept
// dropped files, droppedFiles, once the drop is over.
class Window : public EventGenerator {
 public:
  ~Window() override;

  // Whether the window exists (created and not yet destroyed).
  bool Exists() const { return widget_ != nullptr; }
  // The top-level widget; null when the window does not exist.
  QWidget* Widget() const { return widget_; }
  // The layout's control with that id (its "controlId" property); null when
  // there is none.
  QWidget* Control(int controlId) const;
  // The widget controls are placed in: the layout's content.
  QWidget* ClientArea() const { return content_; }

  // Raises close, as the close box does.
  void Close();
  // Raises destroy, then takes the window down; false when there was no
  // window.
  bool Destroy();

  void Center();
  void SetName(const QString& name);
  void SetText(const QString& caption);
  void SetFont(const QFont& font);
  void SetVisible(bool visible);

  // Dialog units of the template font in pixels.
  QSize DialogUnitsToPixels(QSize dialogUnits) const;

 protected:
  Window() = default;

  // Loads the layout into widget, which becomes this window; false (and
  // widget deleted) when the layout cannot be read.
  bool Build(QWidget* widget, const QString& layoutPath);
  // Called by Destroy after the destroy event, while the widget still exists.
  virtual void TakeDown(QWidget& widget);

 private:
  QPointer<QWidget> widget_;
  QPointer<QWidget> content_;
  // A destroyed window's widget, deleted later or with this object.
  QPointer<QWidget> retired_;
  QFont templateFont_;
};

// The modeless main window: a menu bar, a status bar, a client area from the
// layout, fixed to the size the template gives. Create raises create and
// returns; the window lives until Destroy.
class ModelessWindow : public Window {
 public:
  // False when the layout cannot be loaded; create has then not been raised.
  bool Create(const QString& layoutPath);

  QMainWindow* MainWindow() const;
  void SetMenu(MenuBar& menu);
  void ClearMenu();
  // Gives the window a status bar, which shows menu hints; the window keeps
  // it.
  void SetStatusBar();

 private:
  void FixSize();

  QSize clientSize_;
};

// A modal dialog. Create builds it from its layout, raises create (whose
// handler shows it) and runs it modally; it returns once the dialog was
// dismissed or destroyed.
class ModalDialog : public Window {
 public:
  // False when the layout cannot be loaded; nothing was shown then.
  bool Create(const QString& layoutPath, Window* parent);
  // Ends the modal run with result.
  void Dismiss(int result);
  // The button the Escape key clicks.
  void SetCancelButton(QAbstractButton* button);

 protected:
  void TakeDown(QWidget& widget) override;

 private:
  QDialog* Dialog() const;
};

}  // namespace dravik
