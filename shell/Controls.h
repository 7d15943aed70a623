#pragma once

#include "Events.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

class QAbstractButton;
class QAbstractItemModel;
class QAction;
class QItemSelectionModel;
class QLabel;
class QListView;
class QMenu;

namespace dravik {

class ModalParts;
class ModalDialog;
class ModelessWindow;
class Window;

// A control of a window's layout, bound by its control id. The window owns
// the widget; this object only drives it, and may be deleted at any time.
class Control : public EventGenerator {
 public:
  // Binds to the control with that id; false when the layout has none of
  // the kind this class drives.
  bool Create(Window& parent, int controlId);
  void SetName(const QString& name);
  QWidget* Widget() const { return widget_; }

 protected:
  Control() = default;
  virtual bool Accepts(QWidget& widget) const = 0;
  virtual void Bound() {}
  Window* Parent() const { return parent_; }

 protected:
  // Owns the signal connections, so none outlives this object.
  QObject connections_;

 private:
  QPointer<QWidget> widget_;
  Window* parent_ = nullptr;
};

// A list shown from a model (never copied into the control), one entry
// selected at most.
class ListControl final : public Control {
 public:
  // Takes the model off a view that is still there.
  ~ListControl() override;
  QListView* View() const;
  // The model and the selection that the control shows; both must outlive
  // the binding.
  void SetModel(QAbstractItemModel& model, QItemSelectionModel& selection);

 protected:
  bool Accepts(QWidget& widget) const override;
  void Bound() override;
};

// A button that shows one of the program's icons; raises click.
class PictureButton : public Control {
 public:
  QAbstractButton* Button() const;
  void SetIcon(int iconId);
  void SetPressed(bool pressed);

 protected:
  bool Accepts(QWidget& widget) const override;
  void Bound() override;
};

// A push button with a text; raises click. The cancel button of a dialog is
// the one the Escape key clicks.
class PushButton final : public PictureButton {
 public:
  void SetCancel(bool cancel);
};

// A static picture.
class PictureBox final : public Control {
 public:
  void SetIcon(int iconId);

 protected:
  bool Accepts(QWidget& widget) const override;
};

// A static text.
class TextLabel final : public Control {
 public:
  QLabel* Label() const;
  void SetFont(const QFont& font);
  void SetBackColor(const QColor& color);
  void SetForeColor(const QColor& color);

 protected:
  bool Accepts(QWidget& widget) const override;
};

// One command of a menu: text, hint, enabled and checked states; raises
// click when chosen.
class MenuCommand final : public EventGenerator {
 public:
  explicit MenuCommand(QAction& action);
  QAction& Action() const { return action_; }
  void SetEnabled(bool enabled);
  void SetChecked(bool checked);
  // Shown in the window's status bar while the command is under the cursor.
  void SetHintText(const QString& hint);

 private:
  QAction& action_;
  QObject connections_;
};

// A menu bar loaded from a description resource (JSON: popups holding
// commands and separators, and commands on the bar itself, each with an id).
// It owns its popups and commands.
class MenuBar final {
 public:
  // An unreadable description gives an empty menu.
  explicit MenuBar(const QString& descriptionPath);
  ~MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // The command with that id. An id the description lacks yields a command
  // that stands in no menu, so callers never meet a null command.
  MenuCommand& GetItem(int id);
  // The actions of the bar itself, in order (popups as their menu action).
  const std::vector<QAction*>& BarActions() const { return barActions_; }

 private:
  QAction& NewAction(const QString& text);

  std::vector<std::unique_ptr<QMenu>> popups_;
  std::vector<std::unique_ptr<QAction>> actions_;
  std::vector<QAction*> barActions_;
  std::map<int, std::unique_ptr<MenuCommand>> commands_;
};

// A tool bar docked at the top edge of a window's client area. It owns its
// widget; the buttons are added by a ToolBarBuilder.
class ToolBar final : public EventGenerator {
 public:
  ~ToolBar() override;
  bool Create(ModelessWindow& parent);
  void SetName(const QString& name);
  // Places the tool bar across the top of the client area.
  void DockAtTop();
  QToolBar* Widget() const { return widget_; }

  // The button at index, or null.
  QAction* Retrieve(int index) const;
  void SetEnabled(QAction* button, bool enabled);
  void SetChecked(QAction* button, bool checked);

 private:
  QPointer<QToolBar> widget_;
};

// One row of a tool bar click table: the item number of a button (100 for
// the first) and the member function of Object that handles its click.
template <class Object>
struct ToolBarClickEntry {
  int item;
  bool (Object::*handler)(EventGenerator& source, EventData& data);
};

// Builds the buttons of a tool bar from a description resource (JSON:
// buttons with an image name and an optional tooltip) and routes each
// button's click through the click table to its handler.
class ToolBarBuilder final {
 public:
  template <class Object, std::size_t size>
  ToolBarBuilder(const ToolBarClickEntry<Object> (&table)[size], Object& object, ToolBar& toolBar)
      : toolBar_(toolBar) {
    for (const ToolBarClickEntry<Object>& entry : table) {
      handlers_[entry.item] = [&object, handler = entry.handler](EventGenerator& source,
                                                                 EventData& data) {
        return (object.*handler)(source, data);
      };
    }
  }
  // False when the description cannot be read; the tool bar is then empty.
  bool BuildToolbar(const QString& descriptionPath);

 private:
  ToolBar& toolBar_;
  std::map<int, EventGenerator::Handler> handlers_;
  QObject connections_;
};

// The settings of a modal open-file dialog, shown through the modal parts.
class OpenFileDialog final {
 public:
  explicit OpenFileDialog(ModalParts& modalParts) : modalParts_(modalParts) {}

  void SetOwner(Window* owner) { owner_ = owner; }
  Window* Owner() const { return owner_; }
  // Only a file that exists can be chosen.
  void SetExistingFilesOnly(bool existingOnly) { existingFilesOnly_ = existingOnly; }
  bool ExistingFilesOnly() const { return existingFilesOnly_; }
  void SetInitialDirectory(const QString& directory) { initialDirectory_ = directory; }
  const QString& InitialDirectory() const { return initialDirectory_; }
  void SetTitle(const QString& title) { title_ = title; }
  const QString& Title() const { return title_; }
  // One filter: "description (pattern)" style text and its pattern.
  void SetFilterList(const QString& description, const QString& pattern);
  // In the form a Qt file dialog takes: "Power++ WXF files (*.wxf)".
  const QString& Filter() const { return filter_; }

  // Shows the dialog; true when a file was chosen.
  bool PromptForOpen();
  // The chosen file's full path.
  const QString& FilePath() const { return filePath_; }

 private:
  ModalParts& modalParts_;
  Window* owner_ = nullptr;
  bool existingFilesOnly_ = false;
  QString initialDirectory_;
  QString title_;
  QString filter_;
  QString filePath_;
};

}  // namespace dravik
