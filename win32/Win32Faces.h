// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "TemplateWindow.h"
#include "Toolkit.h"
#include "Win32Controls.h"

#include <map>
#include <memory>

namespace dravik::win32 {

// What the toolkit knows of each of its faces: the native window.
class Win32Face {
 public:
  virtual ~Win32Face() = default;
  virtual HWND Handle() const = 0;
};

// The main window from ID_Form1: the template's list and arrow buttons,
// the menu bar from ID_Form1_menuMain (the recent files put in above
// Exit), toolb_Main from ID_Form1_toolb_Main_data, a status bar, the
// program's icon. The client area starts at the size the template gives
// (the menu bar comes on top of it; tool bar and status bar lie inside it,
// as they did), which is also its smallest: the window has a sizing border
// and the list takes the room added, the buttons keep their place below it.
class Win32MainWindow final : public MainWindowFace,
                              public Win32Face,
                              private TemplateWindowListener {
 public:
  // Null when the template cannot be loaded.
  static std::unique_ptr<Win32MainWindow> Create(Window& owner, const wchar_t* templateName);
  ~Win32MainWindow() override;

  HWND Handle() const override { return window_.Handle(); }
  TemplateWindow& NativeWindow() { return window_; }

  void SetCaption(std::string_view caption) override;
  void Show() override;
  WindowSize Size() const override;
  void SetSize(WindowSize size) override;
  MenuItem* FindMenuItem(int id) override;
  ToolBar* FindToolBar() override;
  StatusBar* FindStatusBar() override;
  ListBox* FindListBox(int controlId) override;
  Button* FindButton(int controlId) override;

  // For tests: the parts by their own types.
  ListBoxControl* List() const { return list_.get(); }
  StatusBarControl* Status() const { return statusBar_.get(); }
  HWND ToolBarHandle() const { return toolBar_ ? toolBar_->Handle() : nullptr; }

 private:
  explicit Win32MainWindow(Window& owner) : owner_(owner) {}
  bool Build(const wchar_t* templateName);
  void AddMenuItems(HMENU menu, bool onMenuBar);
  // The keys of the key table, as the window's accelerators; their menu
  // items show them in the shortcut column.
  void AddKeys();
  void ShowKeyInMenu(HMENU menu, int position, int id) const;
  // A key's command: its menu item or button, if that is enabled.
  void KeyCommand(int id);
  void RefreshArrowIcons();
  void KeepClientSize(SIZE client);
  void MakeResizable();
  // A new scale, a new size, the smallest size the user may make it.
  void AddMessageHooks();
  RECT TemplateRect(RECT units) const;
  // The window's outer size at the template's client size.
  SIZE SmallestFrame() const;
  void PlaceControls();
  void AddRecentItems();
  void PlaceRecentItems();

  void Closing() override;
  void FilesDropped(std::vector<std::wstring> names) override;
  void Command(int id, int code, HWND control) override;

  Window& owner_;
  // First, so it goes last: the controls remove their hooks from it.
  TemplateWindow window_;
  HMENU menu_ = nullptr;
  HACCEL keys_ = nullptr;
  std::map<int, std::unique_ptr<MenuItemControl>> menuItems_;
  std::map<int, std::unique_ptr<RecentMenuItemControl>> recentItems_;
  std::unique_ptr<ToolBarControl> toolBar_;
  std::unique_ptr<StatusBarControl> statusBar_;
  std::unique_ptr<ListBoxControl> list_;
  std::unique_ptr<ButtonControl> upButton_;
  std::unique_ptr<ButtonControl> downButton_;
};

// The about box from ID_AboutBox: the program's icon, the fonts and colours
// of its labels, cb_OK as the button Enter and Escape press.
class Win32AboutBox final : public DialogFace, public Win32Face, private TemplateWindowListener {
 public:
  // Null when the template cannot be loaded.
  static std::unique_ptr<Win32AboutBox> Create(Window& owner, HWND parent,
                                               const wchar_t* templateName);
  ~Win32AboutBox() override;

  HWND Handle() const override { return window_.Handle(); }

  void SetCaption(std::string_view caption) override;
  void Show() override;
  Button* FindButton(int controlId) override;
  void RunModal() override;
  void End(int result) override;

 private:
  Win32AboutBox(Window& owner, HWND parent) : owner_(owner), parent_(parent) {}
  bool Build(const wchar_t* templateName);

  void Closing() override;
  void Command(int id, int code, HWND control) override;

  Window& owner_;
  HWND parent_;
  TemplateWindow window_;
  std::unique_ptr<ButtonControl> okButton_;
  std::vector<std::unique_ptr<LabelStyle>> labels_;
};

}  // namespace dravik::win32
