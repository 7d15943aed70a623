// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "WindowsHeaders.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dravik::win32 {

// What a template window tells the object that drives it, from its own
// message handling on the window thread.
class TemplateWindowListener {
 public:
  virtual ~TemplateWindowListener() = default;
  // The close box, the system menu or Alt+F4; the window stays.
  virtual void Closing() {}
  // Files dropped on the window, once the drop is over.
  virtual void FilesDropped(std::vector<std::wstring> /*names*/) {}
  // WM_COMMAND that no message hook took: the id, the notification code and
  // the control (null for a menu or a key of the dialog manager).
  virtual void Command(int /*id*/, int /*code*/, HWND /*control*/) {}
};

// A top-level window made from a dialog template of the program's
// resources (sizes and positions in dialog units of the template font),
// created hidden even where the template says visible, so that it appears
// only once it is set up. Controls hear of their notifications through
// message hooks, which see the window's messages first.
//
// Deleting the object takes the window off the screen at once and frees
// the native window once the current message is done, so that a control
// whose notification deleted it never returns into a destroyed window.
class TemplateWindow {
 public:
  // true: taken, with the message's result in result.
  using MessageHook =
      std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;

  TemplateWindow() = default;
  ~TemplateWindow();
  TemplateWindow(const TemplateWindow&) = delete;
  TemplateWindow& operator=(const TemplateWindow&) = delete;

  // False when the template is missing or the window cannot be made.
  bool Create(const wchar_t* templateName, HWND parent, TemplateWindowListener& listener);

  HWND Handle() const { return handle_; }
  // The template's control with that id; null when there is none.
  HWND Control(int controlId) const;

  int AddMessageHook(MessageHook hook);
  void RemoveMessageHook(int id);

  // Centres the window over parent (null: the work area of its monitor) and
  // shows it.
  void CenterAndShow(HWND parent);

  // Runs the window as a modal dialog: its parent takes no input until End
  // or the deletion of this object. Returns End's result (-1 when deleted).
  // Keys go through the dialog manager, so Escape arrives as IDCANCEL.
  int RunModal();
  void End(int result);

 private:
  struct ModalState {
    bool ended = false;
    int result = -1;
  };

  static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  struct Hook {
    int id;
    MessageHook hook;
  };

  HWND handle_ = nullptr;
  TemplateWindowListener* listener_ = nullptr;
  std::vector<Hook> hooks_;
  int nextHookId_ = 1;
  std::shared_ptr<ModalState> modal_;
  // Shared with a running dialog procedure, so it can tell that a listener
  // or hook deleted this object.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Whether msg belongs to one of the program's template windows; if so its
// keys (SetAccelerators) or the dialog manager have handled it (Tab, arrow
// keys, Enter, Escape) and the message loop must not dispatch it again.
bool RouteToDialogManager(MSG& msg);

// The keys of a template window: their WM_COMMAND goes to window while it
// takes input (never past a modal box over it); null takes them away. The
// caller keeps the table.
void SetAccelerators(HWND window, HACCEL accelerators);

// The program's module, the one its resources live in.
HINSTANCE ProgramInstance();

// Destroys window once the message being handled now is done (at once when
// no message loop of the program is running).
void DestroyWindowLater(HWND window);
// The message loop's part of DestroyWindowLater: destroys what is waiting.
void DestroyWaitingWindows();

}  // namespace dravik::win32
