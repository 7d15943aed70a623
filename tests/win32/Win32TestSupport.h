// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "WindowsHeaders.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace dravik::win32::harness {

// Dispatches the thread's messages, as the program's loop does, until done
// answers true or timeout passes; done's last answer.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Dispatches messages for a while.
void Pump(std::chrono::milliseconds duration = std::chrono::milliseconds(50));

// Runs action once, on a timer of this thread, as soon as find returns a
// window: also while a modal loop (a dialog, a message box) runs. Until the
// object goes.
class WhenWindowAppears {
 public:
  WhenWindowAppears(std::function<HWND()> find, std::function<void(HWND)> action);
  ~WhenWindowAppears();
  WhenWindowAppears(const WhenWindowAppears&) = delete;
  WhenWindowAppears& operator=(const WhenWindowAppears&) = delete;
  bool Done() const { return done_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);

  std::function<HWND()> find_;
  std::function<void(HWND)> action_;
  UINT_PTR timer_ = 0;
  bool done_ = false;
};

// A visible top-level window of this thread owned by owner with that
// caption; null when there is none.
HWND FindOwnedWindow(HWND owner, std::wstring_view caption);

std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);

// The dialog base units of a font, measured as Windows defines them: the
// average width of the 52 letters and the character height.
SIZE DialogBaseUnits(HFONT font);
// A rectangle in dialog units of that font, in pixels.
RECT DialogUnitsToPixels(HFONT font, int left, int top, int width, int height);
// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child);

// A WM_DROPFILES handle holding names, for the window to take and free.
HDROP MakeDrop(const std::vector<std::filesystem::path>& names);

// A dialog template of the program's resources (DLGTEMPLATEEX) as the
// resource compiler wrote it: sizes in dialog units.
struct DialogItem {
  DWORD id = 0;
  std::wstring className;  // the predefined classes by name: Button, ListBox, Static
  std::wstring text;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  friend bool operator==(const DialogItem&, const DialogItem&) = default;
};
struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  short cx = 0, cy = 0;
  std::wstring caption;
  WORD pointSize = 0;
  std::wstring face;
  std::vector<DialogItem> items;
  friend bool operator==(const DialogTemplate&, const DialogTemplate&) = default;
};
// Empty (no items, no caption) when there is no such template.
DialogTemplate ReadDialogTemplate(const wchar_t* name);
void PrintTo(const DialogItem& item, std::ostream* out);
void PrintTo(const DialogTemplate& dialog, std::ostream* out);

// The path of this system for a path handed over by the build machine (a
// Linux path under Wine, where / is drive Z:).
std::filesystem::path HostPath(std::wstring_view path);

// A key of this test program's own under HKEY_CURRENT_USER for the
// window's settings, emptied by ForgetSettings: no test reads what another
// (or the program itself) left in Software\Dravik.
std::wstring TestSettingsKey();
void ForgetSettings(const std::wstring& key);

}  // namespace dravik::win32::harness
