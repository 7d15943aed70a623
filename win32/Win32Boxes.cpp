// SPDX-License-Identifier: BSD-2-Clause
#include "Win32Boxes.h"

#include "Text.h"
#include "Win32Controls.h"

namespace dravik::win32 {
namespace {

// The texts a message box's buttons get before it shows: the system's box
// has no Save or Reload of its own. The hook renames them when the box is
// activated, then takes itself out.
struct ButtonNames {
  int first;
  const wchar_t* firstText;
  int second;
  const wchar_t* secondText;
  HHOOK hook;
};
// Points at the by-value parameter of the running MessageBoxWithNames, and is null once the names
// are set. A hook procedure takes no argument of its own, so it finds its texts here; per thread,
// because the hook is installed for the calling thread alone.
thread_local ButtonNames* renaming = nullptr;

LRESULT CALLBACK RenameButtonsHook(int code, WPARAM wParam, LPARAM lParam) {
  ButtonNames* names = renaming;
  if (code == HCBT_ACTIVATE && names != nullptr) {
    const auto box = reinterpret_cast<HWND>(wParam);
    SetDlgItemTextW(box, names->first, names->firstText);
    SetDlgItemTextW(box, names->second, names->secondText);
    // Cleared first, which tells MessageBoxWithNames that the hook is already gone and must not be
    // removed again.
    renaming = nullptr;
    UnhookWindowsHookEx(names->hook);
    return 0;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

int MessageBoxWithNames(HWND owner, const std::wstring& caption, const std::wstring& text,
                        UINT type, ButtonNames names) {
  names.hook = SetWindowsHookExW(WH_CBT, &RenameButtonsHook, nullptr, GetCurrentThreadId());
  renaming = names.hook != nullptr ? &names : nullptr;
  const int answer = MessageBoxW(owner, text.c_str(), caption.c_str(), type);
  // Still set when no window was activated, as when the box could not be made: the hook must go
  // before names leaves the stack.
  if (renaming == &names) {
    renaming = nullptr;
    UnhookWindowsHookEx(names.hook);
  }
  return answer;
}

struct TextBoxState {
  const std::wstring* caption;
  const std::wstring* text;
  HFONT font = nullptr;
};

void PlaceTextBoxControls(HWND dialog) {
  RECT client{};
  GetClientRect(dialog, &client);
  // Dialog units: a gap of 5 and a button of 50 by 14, which MapDialogRect turns into pixels for
  // the dialog's font.
  RECT margins{5, 5, 50, 14};
  MapDialogRect(dialog, &margins);
  const int gap = margins.left;
  const int buttonWidth = margins.right;
  const int buttonHeight = margins.bottom;
  HWND ok = GetDlgItem(dialog, IDOK);
  HWND text = GetDlgItem(dialog, textBoxTextId);
  MoveWindow(ok, client.right - gap - buttonWidth, client.bottom - gap - buttonHeight, buttonWidth,
             buttonHeight, TRUE);
  MoveWindow(text, gap, gap, client.right - 2 * gap, client.bottom - 3 * gap - buttonHeight, TRUE);
}

void StartTextBox(HWND dialog, TextBoxState& state) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
  SetWindowTextW(dialog, state.caption->c_str());
  HWND text = GetDlgItem(dialog, textBoxTextId);
  // Monospace at the screen's scale, so the columns of the diff line up.
  const int height = -MulDiv(9, static_cast<int>(WindowDpi(dialog)), 72);
  // Kept in the state because the control does not own its font; RunTextBox deletes it after the
  // dialog is gone.
  state.font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                           FIXED_PITCH | FF_MODERN, L"Courier New");
  SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
  // No limit of 32 K characters on a long diff.
  SendMessageW(text, EM_SETLIMITTEXT, 0, 0);
  SetWindowTextW(text, state.text->c_str());
  PlaceTextBoxControls(dialog);
  SetFocus(GetDlgItem(dialog, IDOK));
}

INT_PTR CALLBACK TextBoxProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      StartTextBox(dialog, *reinterpret_cast<TextBoxState*>(lParam));
      // FALSE keeps the focus StartTextBox set; TRUE would let the dialog manager choose the
      // control.
      return FALSE;
    case WM_SIZE:
      PlaceTextBoxControls(dialog);
      return TRUE;
    case WM_COMMAND:
      // Escape and the close box arrive as IDCANCEL through the dialog manager.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
        EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

int AskSaveBox(HWND owner, const std::wstring& caption, const std::wstring& text) {
  return MessageBoxWithNames(owner, caption, text, MB_YESNOCANCEL | MB_ICONQUESTION,
                             {IDYES, L"&Save", IDNO, L"Do&n't Save", nullptr});
}

int ReloadBox(HWND owner, const std::wstring& caption, const std::wstring& text) {
  // The button that reads OK is IDCANCEL, so a box dismissed by Escape answers the same as OK, and
  // IDOK means Reload.
  return MessageBoxWithNames(owner, caption, text, MB_OKCANCEL | MB_ICONSTOP | MB_DEFBUTTON2,
                             {IDOK, L"&Reload", IDCANCEL, L"OK", nullptr});
}

// A CR before an LF is dropped and put back with the LF, so both line endings come out alike: a,
// CR LF, b, LF, c becomes a, CR LF, b, CR LF, c. A CR with no LF after it passes through.
std::wstring TextBoxText(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size() + bytes.size() / 16);
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    // Through unsigned char, or a byte such as 0xE9 would be sign-extended where char is signed
    // and not become U+00E9.
    const auto byte = static_cast<unsigned char>(bytes[index]);
    if (byte == '\r' && index + 1 < bytes.size() && bytes[index + 1] == '\n')
      continue;
    if (byte == '\n')
      text.push_back(L'\r');
    text.push_back(static_cast<wchar_t>(byte));
  }
  return text;
}

void RunTextBox(HWND owner, const std::wstring& caption, const std::wstring& text) {
  TextBoxState state{&caption, &text};
  DialogBoxParamW(ProgramInstance(), L"ID_TextBox", owner, &TextBoxProcedure,
                  reinterpret_cast<LPARAM>(&state));
  if (state.font != nullptr)
    DeleteObject(state.font);
}

}  // namespace dravik::win32
