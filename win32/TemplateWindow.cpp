// SPDX-License-Identifier: BSD-2-Clause
#include "TemplateWindow.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace dravik::win32 {
namespace {

// Marks the program's template windows, for the message loop.
constexpr wchar_t templateWindowProperty[] = L"Dravik.TemplateWindow";
constexpr UINT destroyWaitingMessage = WM_APP + 1;

// The dialog procedure answers most messages through DWLP_MSGRESULT; these
// answer with the procedure's own result.
bool AnswersDirectly(UINT message) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
      return true;
    default:
      return false;
  }
}

std::vector<std::wstring> DroppedNames(HDROP drop) {
  std::vector<std::wstring> names;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT index = 0; index < count; ++index) {
    const UINT length = DragQueryFileW(drop, index, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    const UINT copied = DragQueryFileW(drop, index, name.data(), length + 1);
    name.resize(copied);
    names.push_back(std::move(name));
  }
  return names;
}

// A copy of the template, in DWORDs as CreateDialogIndirectParam wants it
// aligned, with the visible style taken off. Empty when there is none.
std::vector<DWORD> HiddenTemplate(const wchar_t* templateName) {
  HRSRC found = FindResourceW(ProgramInstance(), templateName, MAKEINTRESOURCEW(5));
  if (found == nullptr)
    return {};
  HGLOBAL loaded = LoadResource(ProgramInstance(), found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(ProgramInstance(), found);
  if (bytes == nullptr || size < 18)
    return {};
  // Rounded up without overflow: size + 3 would wrap for a size near 4 GB.
  std::vector<DWORD> copy(size / sizeof(DWORD) + (size % sizeof(DWORD) != 0 ? 1 : 0), 0);
  std::memcpy(copy.data(), bytes, size);
  // DLGTEMPLATEEX begins with version 1 and signature FFFF; its style is
  // the fourth DWORD. A DLGTEMPLATE begins with its style.
  WORD header[2];
  std::memcpy(header, bytes, sizeof(header));
  DWORD& style = (header[0] == 1 && header[1] == 0xFFFF) ? copy[3] : copy[0];
  style &= ~static_cast<DWORD>(WS_VISIBLE);
  return copy;
}

// A message-only window whose messages destroy the windows waiting for it.
std::vector<HWND>& WaitingWindows() {
  static std::vector<HWND> waiting;
  return waiting;
}

// A named function, not a lambda: a window procedure is stdcall on 32-bit
// Windows.
LRESULT CALLBACK GraveyardProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == destroyWaitingMessage) {
    DestroyWaitingWindows();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND Graveyard() {
  static HWND graveyard = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &GraveyardProcedure;
    windowClass.hInstance = ProgramInstance();
    windowClass.lpszClassName = L"Dravik.Graveyard";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           ProgramInstance(), nullptr);
  }();
  return graveyard;
}

}  // namespace

HINSTANCE ProgramInstance() {
  return GetModuleHandleW(nullptr);
}

void DestroyWindowLater(HWND window) {
  if (window == nullptr)
    return;
  WaitingWindows().push_back(window);
  if (HWND graveyard = Graveyard();
      graveyard == nullptr || !PostMessageW(graveyard, destroyWaitingMessage, 0, 0)) {
    DestroyWaitingWindows();
  }
}

void DestroyWaitingWindows() {
  std::vector<HWND> waiting;
  waiting.swap(WaitingWindows());
  for (HWND window : waiting) {
    if (IsWindow(window))
      DestroyWindow(window);
  }
}

namespace {

std::map<HWND, HACCEL>& AcceleratorTables() {
  static std::map<HWND, HACCEL> tables;
  return tables;
}

}  // namespace

void SetAccelerators(HWND window, HACCEL accelerators) {
  if (accelerators == nullptr)
    AcceleratorTables().erase(window);
  else
    AcceleratorTables()[window] = accelerators;
}

bool RouteToDialogManager(MSG& msg) {
  if (msg.hwnd == nullptr)
    return false;
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  if (root == nullptr || GetPropW(root, templateWindowProperty) == nullptr)
    return false;
  // A key of the window's table before the dialog manager sees it; a
  // disabled menu item's key sends nothing.
  const auto table = AcceleratorTables().find(root);
  if (table != AcceleratorTables().end() && IsWindowEnabled(root) != FALSE &&
      TranslateAcceleratorW(root, table->second, &msg) != 0)
    return true;
  return IsDialogMessageW(root, &msg) != FALSE;
}

// --- TemplateWindow ----------------------------------------------------------------

TemplateWindow::~TemplateWindow() {
  *alive_ = false;
  if (modal_ && !modal_->ended) {
    modal_->ended = true;
    modal_->result = -1;
    // Before the dialog goes, or the system would activate another program.
    if (HWND owner = handle_ != nullptr ? GetWindow(handle_, GW_OWNER) : nullptr)
      EnableWindow(owner, TRUE);
    if (handle_ != nullptr)
      PostMessageW(handle_, WM_NULL, 0, 0);
  }
  if (handle_ == nullptr)
    return;
  // No message of the window reaches this object from now on.
  SetWindowLongPtrW(handle_, DWLP_USER, 0);
  ShowWindow(handle_, SW_HIDE);
  DestroyWindowLater(handle_);
  handle_ = nullptr;
}

bool TemplateWindow::Create(const wchar_t* templateName, HWND parent,
                            TemplateWindowListener& listener) {
  if (handle_ != nullptr)
    return false;
  const std::vector<DWORD> hidden = HiddenTemplate(templateName);
  if (hidden.empty())
    return false;
  listener_ = &listener;
  HWND window = CreateDialogIndirectParamW(
      ProgramInstance(), reinterpret_cast<const DLGTEMPLATE*>(hidden.data()), parent,
      &TemplateWindow::DialogProcedure, reinterpret_cast<LPARAM>(this));
  if (window == nullptr) {
    handle_ = nullptr;
    return false;
  }
  return true;
}

HWND TemplateWindow::Control(int controlId) const {
  return handle_ != nullptr ? GetDlgItem(handle_, controlId) : nullptr;
}

int TemplateWindow::AddMessageHook(MessageHook hook) {
  hooks_.push_back({nextHookId_, std::move(hook)});
  return nextHookId_++;
}

void TemplateWindow::RemoveMessageHook(int id) {
  std::erase_if(hooks_, [id](const Hook& hook) { return hook.id == id; });
}

void TemplateWindow::CenterAndShow(HWND parent) {
  if (handle_ == nullptr)
    return;
  RECT frame{};
  GetWindowRect(handle_, &frame);
  RECT area{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(parent != nullptr ? parent : handle_, MONITOR_DEFAULTTOPRIMARY),
                  &monitor);
  if (parent == nullptr || !GetWindowRect(parent, &area))
    area = monitor.rcWork;
  const LONG width = frame.right - frame.left;
  const LONG height = frame.bottom - frame.top;
  LONG left = area.left + (area.right - area.left - width) / 2;
  LONG top = area.top + (area.bottom - area.top - height) / 2;
  // Whole on the monitor, its caption reachable.
  left = std::max(monitor.rcWork.left, std::min(left, monitor.rcWork.right - width));
  top = std::max(monitor.rcWork.top, std::min(top, monitor.rcWork.bottom - height));
  SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(handle_, SW_SHOW);
}

int TemplateWindow::RunModal() {
  if (handle_ == nullptr || modal_)
    return -1;
  const std::shared_ptr<ModalState> state = std::make_shared<ModalState>();
  const std::shared_ptr<bool> alive = alive_;
  modal_ = state;
  HWND owner = GetWindow(handle_, GW_OWNER);
  if (owner != nullptr)
    EnableWindow(owner, FALSE);
  MSG msg{};
  while (!state->ended) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1)
      break;
    if (got == 0) {
      // The application is quitting: pass that on to the outer loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!RouteToDialogManager(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (owner != nullptr)
    EnableWindow(owner, TRUE);
  if (*alive) {
    modal_.reset();
    if (handle_ != nullptr)
      ShowWindow(handle_, SW_HIDE);
  }
  return state->result;
}

void TemplateWindow::End(int result) {
  if (!modal_ || modal_->ended)
    return;
  modal_->ended = true;
  modal_->result = result;
  // Wakes the modal loop, which may be waiting for a message.
  PostMessageW(handle_, WM_NULL, 0, 0);
}

bool TemplateWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // By id: a hook may remove itself or others, or delete this object.
  std::vector<int> ids;
  ids.reserve(hooks_.size());
  for (const Hook& hook : hooks_)
    ids.push_back(hook.id);
  const std::shared_ptr<bool> alive = alive_;
  for (int id : ids) {
    const auto found = std::find_if(hooks_.begin(), hooks_.end(),
                                    [id](const Hook& hook) { return hook.id == id; });
    if (found == hooks_.end())
      continue;
    const MessageHook hook = found->hook;
    if (hook(message, wParam, lParam, result))
      return true;
    if (!*alive)
      return true;
  }

  switch (message) {
    case WM_CLOSE:
      // Whether the window goes is for the listener to decide.
      listener_->Closing();
      result = 0;
      return true;
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wParam);
      std::vector<std::wstring> names = DroppedNames(drop);
      DragFinish(drop);
      listener_->FilesDropped(std::move(names));
      result = 0;
      return true;
    }
    case WM_COMMAND:
      listener_->Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      result = 0;
      return true;
    default:
      return false;
  }
}

INT_PTR CALLBACK TemplateWindow::DialogProcedure(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<TemplateWindow*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    SetPropW(window, templateWindowProperty, reinterpret_cast<HANDLE>(1));
    self->handle_ = window;
    // The dialog manager gives the focus to the first control.
    return TRUE;
  }
  if (message == WM_NCDESTROY) {
    RemovePropW(window, templateWindowProperty);
    if (auto* self = reinterpret_cast<TemplateWindow*>(GetWindowLongPtrW(window, DWLP_USER))) {
      SetWindowLongPtrW(window, DWLP_USER, 0);
      self->handle_ = nullptr;
    }
    return FALSE;
  }
  auto* self = reinterpret_cast<TemplateWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (self == nullptr)
    return FALSE;
  LRESULT result = 0;
  if (!self->HandleMessage(message, wParam, lParam, result))
    return FALSE;
  if (AnswersDirectly(message))
    return static_cast<INT_PTR>(result);
  SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace dravik::win32
