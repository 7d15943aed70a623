// SPDX-License-Identifier: BSD-2-Clause
// Shows the Win32 main window with a file loaded, for screenshots:
// show-window.exe FILE.wxf plain|menu|about|drag [seconds]. "menu" opens
// the File menu on "Open", so its hint shows in the status bar; "about"
// shows the about box over the window; "drag" holds the second entry
// dragged below the fourth, its insertion mark showing. The window stays up
// for the given seconds (default 10), then closes as Exit does.

#include "Application.h"
#include "Form1.h"
#include "TemplateWindow.h"
#include "Win32Faces.h"
#include "Win32TestSupport.h"
#include "Win32Toolkit.h"

#include <cstdlib>
#include <cwchar>
#include <string>

using namespace dravik;
using namespace dravik::win32;

namespace {

std::wstring mode = L"plain";
std::wstring file;

HWND MainHandle() {
  if (mainForm == nullptr)
    return nullptr;
  auto* face = dynamic_cast<Win32MainWindow*>(mainForm->MainFace());
  return face != nullptr ? face->Handle() : nullptr;
}

POINT OnEntry(HWND list, int index, bool lowerHalf) {
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  POINT point{(item.left + item.right) / 2, lowerHalf ? item.bottom - 2 : item.top + 2};
  ClientToScreen(list, &point);
  return point;
}

void Mouse(HWND list, UINT message, POINT screen) {
  SetCursorPos(screen.x, screen.y);
  POINT client = screen;
  ScreenToClient(list, &client);
  SendMessageW(list, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON,
               MAKELPARAM(client.x, client.y));
}

void CALLBACK Stage(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  HWND window = MainHandle();
  if (window == nullptr)
    return;
  HWND list = GetDlgItem(window, 105);
  SendMessageW(window, WM_DROPFILES,
               reinterpret_cast<WPARAM>(harness::MakeDrop({std::filesystem::path(file)})), 0);
  SendMessageW(list, LB_SETCURSEL, 2, 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(105, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  if (mode == L"menu") {
    // As Alt+F opens it: the first item highlighted, its hint shown.
    PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, L'f');
  } else if (mode == L"about") {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(1006, 0), 0);
  } else if (mode == L"drag") {
    Mouse(list, WM_LBUTTONDOWN, OnEntry(list, 1, false));
    Mouse(list, WM_MOUSEMOVE, OnEntry(list, 2, true));
    Mouse(list, WM_MOUSEMOVE, OnEntry(list, 3, true));
  }
}

void CALLBACK Finish(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  HWND window = MainHandle();
  if (window == nullptr)
    return;
  if (HWND about = harness::FindOwnedWindow(window, L"About Dravik"))
    SendMessageW(GetDlgItem(about, 105), BM_CLICK, 0, 0);
  HWND list = GetDlgItem(window, 105);
  SendMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
  SendMessageW(list, WM_LBUTTONUP, 0, 0);
  EndMenu();
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(1005, 0), 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2)
    return 2;
  file = argv[1];
  if (argc > 2)
    mode = argv[2];
  const int seconds = argc > 3 ? std::wcstol(argv[3], nullptr, 10) : 10;
  Win32Toolkit toolkit;
  ApplicationClass application(toolkit);
  SetTimer(nullptr, 0, 500, &Stage);
  SetTimer(nullptr, 0, static_cast<UINT>(seconds > 0 ? seconds : 10) * 1000, &Finish);
  return application.Run(0, nullptr);
}
