// SPDX-License-Identifier: BSD-2-Clause
#include "Win32TestSupport.h"

#include "TemplateWindow.h"

#include <shlobj.h>

#include <cstring>
#include <map>

namespace dravik::win32::harness {
namespace {

// Drives and measures real windows for tests: pumps the thread's messages until a condition holds,
// acts on windows that appear inside modal loops, converts dialog units to pixels and parses
// dialog resources into comparable structs. A thread timer's callback gets just a timer id, so
// this map leads from the id back to its WhenWindowAppears; constructor, Tick and destructor keep
// the two in step. The map has no lock, so such objects belong to one thread. TemplateReader moves
// its offset with each read, which makes the order of reads in ReadDialogTemplate the format
// itself.
std::map<UINT_PTR, WhenWindowAppears*>& Timers() {
  static std::map<UINT_PTR, WhenWindowAppears*> timers;
  return timers;
}

}  // namespace

// The queue is emptied before done is asked, so done sees the effect of what was waiting. It is
// asked at least once, even with a timeout of zero.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A quit message left by a closed window is dropped, so the tests that follow can go on
      // pumping.
      if (msg.message == WM_QUIT)
        continue;
      // What the dialog manager takes must not be dispatched a second time.
      if (!RouteToDialogManager(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    if (done())
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return done();
    // Wakes on input or after 10 ms, so a condition that changes without a message here, such as
    // another process's window, is still polled.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void Pump(std::chrono::milliseconds duration) {
  PumpUntil([] { return false; }, duration);
}

WhenWindowAppears::WhenWindowAppears(std::function<HWND()> find, std::function<void(HWND)> action)
    : find_(std::move(find)), action_(std::move(action)) {
  // With no window, SetTimer ignores the id passed in and returns a new one.
  timer_ = SetTimer(nullptr, 0, 30, &WhenWindowAppears::Tick);
  Timers()[timer_] = this;
}

WhenWindowAppears::~WhenWindowAppears() {
  if (timer_ != 0) {
    KillTimer(nullptr, timer_);
    Timers().erase(timer_);
  }
}

void CALLBACK WhenWindowAppears::Tick(HWND, UINT, UINT_PTR id, DWORD) {
  // KillTimer leaves a WM_TIMER that is already queued, so an id may arrive after its entry is
  // gone.
  const auto found = Timers().find(id);
  if (found == Timers().end())
    return;
  WhenWindowAppears* self = found->second;
  HWND window = self->find_();
  if (window == nullptr)
    return;
  // All of this comes before the action, which may pump messages itself: a live timer would run it
  // again from inside.
  KillTimer(nullptr, id);
  Timers().erase(found);
  self->timer_ = 0;
  self->done_ = true;
  self->action_(window);
}

namespace {

struct OwnedSearch {
  HWND owner;
  std::wstring_view caption;
  HWND found = nullptr;
};

// Named, not a lambda: callbacks are stdcall on 32-bit Windows.
BOOL CALLBACK FindOwned(HWND window, LPARAM value) {
  auto& search = *reinterpret_cast<OwnedSearch*>(value);
  if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == search.owner &&
      WindowText(window) == search.caption) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindOwnedWindow(HWND owner, std::wstring_view caption) {
  OwnedSearch search{owner, caption};
  EnumThreadWindows(GetCurrentThreadId(), &FindOwned, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring WindowText(HWND window) {
  // One more for the terminator, which the count from GetWindowTextW leaves out; the resize then
  // drops it.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

SIZE DialogBaseUnits(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE alphabet{};
  const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32W(dc, letters, 52, &alphabet);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Halves the width of a letter pair, rounding up: 338 pixels give 338 / 26 = 13, and (13 + 1) /
  // 2 = 7.
  return SIZE{(alphabet.cx / 26 + 1) / 2, metrics.tmHeight};
}

// MulDiv rounds to nearest. With base units of 6 by 13, a size of 181 by 163 becomes 272 by 265
// (from 271.5 and 264.875).
RECT DialogUnitsToPixels(HFONT font, int left, int top, int width, int height) {
  const SIZE base = DialogBaseUnits(font);
  const int x = MulDiv(left, base.cx, 4);
  const int y = MulDiv(top, base.cy, 8);
  return RECT{x, y, x + MulDiv(width, base.cx, 4), y + MulDiv(height, base.cy, 8)};
}

RECT ChildRect(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The names follow the header, each with its terminator, and one more null ends the list: "a" and
// "b" take five characters, ten bytes.
HDROP MakeDrop(const std::vector<std::filesystem::path>& names) {
  std::wstring list;
  for (const std::filesystem::path& name : names) {
    list += name.wstring();
    list.push_back(L'\0');
  }
  list.push_back(L'\0');
  const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
              list.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

namespace {

// Reads the parts of a template in order, each WORD-aligned field at its
// place; items start on DWORD boundaries.
class TemplateReader {
 public:
  TemplateReader(const BYTE* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  // Past the end it gives zero but still moves on, so a cut-off template yields zeros and String
  // stops. The copy avoids unaligned access.
  template <class Value>
  Value Read() {
    Value value{};
    if (offset_ + sizeof(Value) <= size_)
      std::memcpy(&value, bytes_ + offset_, sizeof(Value));
    offset_ += sizeof(Value);
    return value;
  }
  std::wstring String() {
    std::wstring text;
    for (WORD unit = Read<WORD>(); unit != 0 && offset_ <= size_; unit = Read<WORD>())
      text.push_back(static_cast<wchar_t>(unit));
    return text;
  }
  // A string or, after FFFF, an ordinal (the predefined control classes).
  std::wstring StringOrOrdinal() {
    const WORD first = Read<WORD>();
    if (first == 0)
      return {};
    if (first == 0xFFFF) {
      switch (Read<WORD>()) {
        case 0x80:
          return L"Button";
        case 0x81:
          return L"Edit";
        case 0x82:
          return L"Static";
        case 0x83:
          return L"ListBox";
        case 0x84:
          return L"ScrollBar";
        case 0x85:
          return L"ComboBox";
        default:
          return L"#ordinal";
      }
    }
    // The unit was the first character of a string, so step back and let String read it again.
    offset_ -= sizeof(WORD);
    return String();
  }
  void AlignToDword() { offset_ = (offset_ + 3) & ~static_cast<std::size_t>(3); }
  void Skip(std::size_t count) { offset_ += count; }

 private:
  const BYTE* bytes_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

}  // namespace

DialogTemplate ReadDialogTemplate(const wchar_t* name) {
  DialogTemplate dialog;
  HRSRC found = FindResourceW(GetModuleHandleW(nullptr), name, MAKEINTRESOURCEW(5));
  HGLOBAL loaded = found != nullptr ? LoadResource(GetModuleHandleW(nullptr), found) : nullptr;
  const auto* bytes = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  if (bytes == nullptr)
    return dialog;
  TemplateReader reader(bytes, SizeofResource(GetModuleHandleW(nullptr), found));
  // Version 1 and FFFF mark the extended format; the plain one has other fields, so it gives the
  // empty result.
  if (reader.Read<WORD>() != 1 || reader.Read<WORD>() != 0xFFFF)
    return dialog;
  reader.Read<DWORD>();  // help id
  dialog.exStyle = reader.Read<DWORD>();
  dialog.style = reader.Read<DWORD>();
  const WORD count = reader.Read<WORD>();
  reader.Read<short>();
  reader.Read<short>();
  dialog.cx = reader.Read<short>();
  dialog.cy = reader.Read<short>();
  reader.StringOrOrdinal();  // menu
  reader.StringOrOrdinal();  // class
  dialog.caption = reader.String();
  // These fields exist just when the style says so; reading them regardless would shift the items
  // behind them.
  if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
    dialog.pointSize = reader.Read<WORD>();
    reader.Read<WORD>();  // weight
    reader.Read<BYTE>();  // italic
    reader.Read<BYTE>();  // character set
    dialog.face = reader.String();
  }
  for (WORD index = 0; index < count; ++index) {
    reader.AlignToDword();
    DialogItem item;
    reader.Read<DWORD>();  // help id
    item.exStyle = reader.Read<DWORD>();
    item.style = reader.Read<DWORD>();
    item.x = reader.Read<short>();
    item.y = reader.Read<short>();
    item.cx = reader.Read<short>();
    item.cy = reader.Read<short>();
    item.id = reader.Read<DWORD>();
    // A class named by text (windres writes the predefined ones so, in
    // capitals) or by ordinal reads the same.
    item.className = reader.StringOrOrdinal();
    for (const wchar_t* predefined :
         {L"Button", L"Edit", L"Static", L"ListBox", L"ScrollBar", L"ComboBox"}) {
      if (_wcsicmp(item.className.c_str(), predefined) == 0)
        item.className = predefined;
    }
    item.text = reader.StringOrOrdinal();
    // The count of creation data bytes is read first, then those bytes are passed over to reach
    // the next item.
    reader.Skip(reader.Read<WORD>());
    dialog.items.push_back(std::move(item));
  }
  return dialog;
}

namespace {

// Used for failure messages alone: é prints as a question mark, while comparisons use the wide
// text.
std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t character : text)
    narrow.push_back(character < 0x80 ? static_cast<char>(character) : '?');
  return narrow;
}

}  // namespace

void PrintTo(const DialogItem& item, std::ostream* out) {
  *out << "{" << item.id << " " << Narrow(item.className) << " \"" << Narrow(item.text)
       << "\" style " << std::hex << item.style << " ex " << item.exStyle << std::dec << " at "
       << item.x << "," << item.y << " " << item.cx << "x" << item.cy << "}";
}

void PrintTo(const DialogTemplate& dialog, std::ostream* out) {
  *out << "\"" << Narrow(dialog.caption) << "\" style " << std::hex << dialog.style << " ex "
       << dialog.exStyle << std::dec << " " << dialog.cx << "x" << dialog.cy << " font "
       << dialog.pointSize << " " << Narrow(dialog.face) << "\n";
  for (const DialogItem& item : dialog.items) {
    *out << "  ";
    PrintTo(item, out);
    *out << "\n";
  }
}

// "/tmp/a" becomes "Z:\tmp\a"; a path that does not start with a slash passes unchanged.
std::filesystem::path HostPath(std::wstring_view path) {
  std::wstring wide(path);
  if (!wide.empty() && wide.front() == L'/') {
    for (wchar_t& character : wide) {
      if (character == L'/')
        character = L'\\';
    }
    wide = L"Z:" + wide;
  }
  return std::filesystem::path(wide);
}

// The process id keeps programs running at the same time apart, but tests within one process share
// the key and have to empty it.
std::wstring TestSettingsKey() {
  return L"Software\\Dravik tests\\" + std::to_wstring(GetCurrentProcessId());
}

void ForgetSettings(const std::wstring& key) {
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

}  // namespace dravik::win32::harness
