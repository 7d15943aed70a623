// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "ListBoxModel.h"
#include "Toolkit.h"

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;

class QKeyEvent;
class QMainWindow;
class QMenu;
class QMouseEvent;

namespace dravik {

// The controls of Toolkit.h over Qt widgets. Each drives a widget that its
// window owns and may be deleted before it; none outlives its window face.

// A push button; raises click.
class QtButton final : public Button {
 public:
  explicit QtButton(QAbstractButton& button);
  QAbstractButton* Widget() const { return button_; }

 private:
  QPointer<QAbstractButton> button_;
  QObject connections_;
};

// A menu command over its action; raises click when triggered.
class QtMenuItem final : public MenuItem {
 public:
  explicit QtMenuItem(QAction& action);
  QAction& Action() const { return action_; }
  void SetEnabled(bool enabled) override;
  void SetChecked(bool checked) override;
  void SetHint(std::string_view hint) override;
  void SetText(std::string_view text) override;
  void SetVisible(bool visible) override;

 private:
  QAction& action_;
  QObject connections_;
};

// A menu bar loaded from a description resource (JSON: popups holding
// commands and separators, and commands on the bar itself, each with an
// id). It owns its popups, actions and commands.
class QtMenuBar final {
 public:
  // An unreadable description gives an empty menu.
  explicit QtMenuBar(const QString& descriptionPath);
  ~QtMenuBar();
  QtMenuBar(const QtMenuBar&) = delete;
  QtMenuBar& operator=(const QtMenuBar&) = delete;

  // Null for an id the description lacks.
  QtMenuItem* Find(int id);
  // The actions of the bar itself, in order (popups as their menu action).
  const std::vector<QAction*>& BarActions() const { return barActions_; }

 private:
  QAction& NewAction(const QString& text);

  std::vector<std::unique_ptr<QMenu>> popups_;
  std::vector<std::unique_ptr<QAction>> actions_;
  std::vector<QAction*> barActions_;
  std::map<int, std::unique_ptr<QtMenuItem>> items_;
};

// A tool bar button over its action; raises click when pressed.
class QtToolBarButton final : public ToolBarButton {
 public:
  explicit QtToolBarButton(QAction& action);
  QAction& Action() const { return action_; }
  void SetEnabled(bool enabled) override;
  void SetChecked(bool checked) override;

 private:
  QAction& action_;
  QObject connections_;
};

// A tool bar docked across the top of a client area, its buttons built from
// a description resource (JSON: buttons with an image name, an accessible
// name and an optional tooltip). It owns its widget.
class QtToolBar final : public ToolBar {
 public:
  // An unreadable description leaves the tool bar empty.
  QtToolBar(QWidget& clientArea, const QString& descriptionPath);
  ~QtToolBar() override;
  QToolBar* Widget() const { return widget_; }
  ToolBarButton* FindButton(int index) override;

 private:
  QPointer<QToolBar> widget_;
  std::vector<std::unique_ptr<QtToolBarButton>> buttons_;
};

// The status bar of a main window, made when shown.
class QtStatusBar final : public StatusBar {
 public:
  // shown runs once the status bar is there (the window fixes its size).
  QtStatusBar(QMainWindow& window, std::function<void()> shown);
  void Show() override;
  void SetText(std::string_view text) override;
  // What the bar says, beside the menu hints; null until shown.
  QLabel* TextLabel() const { return text_; }

 private:
  QPointer<QMainWindow> window_;
  QPointer<QLabel> text_;
  QString shownText_;
  std::function<void()> shown_;
};

// lb_1 over a QListView: the rows are a ListBoxModel, the selection the
// box's own (one row at most). The view never clears the selection on a
// click of empty space, and an entry dragged with the mouse reports the
// drag of Toolkit.h (no Qt drag and drop: nothing of it is ever taken for
// dropped files): a line marks the gap the entry would go to, the list
// scrolls while the pointer is held near its top or bottom edge, Escape
// cancels.
class QtListBox final : public ListBox {
 public:
  explicit QtListBox(QListView& view);
  ~QtListBox() override;
  QListView* View() const { return view_; }
  ListBoxModel& Model() { return model_; }

  int Count() const override { return model_.Count(); }
  void InsertAt(int index, std::string_view name) override;
  void RemoveAt(int index) override;
  void RemoveAll() override;
  void MoveEntry(int from, int to) override;
  int Selected() const override { return selected_; }
  void SetSelected(int index) override;
  void SetRedraw(bool on) override;

  // Where a drag may scroll: this close to the top or bottom edge, in
  // pixels (one entry's height).
  int EdgeZone() const;
  // The gap (Toolkit.h) at a point of the viewport; -1 outside it.
  int GapAt(QPoint point) const;
  // The insertion mark while a drag is on a gap that moves the entry; null
  // otherwise. For tests and screenshots.
  QWidget* InsertionMark() const;

 private:
  class Watcher;
  // cancelled: Escape ended the drag, the button is still held.
  enum class DragState { none, pressed, dragging, cancelled };

  // The filter only dispatches; each event kind has its method, which
  // answers whether the view must not see the event.
  bool Filter(QObject* watched, QEvent* event);
  bool MousePressed(const QMouseEvent& mouse);
  bool MouseMoved(const QMouseEvent& mouse);
  bool MouseReleased(const QMouseEvent& mouse);
  bool KeyPressed(const QKeyEvent& key);
  // The view lost the keyboard or went: a drag ends as cancelled.
  void DragLost();
  void BeginDrag();
  void ShowSelection();
  void TakeViewSelection();
  void UpdateDrag();
  void ScrollStep();
  void EndDrag();
  void ShowMark(int gap);

  QPointer<QListView> view_;
  ListBoxModel model_;
  QItemSelectionModel selection_;
  int selected_ = -1;
  // While the box changes the view's rows or selection, the view's
  // selection signals say nothing the user did.
  bool changing_ = false;

  DragState dragState_ = DragState::none;
  int pressedRow_ = -1;
  QPoint pressedAt_;
  QPoint pointer_;
  QTimer scrollTimer_;
  QPointer<QWidget> mark_;
  std::unique_ptr<Watcher> watcher_;
  QObject connections_;
};

}  // namespace dravik
