// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "TemplateWindow.h"
#include "Toolkit.h"
#include "WindowsHeaders.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::win32 {

// A control of a template window, found by its control id. The window owns
// the native control; this object hears of its notifications through a
// message hook on the window, removed when the object goes.
class HookedControl {
 public:
  HookedControl(TemplateWindow& window, HWND handle);
  virtual ~HookedControl();
  HookedControl(const HookedControl&) = delete;
  HookedControl& operator=(const HookedControl&) = delete;

  HWND Handle() const { return handle_; }

 protected:
  // A message of the parent window; true when taken (result set).
  virtual bool ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
  TemplateWindow& ParentWindow() const { return window_; }

 private:
  TemplateWindow& window_;
  HWND handle_;
  int hookId_ = 0;
};

// A push or picture button: raises click on BN_CLICKED, whether from the
// mouse, the keyboard or BM_CLICK.
class ButtonControl final : public Button, public HookedControl {
 public:
  using HookedControl::HookedControl;
  ~ButtonControl() override;
  // Shows the icon of the program's resources at two thirds of the
  // button's size.
  void SetIcon(int iconId);

 private:
  bool ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  HICON icon_ = nullptr;
};

// lb_1: a list box that takes its entries by index (LB_INSERTSTRING), so its
// sorted style never reorders them; names are bytes shown as Latin-1. It is
// a drag list of its own: its window procedure, put in place of the list
// box's, sends the drag-list notifications (DRAGLISTMSGSTRING) to the
// window, which become the list's drag events, and draws the insertion mark
// as a line inside the list at the gap. One procedure and no subclass chain:
// a subclass costs every message, each entry's insertion among them, a
// look-up of its window property, which under Wine is a trip to the server.
class ListBoxControl final : public ListBox, public HookedControl {
 public:
  ListBoxControl(TemplateWindow& window, HWND handle);
  ~ListBoxControl() override;

  int Count() const override;
  void InsertAt(int index, std::string_view name) override;
  void RemoveAt(int index) override;
  void RemoveAll() override;
  void MoveEntry(int from, int to) override;
  int Selected() const override;
  void SetSelected(int index) override;
  void SetRedraw(bool on) override;

  // The text the control shows for the entry, for tests.
  std::wstring TextAt(int index) const;
  // The gap the insertion mark stands at; -1 when none is shown.
  int MarkedGap() const { return markedGap_; }

 private:
  enum class DragState { none, pressed, refused, dragging };

  bool ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  LRESULT DragNotification(const DRAGLISTINFO& info);
  LRESULT BeginDrag(POINT screenPoint);
  LRESULT Dragging(POINT screenPoint);
  void Dropped(POINT screenPoint);
  void DragCancelled();
  // The gap under a screen point; -1 outside the list. May scroll the list
  // by one entry when scroll is true and the point is above or below it.
  int GapAt(POINT screenPoint, bool scroll) const;
  // Within an entry's height of the top or bottom edge, scrolls the list by
  // one entry, at most every 200 ms (the drag asks that often while the
  // pointer rests).
  void ScrollNearEdge(POINT screenPoint);
  void ShowMark(int gap);
  RECT MarkRect(int gap) const;
  void EndDrag();
  // Changes made one by one while redraw is on are shown together, once the
  // current message is done: a load of 100,000 entries repaints once.
  void BatchRedraw();

  // The list box's messages, then the list box's own procedure.
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT ListMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) const;
  // The drag-list side: a press may begin a drag that holds the mouse; the
  // notifications go to the window as the drag list sends them.
  LRESULT Pressed(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Released(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Paint(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT NotifyWindow(UINT notification) const;
  // Ends the mouse's drag: its capture and timer go, the window is told.
  void FinishMouseDrag(UINT notification);

  WNDPROC listProcedure_ = nullptr;
  UINT dragListMessage_ = 0;
  DragState dragState_ = DragState::none;
  int pressIndex_ = -1;
  POINT pressPoint_{};
  int markedGap_ = -1;
  DWORD lastScroll_ = 0;
  // The mouse is held for a drag (between a press on an entry and its end).
  bool mouseDrag_ = false;
  bool releasing_ = false;
  bool redraw_ = true;
  bool batching_ = false;
  // The entry count, kept here: the list box is asked as seldom as can be.
  int count_ = 0;
  int capacity_ = 0;
};

// A command of the menu bar, by its id; the main window raises its click.
class MenuItemControl final : public MenuItem {
 public:
  MenuItemControl(HWND window, HMENU menu, int id, bool onMenuBar);

  void SetEnabled(bool enabled) override;
  void SetChecked(bool checked) override;
  void SetHint(std::string_view hint) override;
  const std::wstring& Hint() const { return hint_; }
  int Id() const { return id_; }

 private:
  HWND window_;
  HMENU menu_;
  int id_;
  bool onMenuBar_;
  std::wstring hint_;
};

// An entry of the recent files, or their separator: in no menu until it is
// shown; changed tells the window, which puts the shown ones above Exit.
class RecentMenuItemControl final : public MenuItem {
 public:
  RecentMenuItemControl(int id, std::function<void()> changed)
      : id_(id), changed_(std::move(changed)) {}

  void SetEnabled(bool /*enabled*/) override {}
  void SetChecked(bool /*checked*/) override {}
  void SetHint(std::string_view /*hint*/) override {}
  void SetText(std::string_view text) override;
  void SetVisible(bool visible) override;
  int Id() const { return id_; }
  const std::wstring& Text() const { return text_; }
  bool Visible() const { return visible_; }

 private:
  int id_;
  std::function<void()> changed_;
  std::wstring text_;
  bool visible_ = false;
};

class ToolBarControl;

// A button of toolb_Main, by its command id; the tool bar raises its click.
class ToolBarButtonControl final : public ToolBarButton {
 public:
  ToolBarButtonControl(HWND toolBar, int commandId) : toolBar_(toolBar), commandId_(commandId) {}

  void SetEnabled(bool enabled) override;
  void SetChecked(bool checked) override;
  int CommandId() const { return commandId_; }

 private:
  HWND toolBar_;
  int commandId_;
};

// toolb_Main: a tool bar docked at the top of the window, its buttons built
// from a description resource (RCDATA: the image strip's bitmap id and image
// width, the button count, then per button its image, its item number and
// its tooltip's string id) with the images of a bitmap strip.
class ToolBarControl final : public ToolBar, public HookedControl {
 public:
  // Creates the tool bar with style on window and builds it from the
  // description; null when the tool bar cannot be made.
  static std::unique_ptr<ToolBarControl> Create(TemplateWindow& window, DWORD style,
                                                const wchar_t* description);
  ~ToolBarControl() override;

  ToolBarButton* FindButton(int index) override;

 private:
  struct Entry {
    std::unique_ptr<ToolBarButtonControl> button;
    UINT tooltip = 0;
  };

  ToolBarControl(TemplateWindow& window, HWND handle) : HookedControl(window, handle) {}
  bool Build(const wchar_t* description);
  // The image strip for the scale of dpi: the 100 percent strip's bitmap
  // id and image width, or the strip of 150 or 200 percent after it.
  void LoadImages(UINT dpi);
  bool ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  // A click of one of the buttons: its click event.
  bool ButtonCommand(int id);
  // The tooltip a button asks for, from the string resources.
  bool TooltipText(NMHDR& header);

  WORD bitmapId_ = 0;
  int imageWidth_ = 16;
  HIMAGELIST images_ = nullptr;
  std::vector<Entry> buttons_;
  std::wstring tooltipText_;
};

// The status bar: hidden until Show, then along the bottom of the client
// area. Shows the hint of the highlighted menu item (WM_MENUSELECT).
class StatusBarControl final : public StatusBar, public HookedControl {
 public:
  // hint gives the hint of a menu command id (empty for none).
  static std::unique_ptr<StatusBarControl> Create(TemplateWindow& window, DWORD style,
                                                  std::function<std::wstring(int id)> hint);
  void Show() override;
  void SetText(std::string_view text) override;
  // What the bar shows now.
  std::wstring Text() const;

 private:
  StatusBarControl(TemplateWindow& window, HWND handle) : HookedControl(window, handle) {}
  bool ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  std::function<std::wstring(int id)> hint_;
};

// A static text whose font and colours the program sets.
class LabelStyle final : public HookedControl {
 public:
  LabelStyle(TemplateWindow& window, HWND handle) : HookedControl(window, handle) {}
  ~LabelStyle() override;
  // A font descriptor: points, a dot, the face, optionally a dot and Bold
  // or Italic ("16.Garamond.Bold").
  void SetFont(std::wstring_view descriptor);
  void SetBackColor(COLORREF color);
  // Drawn only where it reads on the label's face (4.5:1), else in the
  // system's text colour, as every label without one is.
  void SetForeColor(COLORREF color);
  // The colour the text is drawn in now.
  COLORREF TextColor() const;

 private:
  bool ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  HFONT font_ = nullptr;
  HBRUSH brush_ = nullptr;
  COLORREF back_ = CLR_INVALID;
  COLORREF fore_ = CLR_INVALID;
};

// The dots per inch of the screen the window is on (of the system where
// Windows cannot tell a window's own), 96 at 100 percent.
UINT WindowDpi(HWND window);

// The font a descriptor names ("8.MS Sans Serif"), at the screen's
// resolution; the caller owns it.
HFONT FontFromDescriptor(std::wstring_view descriptor);
// The colours the original toolkit's colour values stood for: 4 dark blue,
// 8 and 27 the dialog's face (the system's, high contrast included).
COLORREF ColorFromValue(int value);

}  // namespace dravik::win32
