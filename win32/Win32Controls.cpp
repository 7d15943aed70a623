// SPDX-License-Identifier: BSD-2-Clause
#include "Win32Controls.h"

#include "Contrast.h"
#include "Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace dravik::win32 {
namespace {

// Posted to the list: the batched changes are over, show them.
constexpr UINT endBatchMessage = WM_APP + 3;
// While the mouse is held for a drag, the window is asked again this often,
// so that a pointer resting above or below the list scrolls it.
constexpr UINT_PTR dragTimerId = 0x4452;
constexpr UINT dragTimerPeriod = 200;

}  // namespace

// --- HookedControl ---------------------------------------------------------------------

HookedControl::HookedControl(TemplateWindow& window, HWND handle)
    : window_(window), handle_(handle) {
  // The hook captures this and calls the derived class's ParentMessage for the window's messages
  // that no earlier hook took. window_ refers to a TemplateWindow, which cannot be copied, so the
  // window object must outlive the control.
  hookId_ =
      window_.AddMessageHook([this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return ParentMessage(message, wParam, lParam, result);
      });
}

HookedControl::~HookedControl() {
  window_.RemoveMessageHook(hookId_);
}

// --- ButtonControl -----------------------------------------------------------------------

ButtonControl::~ButtonControl() {
  if (icon_ == nullptr)
    return;
  SendMessageW(Handle(), BM_SETIMAGE, IMAGE_ICON, 0);
  DestroyIcon(icon_);
}

void ButtonControl::SetIcon(int iconId) {
  RECT client{};
  GetClientRect(Handle(), &client);
  // Two thirds of the shorter side, at least 16 pixels: a client area of 60 by 36 gives 24, one of
  // 30 by 18 gives 12 and so 16.
  const int side = std::max(16, static_cast<int>(std::min(client.right, client.bottom)) * 2 / 3);
  // Not shared: an icon scaled to a size of its own is the button's alone.
  auto* icon = static_cast<HICON>(
      LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, side, side, 0));
  if (icon == nullptr)
    return;
  // The new icon goes in before the old one is destroyed, so the button is not left drawing a dead
  // one; a failed load above keeps the old icon.
  SendMessageW(Handle(), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  if (icon_ != nullptr)
    DestroyIcon(icon_);
  icon_ = icon;
}

bool ButtonControl::ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message != WM_COMMAND || reinterpret_cast<HWND>(lParam) != Handle() ||
      HIWORD(wParam) != BN_CLICKED)
    return false;
  result = 0;
  // The handler may delete the window, so nothing here touches a member after Raise.
  Raise(Event::click);
  return true;
}

// --- ListBoxControl ---------------------------------------------------------------------

ListBoxControl::ListBoxControl(TemplateWindow& window, HWND handle)
    : HookedControl(window, handle) {
  // The drag list message of the common controls, used here between the list's own procedure
  // (NotifyWindow) and ParentMessage. Lists share its number, so ParentMessage also checks the
  // handle.
  dragListMessage_ = RegisterWindowMessageW(DRAGLISTMSGSTRING);
  // The user data slot is the program's; the list box keeps its own state
  // in its window's extra bytes.
  SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // After the user data is set: Procedure finds its object there and without it falls back to
  // DefWindowProcW, which does not behave as a list box.
  listProcedure_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListBoxControl::Procedure)));
}

ListBoxControl::~ListBoxControl() {
  if (mouseDrag_)
    FinishMouseDrag(DL_CANCELDRAG);
  if (dragState_ != DragState::none)
    EndDrag();
  // Restored only while our procedure is the outermost: if something subclassed the list later,
  // putting back the old procedure would cut that off. Procedure then stays in the chain and finds
  // null user data.
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Handle(), GWLP_WNDPROC)) ==
      &ListBoxControl::Procedure)
    SetWindowLongPtrW(Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProcedure_));
  SetWindowLongPtrW(Handle(), GWLP_USERDATA, 0);
}

int ListBoxControl::Count() const {
  return count_;
}

void ListBoxControl::InsertAt(int index, std::string_view name) {
  // A list box grows its item array a few entries at a time; reserving in
  // doubling steps keeps filling it with 100,000 entries linear.
  if (count_ >= capacity_) {
    // Starting empty, the reserve grows to 64, 128, 256 entries and so on; 32 bytes are set aside
    // for the text of each.
    const int more = std::max(64, count_);
    SendMessageW(Handle(), LB_INITSTORAGE, static_cast<WPARAM>(more),
                 static_cast<LPARAM>(more) * 32);
    capacity_ = count_ + more;
  }
  BatchRedraw();
  const std::wstring text = WidenLatin1(name);
  const LRESULT inserted = SendMessageW(Handle(), LB_INSERTSTRING, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(text.c_str()));
  // Counted only when the list took the entry, so a refused one does not put count_ out of step.
  if (inserted != LB_ERR && inserted != LB_ERRSPACE)
    ++count_;
}

void ListBoxControl::RemoveAt(int index) {
  BatchRedraw();
  if (SendMessageW(Handle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0) != LB_ERR)
    --count_;
}

void ListBoxControl::RemoveAll() {
  // A reload ends a drag: the entries it was about are gone, and so is
  // the mark between them.
  if (mouseDrag_)
    FinishMouseDrag(DL_CANCELDRAG);
  if (dragState_ != DragState::none)
    EndDrag();
  markedGap_ = -1;
  SendMessageW(Handle(), LB_RESETCONTENT, 0, 0);
  count_ = 0;
  capacity_ = 0;
}

// to is the index after the entry has been taken out: with A B C D, moving 0 to 2 gives B C A D. A
// drop gap below the entry is therefore one more than the index wanted here.
void ListBoxControl::MoveEntry(int from, int to) {
  if (from == to)
    return;
  const std::wstring text = TextAt(from);
  const bool wasSelected = Selected() == from;
  // Drawing is turned back on only if it was on, so a caller that turned it off around many moves
  // keeps it off.
  const bool redraw = redraw_;
  if (redraw)
    SetRedraw(false);
  SendMessageW(Handle(), LB_DELETESTRING, static_cast<WPARAM>(from), 0);
  SendMessageW(Handle(), LB_INSERTSTRING, static_cast<WPARAM>(to),
               reinterpret_cast<LPARAM>(text.c_str()));
  // The selection moves with the entry, as the list box moves it for the
  // entries around.
  if (wasSelected)
    SendMessageW(Handle(), LB_SETCURSEL, static_cast<WPARAM>(to), 0);
  if (redraw)
    SetRedraw(true);
}

int ListBoxControl::Selected() const {
  const LRESULT selected = SendMessageW(Handle(), LB_GETCURSEL, 0, 0);
  return selected == LB_ERR ? -1 : static_cast<int>(selected);
}

void ListBoxControl::SetSelected(int index) {
  // LB_SETCURSEL sends no LBN_SELCHANGE, so no selectionChanged event follows; -1 clears the
  // selection.
  SendMessageW(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void ListBoxControl::SetRedraw(bool on) {
  // redraw_ is what the owner wants, batching_ says that drawing is held off for now; the two are
  // kept apart so that a batch's end can restore the owner's wish.
  redraw_ = on;
  if (batching_)
    return;  // the batch's end turns it on
  SendMessageW(Handle(), WM_SETREDRAW, on ? TRUE : FALSE, 0);
  if (on)
    InvalidateRect(Handle(), nullptr, TRUE);
}

void ListBoxControl::BatchRedraw() {
  if (!redraw_ || batching_)
    return;
  // The first change turns drawing off and posts endBatchMessage. That is taken from the queue
  // after the code making the changes returns to the message loop, so a thousand InsertAt calls in
  // a row cost one repaint. batching_ keeps later calls from posting again.
  batching_ = true;
  SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
  PostMessageW(Handle(), endBatchMessage, 0, 0);
}

std::wstring ListBoxControl::TextAt(int index) const {
  const LRESULT length = SendMessageW(Handle(), LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR)
    return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT copied = SendMessageW(Handle(), LB_GETTEXT, static_cast<WPARAM>(index),
                                      reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied == LB_ERR ? 0 : static_cast<std::size_t>(copied));
  return text;
}

bool ListBoxControl::ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message == WM_COMMAND && reinterpret_cast<HWND>(lParam) == Handle()) {
    if (HIWORD(wParam) == LBN_SELCHANGE)
      Raise(Event::selectionChanged);
    result = 0;
    return true;
  }
  // RegisterWindowMessageW answers 0 on failure, and 0 is WM_NULL, which TemplateWindow::End
  // posts; it must not pass for a drag message.
  if (message == dragListMessage_ && dragListMessage_ != 0) {
    const auto* info = reinterpret_cast<const DRAGLISTINFO*>(lParam);
    if (info == nullptr || info->hWnd != Handle())
      return false;
    result = DragNotification(*info);
    return true;
  }
  return false;
}

LRESULT ListBoxControl::DragNotification(const DRAGLISTINFO& info) {
  switch (info.uNotification) {
    case DL_BEGINDRAG:
      return BeginDrag(info.ptCursor);
    case DL_DRAGGING:
      return Dragging(info.ptCursor);
    case DL_DROPPED:
      Dropped(info.ptCursor);
      return 0;
    case DL_CANCELDRAG:
      DragCancelled();
      return 0;
    default:
      return 0;
  }
}

LRESULT ListBoxControl::BeginDrag(POINT screenPoint) {
  // Asked at the press; the drag itself begins once the pointer has moved
  // past the system's drag threshold.
  const int index = LBItemFromPt(Handle(), screenPoint, FALSE);
  if (index < 0)
    return FALSE;
  // TRUE makes Pressed capture the mouse and start the timer. dragState_ follows what the listener
  // knows of the drag, mouseDrag_ whether the mouse is held for it.
  dragState_ = DragState::pressed;
  pressIndex_ = index;
  pressPoint_ = screenPoint;
  return TRUE;
}

// The state moves from pressed to dragging or refused by the handler's answer to beginDrag, and a
// refused drag raises nothing more until the next press.
LRESULT ListBoxControl::Dragging(POINT screenPoint) {
  if (dragState_ == DragState::pressed) {
    const int dx = std::abs(screenPoint.x - pressPoint_.x);
    const int dy = std::abs(screenPoint.y - pressPoint_.y);
    // With a system threshold of 4 pixels, moves of up to 2 either way are still a click and 3
    // begins the drag.
    if (dx <= GetSystemMetrics(SM_CXDRAG) / 2 && dy <= GetSystemMetrics(SM_CYDRAG) / 2)
      return DL_CURSORSET;
    ListDragData begin;
    begin.index = pressIndex_;
    Raise(Event::beginDrag, begin);
    dragState_ = begin.accepted ? DragState::dragging : DragState::refused;
  }
  if (dragState_ != DragState::dragging)
    return DL_CURSORSET;
  ScrollNearEdge(screenPoint);
  ListDragData dragging;
  dragging.index = GapAt(screenPoint, true);
  Raise(Event::dragging, dragging);
  // The handler may have reloaded the list, and RemoveAll ends the drag; a mark shown now would
  // have no drag to clear it.
  if (dragState_ != DragState::dragging)
    return DL_CURSORSET;
  ShowMark(dragging.accepted ? dragging.index : -1);
  return dragging.accepted ? DL_MOVECURSOR : DL_STOPCURSOR;
}

void ListBoxControl::Dropped(POINT screenPoint) {
  // Taken before EndDrag resets it. EndDrag runs first so that the mark is gone before the handler
  // rearranges the entries; a press that never became a drag raises nothing.
  const DragState state = dragState_;
  EndDrag();
  if (state != DragState::dragging)
    return;
  ListDragData dropped;
  // -1 when the button was released outside the list; the handler gets the event all the same.
  dropped.index = GapAt(screenPoint, false);
  Raise(Event::dropped, dropped);
}

void ListBoxControl::DragCancelled() {
  const DragState state = dragState_;
  EndDrag();
  if (state == DragState::dragging)
    Raise(Event::dragCancelled);
}

// Gap n lies above entry n, so n runs from 0 to Count(), and -1 means outside the list. If entry 3
// covers y 48 to 64, y 50 answers gap 3 and y 60 gap 4.
int ListBoxControl::GapAt(POINT screenPoint, bool scroll) const {
  // Called before the test below, since it does its scrolling when the pointer is above or below
  // the list.
  const int index = LBItemFromPt(Handle(), screenPoint, scroll ? TRUE : FALSE);
  POINT point = screenPoint;
  ScreenToClient(Handle(), &point);
  RECT client{};
  GetClientRect(Handle(), &client);
  if (!PtInRect(&client, point))
    return -1;
  const int count = Count();
  if (index < 0)
    return count;  // the empty space below the last entry
  RECT item{};
  SendMessageW(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&item));
  // The gap nearer to the pointer: above the entry in its upper half.
  return point.y < (item.top + item.bottom) / 2 ? index : index + 1;
}

void ListBoxControl::ScrollNearEdge(POINT screenPoint) {
  POINT point = screenPoint;
  ScreenToClient(Handle(), &point);
  RECT client{};
  GetClientRect(Handle(), &client);
  if (!PtInRect(&client, point))
    return;  // outside, LBItemFromPt scrolls
  const LRESULT itemHeight = SendMessageW(Handle(), LB_GETITEMHEIGHT, 0, 0);
  if (itemHeight == LB_ERR || itemHeight <= 0)
    return;
  const LONG height = static_cast<LONG>(itemHeight);
  const int top = static_cast<int>(SendMessageW(Handle(), LB_GETTOPINDEX, 0, 0));
  // Whole entries only. With entries 16 high in a client area 160 high, 10 fit; a pointer in the
  // top or bottom 8 pixels scrolls, downwards only while top + 10 is less than count_.
  const int visible = static_cast<int>((client.bottom - client.top) / height);
  int newTop = top;
  if (point.y < client.top + height / 2 && top > 0)
    newTop = top - 1;
  else if (point.y >= client.bottom - height / 2 && top + visible < count_)
    newTop = top + 1;
  if (newTop == top)
    return;
  const DWORD now = GetTickCount();
  // Mouse moves and the drag timer both lead here, so without this the list would scroll faster
  // the more the mouse moved.
  if (now - lastScroll_ < 200)
    return;
  lastScroll_ = now;
  SendMessageW(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(newTop), 0);
}

RECT ListBoxControl::MarkRect(int gap) const {
  RECT mark{};
  const int count = Count();
  if (gap < 0 || count == 0)
    return mark;
  RECT item{};
  // The last gap has no entry below it and takes the bottom edge of the entry above: with 5
  // entries, gap 5 is the bottom of entry 4.
  const int entry = std::min(gap, count - 1);
  if (SendMessageW(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(entry),
                   reinterpret_cast<LPARAM>(&item)) == LB_ERR)
    return mark;
  const LONG y = gap < count ? item.top : item.bottom;
  RECT client{};
  GetClientRect(Handle(), &client);
  return RECT{client.left, y - 1, client.right, y + 1};
}

void ListBoxControl::ShowMark(int gap) {
  const int count = Count();
  if (gap > count)
    gap = -1;
  // Drawn inside the list only, and erased by the list's own repaint of
  // its place: a mark drawn over the window beside the list (the drag
  // list's arrow) would stay on the entries, which no repaint of the window
  // covers.
  if (gap == markedGap_)
    return;
  // Worked out before markedGap_ changes: both places are invalidated, the old one for the list to
  // wipe and the new one for Paint to draw the mark.
  RECT old = MarkRect(markedGap_);
  markedGap_ = gap;
  if (!IsRectEmpty(&old))
    InvalidateRect(Handle(), &old, TRUE);
  RECT now = MarkRect(markedGap_);
  if (!IsRectEmpty(&now))
    InvalidateRect(Handle(), &now, TRUE);
  // Painted now, since WM_PAINT otherwise waits until the queue is empty, and the mark would lag
  // behind the pointer.
  UpdateWindow(Handle());
}

void ListBoxControl::EndDrag() {
  if (markedGap_ >= 0 || dragState_ == DragState::dragging)
    ShowMark(-1);
  dragState_ = DragState::none;
  pressIndex_ = -1;
}

LRESULT CALLBACK ListBoxControl::Procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  auto* self = reinterpret_cast<ListBoxControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // After the destructor has cleared the user data there is no object to know the old procedure,
  // so the system's default answers.
  if (self == nullptr || self->Handle() != window)
    return DefWindowProcW(window, message, wParam, lParam);
  return self->ListMessage(message, wParam, lParam);
}

LRESULT ListBoxControl::Default(UINT message, WPARAM wParam, LPARAM lParam) const {
  return CallWindowProcW(listProcedure_, Handle(), message, wParam, lParam);
}

LRESULT ListBoxControl::ListMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return Pressed(message, wParam, lParam);
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_KEYDOWN:
      return Released(message, wParam, lParam);
    case WM_MOUSEMOVE:
      // Kept from the list box during a drag, or it would move the selection along with the
      // pointer.
      if (!mouseDrag_)
        break;
      NotifyWindow(DL_DRAGGING);
      return 0;
    case WM_TIMER:
      if (wParam != dragTimerId)
        break;
      // A WM_TIMER already queued can still arrive after KillTimer.
      if (mouseDrag_)
        NotifyWindow(DL_DRAGGING);
      return 0;
    case WM_GETDLGCODE:
      // While dragging every key comes here, so Escape ends the drag and
      // does not become the dialog's IDCANCEL.
      if (mouseDrag_)
        return DLGC_WANTALLKEYS;
      break;
    // releasing_ marks a release made by this class or by the list box ending its click, which
    // must not turn a drop into a cancel. For WM_CAPTURECHANGED lParam names the window that takes
    // the mouse; the list box taking it for itself is no loss either.
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      // Another window took the mouse: the drag is lost.
      if (mouseDrag_ && !releasing_ && reinterpret_cast<HWND>(lParam) != Handle())
        FinishMouseDrag(DL_CANCELDRAG);
      break;
    case endBatchMessage:
      if (batching_) {
        // Cleared first, or SetRedraw would take the batch to be still running and return without
        // drawing.
        batching_ = false;
        SetRedraw(redraw_);
      }
      return 0;
    case WM_PAINT:
      return Paint(message, wParam, lParam);
    default:
      break;
  }
  return Default(message, wParam, lParam);
}

LRESULT ListBoxControl::Pressed(UINT message, WPARAM wParam, LPARAM lParam) {
  // A press on the empty space below the entries keeps the selection.
  const LRESULT hit = SendMessageW(Handle(), LB_ITEMFROMPOINT, 0, lParam);
  if (HIWORD(hit) != 0 || Count() == 0) {
    SetFocus(Handle());
    return 0;
  }
  SetFocus(Handle());
  // Asked before the list box handles the press. The window answers through BeginDrag; on FALSE
  // the press is a plain click.
  if (!mouseDrag_ && NotifyWindow(DL_BEGINDRAG) != FALSE) {
    mouseDrag_ = true;
    SetCapture(Handle());
    SetTimer(Handle(), dragTimerId, dragTimerPeriod, nullptr);
  }
  // The list box selects the entry pressed, as for any click.
  return Default(message, wParam, lParam);
}

LRESULT ListBoxControl::Released(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!mouseDrag_)
    return Default(message, wParam, lParam);
  if (message == WM_LBUTTONUP) {
    // The list box ends its own click first (it tells the window of the
    // selection at the release), then the drop is told.
    releasing_ = true;
    const LRESULT result = Default(message, wParam, lParam);
    releasing_ = false;
    // If a selection handler reloaded the list meanwhile, dragState_ is none by now and Dropped
    // raises nothing.
    FinishMouseDrag(DL_DROPPED);
    return result;
  }
  if (message == WM_RBUTTONDOWN || wParam == VK_ESCAPE)
    FinishMouseDrag(DL_CANCELDRAG);
  // Other keys wait for the drag's end.
  return 0;
}

void ListBoxControl::FinishMouseDrag(UINT notification) {
  mouseDrag_ = false;
  KillTimer(Handle(), dragTimerId);
  releasing_ = true;
  if (GetCapture() == Handle())
    ReleaseCapture();
  releasing_ = false;
  NotifyWindow(notification);
}

LRESULT ListBoxControl::NotifyWindow(UINT notification) const {
  DRAGLISTINFO info{};
  info.uNotification = notification;
  info.hWnd = Handle();
  // The pointer is asked for afresh, since a call from the timer has no position in its message.
  GetCursorPos(&info.ptCursor);
  const LRESULT answer =
      SendMessageW(GetParent(Handle()), dragListMessage_,
                   static_cast<WPARAM>(GetDlgCtrlID(Handle())), reinterpret_cast<LPARAM>(&info));
  // Only the answers to DL_DRAGGING name a cursor; DL_CURSORSET among them leaves the cursor as it
  // is.
  if (notification != DL_DRAGGING)
    return answer;
  if (answer == DL_STOPCURSOR)
    SetCursor(LoadCursorW(nullptr, IDC_NO));
  else if (answer == DL_MOVECURSOR || answer == DL_COPYCURSOR)
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  return answer;
}

LRESULT ListBoxControl::Paint(UINT message, WPARAM wParam, LPARAM lParam) {
  // The list box paints first; the mark goes on top through a device context of its own, since the
  // one for painting is already given back.
  const LRESULT result = Default(message, wParam, lParam);
  const RECT mark = MarkRect(markedGap_);
  if (IsRectEmpty(&mark))
    return result;
  HDC dc = GetDC(Handle());
  FillRect(dc, &mark, GetSysColorBrush(COLOR_WINDOWTEXT));
  ReleaseDC(Handle(), dc);
  return result;
}

// --- MenuItemControl ----------------------------------------------------------------------

MenuItemControl::MenuItemControl(HWND window, HMENU menu, int id, bool onMenuBar)
    : window_(window), menu_(menu), id_(id), onMenuBar_(onMenuBar) {}

void MenuItemControl::SetEnabled(bool enabled) {
  EnableMenuItem(menu_, static_cast<UINT>(id_),
                 MF_BYCOMMAND | static_cast<UINT>(enabled ? MF_ENABLED : MF_GRAYED));
  // Items inside a menu are drawn when it opens; an item on the bar is already on screen and must
  // be redrawn.
  if (onMenuBar_)
    DrawMenuBar(window_);
}

void MenuItemControl::SetChecked(bool checked) {
  CheckMenuItem(menu_, static_cast<UINT>(id_),
                MF_BYCOMMAND | static_cast<UINT>(checked ? MF_CHECKED : MF_UNCHECKED));
}

void MenuItemControl::SetHint(std::string_view hint) {
  hint_ = WidenUtf8(hint);
}

void RecentMenuItemControl::SetText(std::string_view text) {
  text_ = WidenUtf8(text);
  if (changed_)
    changed_();
}

void RecentMenuItemControl::SetVisible(bool visible) {
  visible_ = visible;
  if (changed_)
    changed_();
}

// --- ToolBarButtonControl and ToolBarControl -------------------------------------------------

void ToolBarButtonControl::SetEnabled(bool enabled) {
  SendMessageW(toolBar_, TB_ENABLEBUTTON, static_cast<WPARAM>(commandId_), MAKELPARAM(enabled, 0));
}

void ToolBarButtonControl::SetChecked(bool checked) {
  SendMessageW(toolBar_, TB_CHECKBUTTON, static_cast<WPARAM>(commandId_), MAKELPARAM(checked, 0));
}

std::unique_ptr<ToolBarControl> ToolBarControl::Create(TemplateWindow& window, DWORD style,
                                                       const wchar_t* description) {
  HWND handle = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", style, 0, 0, 1, 1, window.Handle(),
                                nullptr, ProgramInstance(), nullptr);
  if (handle == nullptr)
    return nullptr;
  std::unique_ptr<ToolBarControl> toolBar(new ToolBarControl(window, handle));
  // A description that cannot be read leaves the bar without buttons, and FindButton then answers
  // null for any index.
  toolBar->Build(description);
  return toolBar;
}

ToolBarControl::~ToolBarControl() {
  // The native tool bar may outlive this object a moment; it must not draw
  // with images that are gone.
  SendMessageW(Handle(), TB_SETIMAGELIST, 0, 0);
  if (images_ != nullptr)
    ImageList_Destroy(images_);
}

// The resource is a row of WORDs: first the strip's bitmap id, the width of one image at 100
// percent and the number of buttons, then for each button the image index, the command id and the
// tooltip's string id, 0 for none.
bool ToolBarControl::Build(const wchar_t* description) {
  HRSRC found = FindResourceW(ProgramInstance(), description, MAKEINTRESOURCEW(10));
  HGLOBAL loaded = found != nullptr ? LoadResource(ProgramInstance(), found) : nullptr;
  const auto* words = loaded != nullptr ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
  const DWORD size = found != nullptr ? SizeofResource(ProgramInstance(), found) : 0;
  if (words == nullptr || size < 3 * sizeof(WORD))
    return false;
  const std::size_t wordCount = size / sizeof(WORD);
  bitmapId_ = words[0];
  imageWidth_ = words[1];
  // No more rows than the resource holds: 30 bytes are 15 words, less 3 for the head leaves 4
  // rows, even if the count says 6.
  const std::size_t buttonCount = std::min<std::size_t>(words[2], (wordCount - 3) / 3);

  SendMessageW(Handle(), TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  LoadImages(WindowDpi(ParentWindow().Handle()));

  std::vector<TBBUTTON> native;
  for (std::size_t button = 0; button < buttonCount; ++button) {
    const WORD* row = words + 3 + button * 3;
    TBBUTTON entry{};
    entry.iBitmap = row[0];
    entry.idCommand = row[1];
    entry.fsState = TBSTATE_ENABLED;
    entry.fsStyle = BTNS_BUTTON;
    native.push_back(entry);
    buttons_.push_back({std::make_unique<ToolBarButtonControl>(Handle(), row[1]), row[2]});
  }
  SendMessageW(Handle(), TB_ADDBUTTONSW, native.size(), reinterpret_cast<LPARAM>(native.data()));
  SendMessageW(Handle(), TB_AUTOSIZE, 0, 0);
  return true;
}

void ToolBarControl::LoadImages(UINT dpi) {
  // The nearest of the three scales drawn: 100, 150 and 200 percent.
  const int step = dpi >= 168 ? 2 : dpi >= 120 ? 1 : 0;
  // In steps of a half: 16 pixels become 16, 24 and 32 for steps 0, 1 and 2. 120 dpi already takes
  // the 150 percent strip and 168 the 200 percent one.
  const int width = imageWidth_ * (2 + step) / 2;
  HBITMAP strip =
      static_cast<HBITMAP>(LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(bitmapId_ + step),
                                      IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (strip == nullptr)
    return;
  BITMAP info{};
  GetObjectW(strip, sizeof(info), &info);
  HIMAGELIST images = ImageList_Create(width, info.bmHeight, ILC_COLOR32, 3, 0);
  if (images != nullptr)
    ImageList_Add(images, strip, nullptr);
  DeleteObject(strip);
  if (images == nullptr)
    return;
  // The tool bar gets the new list before the old one is destroyed, as it may draw with whichever
  // it holds.
  SendMessageW(Handle(), TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  if (images_ != nullptr)
    ImageList_Destroy(images_);
  images_ = images;
}

ToolBarButton* ToolBarControl::FindButton(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= buttons_.size())
    return nullptr;
  return buttons_[static_cast<std::size_t>(index)].button.get();
}

bool ToolBarControl::ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_SIZE:
      SendMessageW(Handle(), TB_AUTOSIZE, 0, 0);
      return false;
    case WM_DPICHANGED:
      // Moved to a screen of another scale: the images of that scale.
      LoadImages(HIWORD(wParam));
      SendMessageW(Handle(), TB_AUTOSIZE, 0, 0);
      return false;
    case WM_COMMAND:
      // lParam is the sending control, so a menu item with the same id is not mistaken for a
      // button.
      if (reinterpret_cast<HWND>(lParam) != Handle() || !ButtonCommand(LOWORD(wParam)))
        return false;
      result = 0;
      return true;
    case WM_NOTIFY:
      if (lParam == 0 || !TooltipText(*reinterpret_cast<NMHDR*>(lParam)))
        return false;
      result = 0;
      return true;
    default:
      return false;
  }
}

bool ToolBarControl::ButtonCommand(int id) {
  for (Entry& entry : buttons_) {
    if (entry.button->CommandId() == id) {
      entry.button->Raise(Event::click);
      return true;
    }
  }
  return false;
}

bool ToolBarControl::TooltipText(NMHDR& header) {
  HWND tooltips = reinterpret_cast<HWND>(SendMessageW(Handle(), TB_GETTOOLTIPS, 0, 0));
  if (header.code != TTN_GETDISPINFOW ||
      (header.hwndFrom != tooltips && header.hwndFrom != Handle()))
    return false;
  auto& info = reinterpret_cast<NMTTDISPINFOW&>(header);
  for (const Entry& entry : buttons_) {
    if (static_cast<UINT_PTR>(entry.button->CommandId()) != header.idFrom || entry.tooltip == 0)
      continue;
    const wchar_t* text = nullptr;
    // With a buffer size of 0 LoadStringW answers a pointer into the resource itself; that text
    // need not end in a null, so it is copied by its length.
    const int length =
        LoadStringW(ProgramInstance(), entry.tooltip, reinterpret_cast<LPWSTR>(&text), 0);
    tooltipText_.assign(text != nullptr ? text : L"",
                        length > 0 ? static_cast<std::size_t>(length) : 0);
    // The tooltip reads the text after this call has returned, so it lives in a member and not on
    // the stack.
    info.lpszText = tooltipText_.data();
    info.hinst = nullptr;
  }
  return true;
}

// --- StatusBarControl ------------------------------------------------------------------------

std::unique_ptr<StatusBarControl> StatusBarControl::Create(
    TemplateWindow& window, DWORD style, std::function<std::wstring(int id)> hint) {
  // Made hidden: it is shown by Show.
  HWND handle = CreateWindowExW(0, STATUSCLASSNAMEW, L"", style & ~static_cast<DWORD>(WS_VISIBLE),
                                0, 0, 0, 0, window.Handle(), nullptr, ProgramInstance(), nullptr);
  if (handle == nullptr)
    return nullptr;
  std::unique_ptr<StatusBarControl> bar(new StatusBarControl(window, handle));
  bar->hint_ = std::move(hint);
  return bar;
}

void StatusBarControl::Show() {
  SendMessageW(Handle(), WM_SIZE, 0, 0);
  ShowWindow(Handle(), SW_SHOWNA);
}

void StatusBarControl::SetText(std::string_view text) {
  // Part 0 is what shows when no menu hint does.
  const std::wstring shown = WidenUtf8(text);
  SendMessageW(Handle(), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

std::wstring StatusBarControl::Text() const {
  const bool simple = SendMessageW(Handle(), SB_ISSIMPLE, 0, 0) != FALSE;
  const auto read = [this](WPARAM part) {
    const LRESULT length = SendMessageW(Handle(), SB_GETTEXTLENGTHW, part, 0);
    // The low word is the length, the high word the way the part is drawn; one more character
    // takes the null.
    std::wstring text(static_cast<std::size_t>(LOWORD(length)) + 1, L'\0');
    SendMessageW(Handle(), SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
    text.resize(LOWORD(length));
    return text;
  };
  // Windows answers the simple text for SB_SIMPLEID, Wine for part 0.
  std::wstring text = simple ? read(SB_SIMPLEID) : std::wstring();
  return text.empty() ? read(0) : text;
}

bool StatusBarControl::ParentMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT& /*result*/) {
  if (message == WM_SIZE) {
    SendMessageW(Handle(), WM_SIZE, 0, 0);
    return false;
  }
  if (message != WM_MENUSELECT)
    return false;
  const UINT flags = HIWORD(wParam);
  if (flags == 0xFFFF && lParam == 0) {
    // The menu closed.
    SendMessageW(Handle(), SB_SIMPLE, FALSE, 0);
    return false;
  }
  std::wstring hint;
  // For a submenu the low word is its position, not a command id, and would look up the wrong
  // hint. The empty hint still replaces the last one shown.
  if ((flags & (MF_POPUP | MF_SEPARATOR)) == 0 && hint_)
    hint = hint_(LOWORD(wParam));
  SendMessageW(Handle(), SB_SIMPLE, TRUE, 0);
  SendMessageW(Handle(), SB_SETTEXTW, SB_SIMPLEID | SBT_NOBORDERS,
               reinterpret_cast<LPARAM>(hint.c_str()));
  return false;
}

// --- LabelStyle ------------------------------------------------------------------------------

LabelStyle::~LabelStyle() {
  if (font_ != nullptr) {
    SendMessageW(Handle(), WM_SETFONT, 0, FALSE);
    DeleteObject(font_);
  }
  if (brush_ != nullptr)
    DeleteObject(brush_);
}

void LabelStyle::SetFont(std::wstring_view descriptor) {
  HFONT font = FontFromDescriptor(descriptor);
  if (font == nullptr)
    return;
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (font_ != nullptr)
    DeleteObject(font_);
  font_ = font;
}

void LabelStyle::SetBackColor(COLORREF color) {
  back_ = color;
  if (brush_ != nullptr)
    DeleteObject(brush_);
  // Kept for later paints and owned here: the answer to WM_CTLCOLORSTATIC only lends it.
  brush_ = CreateSolidBrush(color);
  InvalidateRect(Handle(), nullptr, TRUE);
}

void LabelStyle::SetForeColor(COLORREF color) {
  fore_ = color;
  InvalidateRect(Handle(), nullptr, TRUE);
}

COLORREF LabelStyle::TextColor() const {
  // System colours are asked for at each paint, so a change of theme is followed; the label's
  // colour is judged against its own face if it has one.
  const COLORREF text = GetSysColor(COLOR_BTNTEXT);
  if (fore_ == CLR_INVALID)
    return text;
  const COLORREF face = back_ != CLR_INVALID ? back_ : GetSysColor(COLOR_BTNFACE);
  const auto rgb = [](COLORREF color) {
    return Rgb{GetRValue(color), GetGValue(color), GetBValue(color)};
  };
  const Rgb readable = ReadableOn(rgb(fore_), rgb(face), rgb(text));
  return RGB(readable.red, readable.green, readable.blue);
}

bool LabelStyle::ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message != WM_CTLCOLORSTATIC || reinterpret_cast<HWND>(lParam) != Handle())
    return false;
  HDC dc = reinterpret_cast<HDC>(wParam);
  // Always set: a label with a face of its own but no text colour would
  // keep the device context's black, unreadable on a dark face.
  SetTextColor(dc, TextColor());
  if (back_ == CLR_INVALID)
    return false;
  // The text's background and the brush must be the same colour, or the letters would stand in
  // boxes.
  SetBkColor(dc, back_);
  result = reinterpret_cast<LRESULT>(brush_);
  return true;
}

// --- Scale -----------------------------------------------------------------------------------

UINT WindowDpi(HWND window) {
  // GetDpiForWindow is Windows 10's; before it every window has the
  // system's scale.
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // Looked up at run time, or the program would not start on a system whose user32.dll lacks it;
  // static, so the search happens once.
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr && window != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0)
      return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// --- Fonts and colours ---------------------------------------------------------------------

HFONT FontFromDescriptor(std::wstring_view descriptor) {
  // Size in points, face and an optional style, parted by dots: "9.Arial.Bold" gives 9, Arial and
  // Bold. Fewer than two parts, or a size that is not a positive number, gives null. The caller
  // owns the font.
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= descriptor.size()) {
    const std::size_t dot = descriptor.find(L'.', start);
    const std::size_t end = dot == std::wstring_view::npos ? descriptor.size() : dot;
    parts.emplace_back(descriptor.substr(start, end - start));
    if (dot == std::wstring_view::npos)
      break;
    start = dot + 1;
  }
  if (parts.size() < 2)
    return nullptr;
  const int points = _wtoi(parts[0].c_str());
  if (points <= 0)
    return nullptr;
  const bool bold = parts.size() > 2 && _wcsicmp(parts[2].c_str(), L"Bold") == 0;
  const bool italic = parts.size() > 2 && _wcsicmp(parts[2].c_str(), L"Italic") == 0;
  HDC screen = GetDC(nullptr);
  // A negative height asks for the size of the characters without the leading: 9 points at 96 dpi
  // give -12.
  const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE, FALSE,
                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, parts[1].c_str());
}

COLORREF ColorFromValue(int value) {
  // CLR_INVALID stands for no colour of its own, the value that LabelStyle's TextColor and
  // ParentMessage test for.
  switch (value) {
    case 4:
      return RGB(0x00, 0x00, 0x80);
    case 8:
    case 27:
      return GetSysColor(COLOR_BTNFACE);
    default:
      return CLR_INVALID;
  }
}

}  // namespace dravik::win32
