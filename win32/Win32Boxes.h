// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "WindowsHeaders.h"

#include <string>
#include <string_view>

namespace dravik::win32 {

// The unsaved-order question: the system's message box with a question
// icon and the buttons Save (IDYES), Don't Save (IDNO) and Cancel
// (IDCANCEL, also Escape and the close box).
int AskSaveBox(HWND owner, const std::wstring& caption, const std::wstring& text);
// The error box with Reload (IDOK) before OK (IDCANCEL, the default, also
// Escape and the close box).
int ReloadBox(HWND owner, const std::wstring& caption, const std::wstring& text);

// The text a text box shows: one character per byte (Latin-1), each line
// ending CR LF as an edit control wants.
std::wstring TextBoxText(std::string_view bytes);
// The modal box of text to read from template ID_TextBox: read-only,
// monospace, scrolled, OK; returns when it is closed.
void RunTextBox(HWND owner, const std::wstring& caption, const std::wstring& text);

// The control ids of ID_TextBox.
enum TextBoxControlId { textBoxTextId = 101 };

}  // namespace dravik::win32
