// SPDX-License-Identifier: BSD-2-Clause
#include "Win32Faces.h"

#include "Keys.h"
#include "ResourceIds.h"
#include "Text.h"
#include "Window.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dravik::win32 {
namespace {

// The template's places in dialog units: the client area, lb_1 and the
// arrow buttons.
constexpr RECT templateClientUnits{0, 0, 181, 163};
// The four numbers are edges, not a width and a height: the list runs from 25 to 105, so it is 80
// units high, and the buttons start 5 units below it, at 110.
constexpr RECT templateListUnits{0, 25, 180, 105};
constexpr RECT templateUpUnits{15, 110, 39, 132};
constexpr RECT templateDownUnits{50, 110, 74, 132};

// Build looks these ids up in the dialog template; an id the template lacks gives no control, and
// that part is then left out.
enum AboutControlId {
  pictureId = 101,
  productNameId = 102,
  versionId = 103,
  okId = 105,
  makerLineId = 106
};

// The code of WM_COMMAND from an accelerator.
constexpr int acceleratorCode = 1;
// Posted once the window has taken the scale of another screen: the arrow
// buttons, scaled with it, take icons of their new size.
constexpr UINT rescaledMessage = WM_APP + 4;

// Alt is the fallback: its case leaves the switch for the last return, so a value outside the
// enumerators gives FALT too.
BYTE ModifiersOf(KeyModifier modifier) {
  switch (modifier) {
    case KeyModifier::control:
      return FCONTROL;
    case KeyModifier::controlShift:
      return FCONTROL | FSHIFT;
    case KeyModifier::alt:
      break;
  }
  return FALT;
}

// FVIRTKEY makes key.key a virtual-key code instead of a character, which FCONTROL, FSHIFT and
// FALT depend on. The codes of the letter keys equal their capital letters, so Ctrl+Z becomes 'Z'
// with FVIRTKEY | FCONTROL. A KeyName without a case here would leave the key 0.
ACCEL AcceleratorOf(const KeyBinding& binding) {
  ACCEL key{};
  key.fVirt = static_cast<BYTE>(FVIRTKEY | ModifiersOf(binding.modifier));
  switch (binding.key) {
    case KeyName::letterO:
      key.key = 'O';
      break;
    case KeyName::letterS:
      key.key = 'S';
      break;
    case KeyName::letterZ:
      key.key = 'Z';
      break;
    case KeyName::letterY:
      key.key = 'Y';
      break;
    case KeyName::letterD:
      key.key = 'D';
      break;
    case KeyName::up:
      key.key = VK_UP;
      break;
    case KeyName::down:
      key.key = VK_DOWN;
      break;
  }
  key.cmd = static_cast<WORD>(binding.id);
  return key;
}

// Child, visible; as tool bar styles flat, tooltips, no divider, top, and
// the bit 10 hex.
constexpr DWORD toolBarStyle = 0x50000951;
// Child, visible; as status bar styles size grip, at the bottom.
constexpr DWORD statusBarStyle = 0x50000103;

}  // namespace

// --- Win32MainWindow -----------------------------------------------------------------------

std::unique_ptr<Win32MainWindow> Win32MainWindow::Create(Window& owner,
                                                         const wchar_t* templateName) {
  // The constructor is private, so make_unique cannot be used. When Build fails, the unique_ptr
  // destroys the half-built face, so the destructor must cope with parts that are still null.
  std::unique_ptr<Win32MainWindow> face(new Win32MainWindow(owner));
  if (!face->Build(templateName))
    return nullptr;
  return face;
}

Win32MainWindow::~Win32MainWindow() {
  // The controls go before the window, which then outlives them a moment.
  recentItems_.clear();
  list_.reset();
  upButton_.reset();
  downButton_.reset();
  statusBar_.reset();
  toolBar_.reset();
  menuItems_.clear();
  // Null when Build stopped early or the table could not be made.
  if (keys_ == nullptr)
    return;
  // The window lets go of the table before it is destroyed, so it cannot translate a key with a
  // dead handle.
  SetAccelerators(window_.Handle(), nullptr);
  DestroyAcceleratorTable(keys_);
}

// The order matters: the client area is measured before the menu bar and the sizing border take
// space from it, and each of those steps is followed by a correction back to that size. Only a
// window that cannot be created makes this fail; a missing menu or control just leaves its pointer
// null.
bool Win32MainWindow::Build(const wchar_t* templateName) {
  if (!window_.Create(templateName, nullptr, *this))
    return false;
  HWND window = window_.Handle();
  RECT client{};
  GetClientRect(window, &client);
  const SIZE templateClient{client.right, client.bottom};

  // Loaded once for each size, so that neither icon is stretched from the other. With LR_SHARED
  // the system owns them, and nothing here may call DestroyIcon.
  const auto bigIcon = static_cast<HICON>(
      LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(DRAVIK_ICON_PROGRAM), IMAGE_ICON,
                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
  const auto smallIcon = static_cast<HICON>(
      LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(DRAVIK_ICON_PROGRAM), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
  DragAcceptFiles(window, TRUE);

  menu_ = LoadMenuW(ProgramInstance(), L"ID_Form1_menuMain");
  // Without a menu both item maps stay empty, and FindMenuItem answers null for every id.
  if (menu_ != nullptr) {
    AddMenuItems(menu_, true);
    AddRecentItems();
    ::SetMenu(window, menu_);
  }
  AddKeys();
  // The menu bar has just taken its height out of the client area; the frame grows by as much.
  KeepClientSize(templateClient);
  MakeResizable();

  toolBar_ = ToolBarControl::Create(window_, toolBarStyle, L"ID_Form1_toolb_Main_data");
  // Runs later, whenever the status bar asks, and looks only in menuItems_: an id not found there
  // has an empty hint.
  statusBar_ = StatusBarControl::Create(window_, statusBarStyle, [this](int id) {
    const auto found = menuItems_.find(id);
    return found != menuItems_.end() ? found->second->Hint() : std::wstring();
  });

  if (HWND list = window_.Control(listId))
    list_ = std::make_unique<ListBoxControl>(window_, list);
  if (HWND up = window_.Control(upButtonId)) {
    upButton_ = std::make_unique<ButtonControl>(window_, up);
    upButton_->SetIcon(DRAVIK_ICON_UP_ARROW);
  }
  if (HWND down = window_.Control(downButtonId)) {
    downButton_ = std::make_unique<ButtonControl>(window_, down);
    downButton_->SetIcon(DRAVIK_ICON_DOWN_ARROW);
  }
  // The hooks come after the sizing steps above, so a WM_SIZE sent by those does not reach
  // PlaceControls; the call below makes the first layout.
  AddMessageHooks();
  PlaceControls();
  return true;
}

void Win32MainWindow::AddMessageHooks() {
  // The posted message arrives only after the handling of WM_DPICHANGED is over. Only the message
  // this hook posts itself is reported as handled; WM_DPICHANGED goes on to the code that scales
  // the window.
  window_.AddMessageHook([this](UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == WM_DPICHANGED)
      PostMessageW(window_.Handle(), rescaledMessage, 0, 0);
    else if (message == rescaledMessage)
      RefreshArrowIcons();
    return message == rescaledMessage;
  });
  window_.AddMessageHook([this](UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message == WM_SIZE)
      PlaceControls();
    if (message != WM_GETMINMAXINFO)
      return false;
    // ptMinTrackSize counts the whole window with its borders, caption and menu, so the template's
    // client size alone would be too small. It is worked out anew each time, since the scale may
    // have changed.
    const SIZE smallest = SmallestFrame();
    auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
    limits->ptMinTrackSize.x = smallest.cx;
    limits->ptMinTrackSize.y = smallest.cy;
    result = 0;
    return true;
  });
}

// The template's places, in pixels of the window's font now (so at any
// scale): the client area, the list and the buttons.
RECT Win32MainWindow::TemplateRect(RECT units) const {
  // MapDialogRect needs the handle of a dialog and reckons with its font. With base units of 6 by
  // 13 pixels, the client area of 181 by 163 units becomes about 272 by 265 pixels. The parameter
  // is a copy, so the constants stay in dialog units.
  MapDialogRect(window_.Handle(), &units);
  return units;
}

// SWP_FRAMECHANGED makes the system work out the frame again for the new style. The outer size
// stays the same in that call, so a thicker border would eat into the client area; the size
// measured first is therefore restored at the end.
void Win32MainWindow::MakeResizable() {
  HWND window = window_.Handle();
  RECT client{};
  GetClientRect(window, &client);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style | WS_THICKFRAME));
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  KeepClientSize({client.right, client.bottom});
}

// Adds what now surrounds the client area to the template's client size. With a frame of 288 by
// 350 around a client area of 272 by 311, the surround is 16 by 39; a template size of 272 by 265
// then gives 288 by 304.
SIZE Win32MainWindow::SmallestFrame() const {
  HWND window = window_.Handle();
  const RECT base = TemplateRect(templateClientUnits);
  RECT frame{};
  RECT client{};
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  return {base.right + (frame.right - frame.left) - client.right,
          base.bottom + (frame.bottom - frame.top) - client.bottom};
}

// Each place is worked out from the template, not from where the control is now, so repeated calls
// do not add up. With a client area 100 pixels wider and 50 higher than the template's, the list
// grows by both amounts, and the buttons move down 50 and keep their left edge.
void Win32MainWindow::PlaceControls() {
  RECT client{};
  GetClientRect(window_.Handle(), &client);
  const RECT base = TemplateRect(templateClientUnits);
  // Held at 0 or more, so a client area below the template's size never makes the list smaller
  // than its place there.
  const LONG wider = std::max<LONG>(0, client.right - base.right);
  const LONG higher = std::max<LONG>(0, client.bottom - base.bottom);
  if (list_) {
    const RECT list = TemplateRect(templateListUnits);
    MoveWindow(list_->Handle(), list.left, list.top, list.right - list.left + wider,
               list.bottom - list.top + higher, TRUE);
  }
  for (const auto& [button, units] : {std::pair{upButton_.get(), templateUpUnits},
                                      std::pair{downButton_.get(), templateDownUnits}}) {
    if (button == nullptr)
      continue;
    const RECT place = TemplateRect(units);
    SetWindowPos(button->Handle(), nullptr, place.left, place.top + higher, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // A tool bar does not follow its parent by itself; TB_AUTOSIZE makes it fit the new width.
  if (toolBar_)
    SendMessageW(toolBar_->Handle(), TB_AUTOSIZE, 0, 0);
}

// Takes the normal position, so a maximized or minimized window still reports the size it is
// restored to. The result is in pixels at 96 dots per inch: 600 pixels at 144 become 400, which
// SetSize turns back into 600 on such a screen.
WindowSize Win32MainWindow::Size() const {
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement fails unless the length is set first.
  placement.length = sizeof(placement);
  GetWindowPlacement(window_.Handle(), &placement);
  const RECT& frame = placement.rcNormalPosition;
  const auto dpi = static_cast<int>(WindowDpi(window_.Handle()));
  return {MulDiv(frame.right - frame.left, 96, dpi), MulDiv(frame.bottom - frame.top, 96, dpi)};
}

// The size comes in at 96 dots per inch, as Size gives it. One smaller than the template allows is
// raised to SmallestFrame, each direction by itself.
void Win32MainWindow::SetSize(WindowSize size) {
  const auto dpi = static_cast<int>(WindowDpi(window_.Handle()));
  const SIZE smallest = SmallestFrame();
  const int width = std::max<int>(MulDiv(size.width, dpi, 96), smallest.cx);
  const int height = std::max<int>(MulDiv(size.height, dpi, 96), smallest.cy);
  SetWindowPos(window_.Handle(), nullptr, 0, 0, width, height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The separator's id must lie below those of the recent files, since one loop runs from it through
// the last of them. Each item gets a callback that lays out the whole group again.
void Win32MainWindow::AddRecentItems() {
  for (int id = recentSeparatorId; id < recentFirstId + recentCount; ++id)
    recentItems_[id] = std::make_unique<RecentMenuItemControl>(id, [this] { PlaceRecentItems(); });
}

// Takes the whole group out and puts the visible items back, so there is no need to track which
// are in the menu. DeleteMenu merely fails for an id that is not there. The map is sorted by id,
// and each insertion lands right above Exit, so two visible files and the separator end as first,
// second, separator, Exit.
void Win32MainWindow::PlaceRecentItems() {
  HMENU file = GetSubMenu(menu_, 0);
  if (file == nullptr)
    return;
  for (const auto& [id, item] : recentItems_)
    DeleteMenu(file, static_cast<UINT>(id), MF_BYCOMMAND);
  // Each before Exit, in order; the separator last, right above Exit.
  for (const auto& [id, item] : recentItems_) {
    if (!item->Visible() || id == recentSeparatorId)
      continue;
    InsertMenuW(file, exitId, MF_BYCOMMAND | MF_STRING, static_cast<UINT_PTR>(id),
                item->Text().c_str());
  }
  if (recentItems_.at(recentSeparatorId)->Visible())
    InsertMenuW(file, exitId, MF_BYCOMMAND | MF_SEPARATOR, recentSeparatorId, nullptr);
}

void Win32MainWindow::RefreshArrowIcons() {
  if (upButton_)
    upButton_->SetIcon(DRAVIK_ICON_UP_ARROW);
  if (downButton_)
    downButton_->SetIcon(DRAVIK_ICON_DOWN_ARROW);
}

// Goes down into each popup and files the items that carry a command under their ids; an id met
// twice keeps only the last wrapper. The wrappers get menu_, the root, whichever popup they came
// from. GetMenuItemCount gives -1 on failure, and the loop then does not run.
void Win32MainWindow::AddMenuItems(HMENU menu, bool onMenuBar) {
  const int count = GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    if (HMENU popup = GetSubMenu(menu, position)) {
      AddMenuItems(popup, false);
      continue;
    }
    const UINT id = GetMenuItemID(menu, position);
    if (id == 0 || id == static_cast<UINT>(-1))
      continue;  // a separator
    menuItems_[static_cast<int>(id)] =
        std::make_unique<MenuItemControl>(window_.Handle(), menu_, static_cast<int>(id), onMenuBar);
    ShowKeyInMenu(menu, position, static_cast<int>(id));
  }
}

// Reads and writes the text by position. An item "&Save" bound to "Ctrl+S" becomes "&Save", a tab
// and "Ctrl+S"; an item without a key is left as it was.
void Win32MainWindow::ShowKeyInMenu(HMENU menu, int position, int id) const {
  const KeyBinding* binding = FindKeyBinding(KeyTarget::menuItem, id);
  if (binding == nullptr)
    return;
  wchar_t text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  // After a tab: the shortcut column, beside the item's own text.
  std::wstring shown = std::wstring(text) + L"\t" + WidenUtf8(binding->text);
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  // With MIIM_STRING alone only the text changes; the item's id and state stay.
  info.fMask = MIIM_STRING;
  info.dwTypeData = shown.data();
  SetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
}

// One table holds the keys of both menu items and buttons; KeyCommand tells them apart by id. This
// object owns the table until its destructor.
void Win32MainWindow::AddKeys() {
  std::vector<ACCEL> keys;
  for (const KeyBinding& binding : keyBindings)
    keys.push_back(AcceleratorOf(binding));
  keys_ = CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
  if (keys_ != nullptr)
    SetAccelerators(window_.Handle(), keys_);
}

// An id known as a menu item ends here even when the item is greyed, and no button is tried.
// GetMenuState gives -1 for an id not in the menu, which has both tested bits set, so nothing is
// raised then either.
void Win32MainWindow::KeyCommand(int id) {
  if (const auto item = menuItems_.find(id); item != menuItems_.end()) {
    const UINT state = GetMenuState(menu_, static_cast<UINT>(id), MF_BYCOMMAND);
    if ((state & (MF_GRAYED | MF_DISABLED)) == 0)
      item->second->Raise(Event::click);
    return;
  }
  ButtonControl* button = id == upButtonId     ? upButton_.get()
                          : id == downButtonId ? downButton_.get()
                                               : nullptr;
  if (button != nullptr && IsWindowEnabled(button->Handle()) != FALSE)
    button->Raise(Event::click);
}

// Changes the outer size by what the client area lacks. If 265 pixels of height are wanted and a
// menu bar has left 245, dy is 20 and the frame grows by 20. The position stays.
void Win32MainWindow::KeepClientSize(SIZE client) {
  HWND window = window_.Handle();
  RECT now{};
  GetClientRect(window, &now);
  const LONG dx = client.cx - now.right;
  const LONG dy = client.cy - now.bottom;
  if (dx == 0 && dy == 0)
    return;
  RECT frame{};
  GetWindowRect(window, &frame);
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + dx, frame.bottom - frame.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32MainWindow::SetCaption(std::string_view caption) {
  SetWindowTextW(window_.Handle(), WidenUtf8(caption).c_str());
}

void Win32MainWindow::Show() {
  window_.CenterAndShow(nullptr);
  SetForegroundWindow(window_.Handle());
}

// The recent files and their separator are looked up first, so their ids win over an equal id in
// menuItems_.
MenuItem* Win32MainWindow::FindMenuItem(int id) {
  if (const auto recent = recentItems_.find(id); recent != recentItems_.end())
    return recent->second.get();
  const auto found = menuItems_.find(id);
  return found != menuItems_.end() ? found->second.get() : nullptr;
}

ToolBar* Win32MainWindow::FindToolBar() {
  return toolBar_.get();
}

StatusBar* Win32MainWindow::FindStatusBar() {
  return statusBar_.get();
}

ListBox* Win32MainWindow::FindListBox(int controlId) {
  return controlId == listId ? list_.get() : nullptr;
}

Button* Win32MainWindow::FindButton(int controlId) {
  if (controlId == upButtonId)
    return upButton_.get();
  if (controlId == downButtonId)
    return downButton_.get();
  return nullptr;
}

// Nothing is destroyed here: the owner hears of the wish to close and decides what follows.
void Win32MainWindow::Closing() {
  owner_.Raise(Event::close);
}

// All names dropped together go out in one event, in the order they came.
void Win32MainWindow::FilesDropped(std::vector<std::wstring> names) {
  DroppedFilesData data;
  for (const std::wstring& name : names)
    data.names.push_back(PathFromWide(name));
  owner_.Raise(Event::droppedFiles, data);
}

// Tells the source by code and control: no control with code 1 is a key, no control with code 0 a
// menu item, and anything with a control is passed over. Keys go through KeyCommand, which checks
// that the target is enabled; menu clicks need no check, as the system sends none for a greyed
// item.
void Win32MainWindow::Command(int id, int code, HWND control) {
  if (control == nullptr && code == acceleratorCode) {
    KeyCommand(id);
    return;
  }
  // Enter and Escape reach a dialog as IDOK and IDCANCEL: the main window
  // has no default or cancel button, so they do nothing.
  if (control != nullptr || code != 0)
    return;
  if (const auto recent = recentItems_.find(id); recent != recentItems_.end()) {
    recent->second->Raise(Event::click);
    return;
  }
  const auto found = menuItems_.find(id);
  if (found != menuItems_.end())
    found->second->Raise(Event::click);
}

// --- Win32AboutBox -----------------------------------------------------------------------

std::unique_ptr<Win32AboutBox> Win32AboutBox::Create(Window& owner, HWND parent,
                                                     const wchar_t* templateName) {
  std::unique_ptr<Win32AboutBox> face(new Win32AboutBox(owner, parent));
  if (!face->Build(templateName))
    return nullptr;
  return face;
}

// The button and the label styles were made on window_, so they go while it still exists.
Win32AboutBox::~Win32AboutBox() {
  okButton_.reset();
  labels_.clear();
}

bool Win32AboutBox::Build(const wchar_t* templateName) {
  if (!window_.Create(templateName, parent_, *this))
    return false;
  if (HWND picture = window_.Control(pictureId)) {
    // At its real size, as the template's style asks: 32 pixels at 100
    // percent, as many more as the screen's scale asks.
    const int side = MulDiv(32, static_cast<int>(WindowDpi(window_.Handle())), 96);
    // At 144 dots per inch side is 48. The icon is shared, so the picture control does not come to
    // own it.
    const auto icon =
        static_cast<HICON>(LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(DRAVIK_ICON_PROGRAM),
                                      IMAGE_ICON, side, side, LR_SHARED));
    SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  }
  // A label missing from the template is skipped. A fore of 0 leaves the text colour unset, as for
  // versionId, while the back colour is always set. labels_ keeps the styles alive as long as the
  // box.
  const auto style = [this](int controlId, const wchar_t* font, int back, int fore) {
    HWND label = window_.Control(controlId);
    if (label == nullptr)
      return;
    auto styled = std::make_unique<LabelStyle>(window_, label);
    styled->SetFont(font);
    styled->SetBackColor(ColorFromValue(back));
    if (fore != 0)
      styled->SetForeColor(ColorFromValue(fore));
    labels_.push_back(std::move(styled));
  };
  style(productNameId, L"16.Garamond.Bold", 27, 4);
  style(versionId, L"8.MS Sans Serif", 8, 0);
  style(makerLineId, L"9.Times New Roman", 27, 4);
  if (HWND ok = window_.Control(okId))
    okButton_ = std::make_unique<ButtonControl>(window_, ok);
  return true;
}

void Win32AboutBox::SetCaption(std::string_view caption) {
  SetWindowTextW(window_.Handle(), WidenUtf8(caption).c_str());
}

void Win32AboutBox::Show() {
  window_.CenterAndShow(parent_);
}

Button* Win32AboutBox::FindButton(int controlId) {
  return controlId == okId ? okButton_.get() : nullptr;
}

void Win32AboutBox::RunModal() {
  window_.RunModal();
}

void Win32AboutBox::End(int result) {
  window_.End(result);
}

void Win32AboutBox::Closing() {
  owner_.Raise(Event::close);
}

// BM_CLICK acts as a mouse click on the button, so the keyboard and the mouse take the same path.
void Win32AboutBox::Command(int id, int code, HWND control) {
  // Enter (IDOK, when the focus is on no button) and Escape (IDCANCEL) press
  // cb_OK, the dialog's default and cancel button.
  if (control == nullptr && code == 0 && (id == IDOK || id == IDCANCEL) && okButton_)
    SendMessageW(okButton_->Handle(), BM_CLICK, 0, 0);
}

}  // namespace dravik::win32
