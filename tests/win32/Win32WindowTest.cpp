// SPDX-License-Identifier: BSD-2-Clause
// The Win32 window as the program builds it: the real windows from their
// templates, driven by the form logic, poked with the messages Windows
// sends (BM_CLICK, WM_COMMAND, WM_DROPFILES, keys), the real message box
// and open dialog answered from a timer while their modal loops run.

#include "AboutBox.h"
#include "Application.h"
#include "Commands.h"
#include "Contrast.h"
#include "DravikVersion.h"
#include "FaultyFileSystem.h"
#include "Form1.h"
#include "ProjectsDirectory.h"
#include "TemplateWindow.h"
#include "TemporaryDirectory.h"
#include "Win32Boxes.h"
#include "Win32Faces.h"
#include "Win32TestSupport.h"
#include "Win32Toolkit.h"

#include <gtest/gtest.h>

#include <dlgs.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::win32 {
namespace {

using namespace std::chrono_literals;
using harness::DialogUnitsToPixels;
using harness::FindOwnedWindow;
using harness::PumpUntil;
using harness::WhenWindowAppears;
using harness::WindowText;

// A registry with one installation whose directory the test chooses.
class FakeRegistry final : public RegistryKeyStore {
 public:
  // Runs the real windows under googletest and checks what a user would see on the screen and in
  // the files. MainWindowTest builds a Form1 on the Win32 toolkit; ListDragTest adds the mouse and
  // WorkingDay the question and open dialogs. Tests send messages, then read the controls, the
  // face and the disk. A modal box blocks the call that opens it, so the WhenWindowAppears that
  // answers it has to exist before the command is sent. The later tests start dravik.exe, or this
  // program again, and watch it from outside.
  std::optional<std::string> installDirectory;

  // Without an installDirectory there is no key at all, which is how a machine without an
  // installation looks. The comparison is exact, so case counts.
  bool HasKey(std::string_view keyPath) const override {
    return installDirectory && keyPath == "SOFTWARE\\Powersoft\\Optima\\CurrentVersion";
  }
  std::optional<std::string> StringValue(std::string_view keyPath,
                                         std::string_view valueName) const override {
    // Going through HasKey keeps the two answers consistent: no key, no value.
    if (!HasKey(keyPath) || valueName != "installdir")
      return std::nullopt;
    return installDirectory;
  }
  // The bytes are taken as UTF-8, and the Windows path is used as it is, with no mapping of
  // drives.
  std::filesystem::path LocalPath(std::string_view windowsPath) const override {
    return std::filesystem::path(std::u8string(windowsPath.begin(), windowsPath.end()));
  }
};

// Binary mode keeps the carriage returns, which the comparisons with FormWith depend on. A file
// that cannot be opened gives an empty string, so a comparison with real content fails.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A form holding user functions of those names, each with a prototype
// block but the constructor and destructor.
std::string FormWith(const std::vector<std::string>& names) {
  // Saved files are compared with this text byte for byte, so the CRLF line ends and the order of
  // the blocks are part of the expectation, not decoration.
  std::string text = "@begin Form Form1\r\n   Caption = \"Form1\"\r\n@end;\r\n";
  for (const std::string& name : names) {
    text += "@begin UserFunction " + name + "\r\n{\r\n}\r\n@end;\r\n";
    // A name given here thus yields two blocks that have to travel together when the entry moves;
    // the constructor and destructor yield one.
    if (name != "Form1()" && name != "~Form1()")
      text += "@begin UserFunction \"Prototype for " + name + "\"\r\n@end;\r\n";
  }
  return text + "@begin Object Button1\r\n@end;\r\n";
}

// Five functions, file order not alphabetical, one name with a byte above
// 7F (é in Latin-1).
std::string FiveFunctions() {
  // The hex escape ends at the parenthesis, which is no hex digit, so the name holds the single
  // byte E9.
  return FormWith({"Zeta()", "Form1()", "caf\xe9()", "~Form1()", "alpha()"});
}

std::vector<std::wstring> FileOrder() {
  // The names of FiveFunctions as the list shows them: the byte E9 has become U+00E9. The order is
  // neither alphabetical nor reversed, so a list that sorted by itself would be noticed.
  return {L"Zeta()", L"Form1()", L"caf\u00e9()", L"~Form1()", L"alpha()"};
}

// The main window of a Form1 that is not the program's main form, so
// closing it does not end a message loop.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key is the same for every test in this process, so what an earlier test that ended badly
    // left there has to go before the toolkit and the form read it.
    harness::ForgetSettings(settingsKey);
    toolkit.StartUp(0, nullptr);
    form = std::make_unique<Form1>(toolkit, registry, fileSystem);
    ASSERT_TRUE(form->Create());
    // The tests need the Win32 window behind the face; the cast gives null for another kind, which
    // the next check catches before the handle is used.
    face = dynamic_cast<Win32MainWindow*>(form->MainFace());
    ASSERT_NE(face, nullptr);
    window = face->Handle();
    // Pumps until the window shows, since messages still waiting may be part of its start.
    PumpUntil([&] { return IsWindowVisible(window) != FALSE; });
  }
  void TearDown() override {
    // The order matters: the form uses the toolkit, so it goes first, and the pump handles
    // messages its end left behind. The settings are erased last because a form stores its size as
    // it goes, as SizeAndRecentFilesOutliveTheWindow relies on.
    form.reset();
    harness::Pump(20ms);
    toolkit.ShutDown();
    harness::ForgetSettings(settingsKey);
  }

  // The ids are the template's: 105 is the list, 106 the up button, 107 the down button.
  HWND Control(int id) const { return GetDlgItem(window, id); }
  HWND List() const { return Control(105); }
  // Read through the face, so what is compared has passed through the same class the form logic
  // uses, not through raw list box messages.
  std::vector<std::wstring> Entries() const {
    std::vector<std::wstring> entries;
    for (int index = 0; index < face->List()->Count(); ++index)
      entries.push_back(face->List()->TextAt(index));
    return entries;
  }
  int Selected() const { return static_cast<int>(SendMessageW(List(), LB_GETCURSEL, 0, 0)); }
  // As the user's click on an entry: the list box selects it and tells its
  // parent.
  void SelectByUser(int index) const {
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the notification has to follow by hand; without it
    // the form would still hold the old selection.
    SendMessageW(List(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(105, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(List()));
  }
  // A high word and an lParam of zero mark a menu command. The call returns once the command is
  // done, which for a modal box means after the box has closed.
  void Menu(int id) const { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  // BN_CLICKED is zero as well, so the tool bar's handle in lParam is what sets this apart from a
  // menu command.
  void ToolBarButton(int item) const {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(item, BN_CLICKED),
                 reinterpret_cast<LPARAM>(face->ToolBarHandle()));
  }
  // The handle passes to the window with the message; the test must not free it.
  void Drop(const std::vector<std::filesystem::path>& names) const {
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(harness::MakeDrop(names)), 0);
  }
  bool MenuChecked(int id) const {
    // GetMenuState gives all bits set for an id the menu lacks, so a missing item reads as checked
    // here and as not enabled in MenuEnabled.
    return (GetMenuState(GetMenu(window), static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
  }
  bool MenuEnabled(int id) const {
    return (GetMenuState(GetMenu(window), static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED) == 0;
  }
  bool ToolBarChecked(int item) const {
    // Asked of the control itself, so a test that compares it with MenuChecked shows that the menu
    // and the tool bar agree.
    return SendMessageW(face->ToolBarHandle(), TB_ISBUTTONCHECKED, static_cast<WPARAM>(item), 0) !=
           0;
  }
  bool ToolBarEnabled(int item) const {
    return SendMessageW(face->ToolBarHandle(), TB_ISBUTTONENABLED, static_cast<WPARAM>(item), 0) !=
           0;
  }
  // Writing the same name again puts the first order back, which the tests use to start over from
  // a known file.
  std::filesystem::path WriteForm(const std::string& name = "Form1.wxf") const {
    return directory.Write(name, FiveFunctions());
  }

  TemporaryDirectory directory;
  std::wstring settingsKey = harness::TestSettingsKey();
  // The members are made in this order and destroyed in reverse: the key exists before the toolkit
  // that takes it, and the form, which is given the toolkit, registry and file system, goes before
  // them.
  Win32Toolkit toolkit{L"ID_Form1", L"ID_AboutBox", settingsKey};
  FakeRegistry registry;
  FaultyFileSystem fileSystem;
  std::unique_ptr<Form1> form;
  // Both of these point into what the form owns, so they are stale once the form is reset and have
  // to be fetched again from a new one.
  Win32MainWindow* face = nullptr;
  HWND window = nullptr;
};

// The handle still belongs to the window: it may be measured or selected, but not deleted.
HFONT FontOf(HWND window) {
  return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
}

LOGFONTW LogFontOf(HWND window) {
  LOGFONTW font{};
  GetObjectW(FontOf(window), sizeof(font), &font);
  return font;
}

// Eight points at 96 dots per inch are 8 * 96 / 72 = 10.67, rounded to 11. The font checks compare
// with the negated result, because a negative lfHeight means the height of the characters without
// the internal leading.
int PointsToPixels(int points) {
  HDC screen = GetDC(nullptr);
  const int pixels = MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return pixels;
}

DWORD StyleOf(HWND window) {
  return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}
DWORD ExStyleOf(HWND window) {
  return static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
}

// Four separate checks, so a failure names the edge that is off and shows both values.
void ExpectRectEq(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

// "Version 1.0" as the build's version gives it.
std::wstring VersionLine() {
  const std::string_view line = DRAVIK_VERSION_LINE;
  // Widened character by character, which is right for plain ASCII text.
  return std::wstring(line.begin(), line.end());
}

// --- The templates as the resource script gives them ---------------------------------------

TEST(DialogTemplates, MainWindowIsAsGiven) {
  // The whole structure is compared, so a field left at its default here is also an expectation:
  // that the template has zero or nothing there.
  harness::DialogTemplate expected;
  // Visible, caption, system menu, minimize and maximize box, font given;
  // accepts dropped files.
  expected.style = 0x10CB0040;
  expected.exStyle = 0x10;
  expected.cx = 181;
  expected.cy = 163;
  expected.caption = L"Dravik";
  expected.pointSize = 8;
  expected.face = L"MS Sans Serif";
  // Each row gives id, class, text, style, extended style, then x, y, width and height in dialog
  // units. The order of the rows counts, and the dialog manager's Tab order follows it too.
  expected.items = {
      {105, L"ListBox", L"", 0x50A10143, 0x200, 0, 25, 180, 80},
      {106, L"Button", L"", 0x50010080, 0, 15, 110, 24, 22},
      {107, L"Button", L"", 0x50010080, 0, 50, 110, 24, 22},
  };
  EXPECT_EQ(harness::ReadDialogTemplate(L"ID_Form1"), expected);
}

TEST(DialogTemplates, AboutBoxIsAsGiven) {
  harness::DialogTemplate expected;
  // The extended style is not set here, so the comparison demands that the box has none.
  expected.style = 0x10C80040;
  expected.cx = 143;
  expected.cy = 112;
  expected.caption = L"About Dravik";
  expected.pointSize = 10;
  expected.face = L"MS Sans Serif";
  expected.items = {
      {101, L"Static", L"", 0x50020B03, 0x20, 5, 5, 45, 45},
      {102, L"Static", L"Dravik", 0x50000101, 0, 55, 15, 84, 15},
      {103, L"Static", VersionLine(), 0x50000101, 0, 55, 30, 84, 8},
      {104, L"Static", L"Copyright \u00a9 2026 the Dravik developers. All rights reserved.",
       0x50000100, 0, 5, 55, 130, 20},
      {105, L"Button", L"OK", 0x50010000, 0, 50, 90, 43, 15},
      {106, L"Static", L"Made for Power++ developers.", 0x50000101, 0, 5, 75, 133, 11},
  };
  EXPECT_EQ(harness::ReadDialogTemplate(L"ID_AboutBox"), expected);
}

// --- The window from its template -----------------------------------------------------

TEST_F(MainWindowTest, ClientAreaIsTheTemplateSizeInDialogUnitsOfItsFont) {
  const LOGFONTW font = LogFontOf(window);
  EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
  // The height is computed from the screen's own resolution, so the check holds at other scales as
  // well.
  EXPECT_EQ(font.lfHeight, -PointsToPixels(8));
  RECT client{};
  GetClientRect(window, &client);
  // A client rectangle starts at 0, 0, so the template's size alone gives the expected one. Using
  // the window's real font keeps this right where the system puts another font in place of the
  // named one.
  ExpectRectEq(client, DialogUnitsToPixels(FontOf(window), 0, 0, 181, 163));
  EXPECT_EQ(WindowText(window), L"Dravik");
  // The menu bar lies above the client area, not in it.
  EXPECT_NE(GetMenu(window), nullptr);
}

// Where the controls stand once made (the styles are the template's, below;
// a list box manages its own border and scroll bar bits).
struct ControlCase {
  const char* name;
  int id;
  const wchar_t* className;
  RECT dialogUnits;  // left, top, width, height
};

// Found by googletest through argument-dependent lookup; failures then show the row's name, not a
// dump of its bytes.
void PrintTo(const ControlCase& row, std::ostream* out) {
  *out << row.name;
}

// Takes the window from MainWindowTest and the row from the parameter, so each row gets a window
// of its own.
class MainWindowControls : public MainWindowTest,
                           public ::testing::WithParamInterface<ControlCase> {};

TEST_P(MainWindowControls, StandAsTheTemplateGivesThem) {
  const ControlCase& row = GetParam();
  HWND control = Control(row.id);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(harness::ClassName(control), row.className);
  // The right and bottom of this RECT hold a width and a height, which is why they go to
  // DialogUnitsToPixels in those places.
  const RECT& units = row.dialogUnits;
  ExpectRectEq(
      harness::ChildRect(control),
      DialogUnitsToPixels(FontOf(window), units.left, units.top, units.right, units.bottom));
}

const ControlCase mainControls[] = {
    {"ListBox", 105, L"ListBox", {0, 25, 180, 80}},
    {"UpButton", 106, L"Button", {15, 110, 24, 22}},
    {"DownButton", 107, L"Button", {50, 110, 24, 22}},
};

INSTANTIATE_TEST_SUITE_P(Template, MainWindowControls, ::testing::ValuesIn(mainControls),
                         [](const ::testing::TestParamInfo<ControlCase>& info) {
                           // The name becomes part of the test's name, where googletest accepts
                           // letters, digits and underscores, so a new row needs a name without
                           // spaces.
                           return std::string(info.param.name);
                         });

TEST_F(MainWindowTest, WindowToolBarAndStatusBarHaveTheirStyles) {
  // Visible, caption, system menu, minimize and maximize box, and the
  // sizing border the window gains once made; accepts dropped files.
  EXPECT_EQ(StyleOf(window) & 0x10CB0040u, 0x10CB0040u);
  // Checked apart from the template's bits, because the template itself does not carry the sizing
  // border.
  EXPECT_EQ(StyleOf(window) & WS_THICKFRAME, static_cast<DWORD>(WS_THICKFRAME));
  EXPECT_EQ(ExStyleOf(window) & WS_EX_ACCEPTFILES, static_cast<DWORD>(WS_EX_ACCEPTFILES));

  HWND toolBar = face->ToolBarHandle();
  ASSERT_NE(toolBar, nullptr);
  // Masked, so the named bits must be set while the control is free to add others of its own.
  EXPECT_EQ(StyleOf(toolBar) & 0x50000951u, 0x50000951u);
  EXPECT_EQ(SendMessageW(toolBar, TB_BUTTONCOUNT, 0, 0), 3);
  const RECT toolBarRect = harness::ChildRect(toolBar);
  EXPECT_EQ(toolBarRect.top, 0);
  // The template leaves room at the top for the tool bar; if it grew taller than that, it would
  // cover the first entries.
  EXPECT_LE(toolBarRect.bottom, harness::ChildRect(List()).top);

  HWND status = face->Status()->Handle();
  EXPECT_EQ(StyleOf(status) & 0x50000103u, 0x50000103u);
  // Inside the template's area, below the arrow buttons.
  RECT client{};
  GetClientRect(window, &client);
  const RECT statusRect = harness::ChildRect(status);
  // The status bar has to end exactly at the client edge and start below the arrow buttons, so it
  // neither hides them nor leaves a strip under itself.
  EXPECT_EQ(statusRect.bottom, client.bottom);
  EXPECT_GE(statusRect.top, harness::ChildRect(Control(106)).bottom);
}

// The manifest of the resources asks for common controls 6, the system's
// own look: the controls come from its library then, and its buttons
// answer what only version 6 knows (the first version's buttons, from
// user32, do not).
TEST_F(MainWindowTest, CommonControlsSixThroughTheManifest) {
  // A size of zero asks for the ideal width as well as the height; a button that does not know the
  // message leaves it at zero and answers FALSE.
  SIZE ideal{};
  EXPECT_TRUE(SendMessageW(Control(106), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
  EXPECT_GT(ideal.cx, 0);
}

TEST_F(MainWindowTest, MenuHoldsTheCommandsInOrder) {
  HMENU bar = GetMenu(window);
  ASSERT_EQ(GetMenuItemCount(bar), 3);
  // Reads by position, so separators can be looked at too: they have an empty text and the id 0,
  // which is how they stand in the tables below.
  const auto text = [](HMENU menu, int position) {
    wchar_t buffer[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), buffer, 64, MF_BYPOSITION);
    return std::wstring(buffer);
  };
  EXPECT_EQ(text(bar, 0), L"&File");
  EXPECT_EQ(text(bar, 1), L"&Edit");
  EXPECT_EQ(text(bar, 2), L"&About");
  // About is a command right in the bar; an item that opens a submenu would give an id of -1 here.
  EXPECT_EQ(GetMenuItemID(bar, 2), 1006u);
  HMENU edit = GetSubMenu(bar, 1);
  ASSERT_EQ(GetMenuItemCount(edit), 4);
  const std::pair<const wchar_t*, UINT> editItems[] = {{L"&Undo\tCtrl+Z", 1010},
                                                       {L"&Redo\tCtrl+Y", 1011},
                                                       {L"", 0},
                                                       {L"Show &Changes...\tCtrl+D", 1012}};
  for (int position = 0; position < 4; ++position) {
    // The position is streamed into the message, since a failure inside a loop would not otherwise
    // say which item it was.
    EXPECT_EQ(text(edit, position), editItems[position].first) << position;
    EXPECT_EQ(GetMenuItemID(edit, position), editItems[position].second) << position;
  }
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(file), 5);
  // The keys in the shortcut column, after a tab.
  const std::pair<const wchar_t*, UINT> items[] = {{L"&Open\tCtrl+O", 1001},
                                                   {L"Sa&ve\tCtrl+S", 1002},
                                                   {L"&Sort", 1003},
                                                   {L"", 0},
                                                   {L"E&xit", 1005}};
  for (int position = 0; position < 5; ++position) {
    EXPECT_EQ(text(file, position), items[position].first) << position;
    EXPECT_EQ(GetMenuItemID(file, position), items[position].second) << position;
  }
}

TEST_F(MainWindowTest, BeforeAnyLoadSaveAndSortAreOffNowhere) {
  // Opening and leaving need no file, so they are on; saving and sorting need one. The tool bar's
  // buttons 100, 101 and 102 go with the menu's 1001, 1002 and 1003.
  EXPECT_TRUE(MenuEnabled(1001));
  EXPECT_FALSE(MenuEnabled(1002));
  EXPECT_FALSE(MenuEnabled(1003));
  EXPECT_TRUE(MenuEnabled(1005));
  EXPECT_TRUE(ToolBarEnabled(100));
  EXPECT_FALSE(ToolBarEnabled(101));
  EXPECT_FALSE(ToolBarEnabled(102));
  EXPECT_EQ(SendMessageW(List(), LB_GETCOUNT, 0, 0), 0);
}

TEST_F(MainWindowTest, MenuHintsShowInTheStatusBar) {
  HMENU file = GetSubMenu(GetMenu(window), 0);
  const auto select = [&](UINT id, UINT flags, HMENU menu) {
    // The message Windows sends as the highlight moves through a menu. It is handled before
    // SendMessageW returns, so the text can be read at once.
    SendMessageW(window, WM_MENUSELECT, MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(menu));
    return face->Status()->Text();
  };
  EXPECT_EQ(select(1001, MF_STRING, file), L"Open a \"wxf\" file and sort it");
  EXPECT_EQ(select(1002, MF_STRING | MF_GRAYED, file), L"Save changes");
  // An item without a hint must clear the one before it: the text of Save would otherwise stay.
  EXPECT_EQ(select(1003, MF_STRING | MF_GRAYED, file), L"");
  EXPECT_EQ(select(1005, MF_STRING, file), L"Exit Dravik");
  EXPECT_EQ(select(1006, MF_STRING, GetMenu(window)), L"");
  // FFFF with no menu says that the menu has closed; the status bar then has to leave its simple
  // mode, in which it shows the hint alone.
  select(0xFFFF, 0xFFFF, nullptr);
  EXPECT_EQ(SendMessageW(face->Status()->Handle(), SB_ISSIMPLE, 0, 0), FALSE);
}

TEST_F(MainWindowTest, KeysGoThroughTheDialogManager) {
  Drop({WriteForm()});
  SetFocus(List());
  // Keys go to the control with the focus, so nothing is pressed before it has arrived.
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == List(); }, 5s));
  const auto press = [&](UINT key) {
    // Posted and not sent, so the keys pass through PumpUntil and its call to the dialog manager.
    // The lParam holds a repeat count of 1; the release also sets the two top bits, for a key that
    // was down and is going up.
    PostMessageW(GetFocus(), WM_KEYDOWN, key, 0x00000001);
    PostMessageW(GetFocus(), WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
  };
  const auto focusComesTo = [&](HWND control) {
    return PumpUntil([&] { return GetFocus() == control; }, 5s);
  };
  // Tab walks the template's tab stops: the list, then the arrow buttons.
  press(VK_TAB);
  EXPECT_TRUE(focusComesTo(Control(106)));
  press(VK_TAB);
  EXPECT_TRUE(focusComesTo(Control(107)));
  press(VK_TAB);
  EXPECT_TRUE(focusComesTo(List()));
  // The main window has no cancel or default button: Escape and Enter
  // leave it standing and the list as it was.
  press(VK_ESCAPE);
  press(VK_RETURN);
  // The test is that nothing happens, so there is no condition to wait for; a set time gives a
  // wrong reaction the chance to show.
  harness::Pump(100ms);
  EXPECT_TRUE(form->Exists());
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(Entries(), FileOrder());
}

// A key as the user presses it, through the queue: the modifier held (the
// thread's key state, which the accelerators read), the key's messages.
void PressWithModifier(HWND focus, UINT modifier, UINT key) {
  BYTE state[256] = {};
  // Starts from the thread's present state, so the other keys keep theirs; the high bit of a byte
  // means that the key is down.
  GetKeyboardState(state);
  state[modifier] = 0x80;
  SetKeyboardState(state);
  const bool alt = modifier == VK_MENU;
  // With Alt held, Windows sends the WM_SYSKEY messages and sets bit 29 of lParam, the context
  // code.
  const LPARAM down = alt ? 0x20000001 : 0x00000001;
  PostMessageW(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, down);
  // The accelerator reads the key state while the message is translated, so the queue has to be
  // emptied before the modifier is let go below.
  harness::Pump(50ms);
  PostMessageW(focus, alt ? WM_SYSKEYUP : WM_KEYUP, key, down | static_cast<LPARAM>(0xC0000000));
  harness::Pump(20ms);
  // Without this the modifier would stay down for this thread, and later keys would be taken as
  // shortcuts.
  state[modifier] = 0;
  SetKeyboardState(state);
}

TEST_F(MainWindowTest, AltDownThenCtrlSSavesTheFirstEntryMovedDown) {
  const std::filesystem::path file = WriteForm();
  Drop({file});
  SetFocus(List());
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == List(); }, 5s));
  // Alt+Down moves the selected entry, so the selection comes first: Zeta() at 0 goes to 1 and
  // Form1() comes up.
  SelectByUser(0);
  PressWithModifier(GetFocus(), VK_MENU, VK_DOWN);
  EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"Form1()", L"Zeta()", L"caf\u00e9()",
                                                  L"~Form1()", L"alpha()"}));
  PressWithModifier(GetFocus(), VK_CONTROL, 'S');
  // The saved file equals one written in the new order from the start, so blocks and prototypes
  // moved together and the Latin-1 byte survived.
  EXPECT_EQ(ReadBytes(file), FormWith({"Form1()", "Zeta()", "caf\xe9()", "~Form1()", "alpha()"}));
  EXPECT_TRUE(std::filesystem::exists(directory / "Form1.bak"));
  // A save does not let go of the selection: the same entry moves back up from 1 to 0.
  PressWithModifier(GetFocus(), VK_MENU, VK_UP);
  EXPECT_EQ(Entries(), FileOrder());
}

TEST_F(MainWindowTest, CtrlSDoesNothingWhileSaveIsOff) {
  // The file lies in the directory but is not dropped, so no form is loaded and Save is off.
  const std::filesystem::path file = WriteForm();
  SetFocus(List());
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == List(); }, 5s));
  PressWithModifier(GetFocus(), VK_CONTROL, 'S');
  // The item is disabled, so the key is too; a save would have reported
  // that nothing is loaded.
  EXPECT_EQ(FindOwnedWindow(window, L"Error"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(directory / "Form1.bak"));
  EXPECT_EQ(ReadBytes(file), FiveFunctions());
}

TEST_F(MainWindowTest, MenuOpenedByItsKeyShowsTheFirstHint) {
  std::wstring shown;
  WhenWindowAppears answer(
      [] {
        // The system gives its popup menus this window class. The search covers the whole desktop,
        // hence the check that the window shows.
        HWND popup = FindWindowW(L"#32768", nullptr);
        return popup != nullptr && IsWindowVisible(popup) ? popup : nullptr;
      },
      [&](HWND) {
        shown = face->Status()->Text();
        // The menu runs a modal loop of its own; ending it is what lets the pump below return.
        EndMenu();
      });
  // Alt+F: the File menu opens with its first item highlighted.
  PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, L'f');
  // Dispatching the posted command enters the menu's loop inside this call, and the timer of the
  // answer fires from there. The five seconds count just between messages, not within that loop.
  ASSERT_TRUE(PumpUntil([&] { return answer.Done(); }, 5s));
  EXPECT_EQ(shown, L"Open a \"wxf\" file and sort it");
}

TEST_F(MainWindowTest, FirstToolBarButtonAloneHasItsTooltip) {
  HWND tooltips = reinterpret_cast<HWND>(SendMessageW(face->ToolBarHandle(), TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tooltips, nullptr);
  // The tooltip control asks the tool bar for each tool's text, and the
  // tool bar asks its parent (TTN_GETDISPINFO), as when the pointer rests.
  const auto tooltip = [&](UINT_PTR item) {
    wchar_t text[128] = {};
    TTTOOLINFOW tool{};
    // The tool is found by the pair of owner window and id; the size tells the control which
    // layout of the structure it gets, and 128 is the room in the buffer.
    tool.cbSize = sizeof(tool);
    tool.hwnd = face->ToolBarHandle();
    tool.uId = item;
    tool.lpszText = text;
    SendMessageW(tooltips, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    return std::wstring(tool.lpszText != nullptr ? tool.lpszText : L"");
  };
  // Just button 100 has a text; for the others the empty answer is the expected one.
  EXPECT_EQ(tooltip(100), L"Open and sort a wxf file");
  EXPECT_EQ(tooltip(101), L"");
  EXPECT_EQ(tooltip(102), L"");
}

// --- Loading, moving, saving ---------------------------------------------------------------

TEST_F(MainWindowTest, DroppedFormFillsTheListInFileOrderAsLatin1) {
  const std::filesystem::path path = WriteForm();
  Drop({path});
  // The sorted style of the list box never reorders what goes in by index.
  EXPECT_EQ(Entries(), FileOrder());
  // Loading selects the first entry, so the arrow buttons have something to move at once.
  EXPECT_EQ(Selected(), 0);
  // The caption is the file's name without its extension.
  EXPECT_EQ(WindowText(window), L"Form1");
  EXPECT_TRUE(MenuEnabled(1002));
  EXPECT_TRUE(MenuEnabled(1003));
  EXPECT_TRUE(ToolBarEnabled(101));
  EXPECT_TRUE(ToolBarEnabled(102));
}

TEST_F(MainWindowTest, ArrowButtonsMoveTheSelectedEntry) {
  Drop({WriteForm()});
  // The entry at 2 goes up to 1, then with two presses of the other button down to 3. The
  // selection has to go with it, or the second press would move a neighbour.
  SelectByUser(2);
  SendMessageW(Control(106), BM_CLICK, 0, 0);
  EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"Zeta()", L"caf\u00e9()", L"Form1()",
                                                  L"~Form1()", L"alpha()"}));
  EXPECT_EQ(Selected(), 1);
  SendMessageW(Control(107), BM_CLICK, 0, 0);
  SendMessageW(Control(107), BM_CLICK, 0, 0);
  EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"Zeta()", L"Form1()", L"~Form1()",
                                                  L"caf\u00e9()", L"alpha()"}));
  EXPECT_EQ(Selected(), 3);
}

struct SaveCase {
  const char* name;
  bool fromToolBar;
};

void PrintTo(const SaveCase& row, std::ostream* out) {
  *out << row.name;
}

class MainWindowSave : public MainWindowTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(MainWindowSave, WritesTheListedOrderAndKeepsTheOldFile) {
  const std::filesystem::path path = WriteForm();
  Drop({path});
  // The last entry, alpha(), goes up over ~Form1(), so the order to be saved differs from the
  // file's.
  SelectByUser(4);
  SendMessageW(Control(106), BM_CLICK, 0, 0);
  if (GetParam().fromToolBar)
    ToolBarButton(101);
  else
    Menu(1002);
  // The backup holds the file as it was before the save, byte for byte.
  EXPECT_EQ(ReadBytes(directory / "Form1.bak"), FiveFunctions());
  // Read back: the window lists what was written.
  Drop({path});
  EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"Zeta()", L"Form1()", L"caf\u00e9()", L"alpha()",
                                                  L"~Form1()"}));
}

const SaveCase saveCases[] = {{"FromTheMenu", false}, {"FromTheToolBar", true}};

INSTANTIATE_TEST_SUITE_P(Commands, MainWindowSave, ::testing::ValuesIn(saveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(MainWindowTest, SortChecksTheItemAndPressesTheToolBarButton) {
  Drop({WriteForm()});
  // Sorted, the constructor and destructor come first and the others follow without regard to
  // case, so alpha() stands before Zeta().
  Menu(1003);
  EXPECT_TRUE(MenuChecked(1003));
  EXPECT_TRUE(ToolBarChecked(102));
  EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"Form1()", L"~Form1()", L"alpha()",
                                                  L"caf\u00e9()", L"Zeta()"}));
  // Pressing the tool bar's button switches the mode off again and brings back the file's order;
  // the sorted one is not kept.
  ToolBarButton(102);
  EXPECT_FALSE(MenuChecked(1003));
  EXPECT_FALSE(ToolBarChecked(102));
  EXPECT_EQ(Entries(), FileOrder());
}

// --- Dropped files --------------------------------------------------------------------------

struct DropCase {
  const char* name;
  // Written in this order and dropped in it too.
  std::vector<std::string> files;
  // The error box's text; empty when the drop loads the (first) file.
  std::wstring message;
};

void PrintTo(const DropCase& row, std::ostream* out) {
  *out << row.name;
}

// Each row starts with a new, empty window, so an entry in the list can come just from the row's
// own drop.
class MainWindowDrop : public MainWindowTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(MainWindowDrop, LoadsOneFormFileOrTellsWhy) {
  const DropCase& row = GetParam();
  std::vector<std::filesystem::path> paths;
  for (const std::string& name : row.files)
    paths.push_back(directory.Write(name, FiveFunctions()));
  std::wstring shown;
  bool iconIsStop = false;
  // Set up for the rows that load as well: should an error box come up there, it would be
  // answered, not left waiting, and Done would tell.
  WhenWindowAppears answer(
      [&] { return FindOwnedWindow(window, L"Error"); },
      [&](HWND box) {
        // The text of a message box sits in its child with the id FFFF, and its icon is read from
        // the child 440.
        shown = WindowText(GetDlgItem(box, 0xFFFF));
        HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageW(box, 0x440, STM_GETICON, 0, 0));
        // System icons are shared, so loading the same one again gives the same handle and the two
        // can be compared.
        iconIsStop = icon != nullptr && icon == LoadIconW(nullptr, IDI_HAND);
        // Posted, so the timer's callback has returned before the box starts to close.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      });
  Drop(paths);
  if (row.message.empty()) {
    EXPECT_FALSE(answer.Done());
    EXPECT_EQ(Entries(), FileOrder());
    return;
  }
  EXPECT_TRUE(answer.Done());
  EXPECT_EQ(shown, row.message);
  EXPECT_TRUE(iconIsStop);
  // A refused drop loads nothing, not even the first of two files, and leaves the caption alone.
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(WindowText(window), L"Dravik");
}

const DropCase dropCases[] = {
    {"OneFormFile", {"Form1.wxf"}, L""},
    {"ExtensionInCapitals", {"FORM1.WXF"}, L""},
    {"TwoFiles", {"Form1.wxf", "Form2.wxf"}, L"Can only process one file at a time."},
    {"TextFile", {"notes.txt"}, L"Can only process \".wxf\" files."},
};

INSTANTIATE_TEST_SUITE_P(Files, MainWindowDrop, ::testing::ValuesIn(dropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) {
                           return std::string(info.param.name);
                         });

// --- The open dialog --------------------------------------------------------------------------

TEST_F(MainWindowTest, OpenDialogStartsInTheProjectsDirectoryAndLoadsTheChoice) {
  const std::filesystem::path projects = directory / "Projects";
  std::filesystem::create_directory(projects);
  const std::filesystem::path path = projects / "Chosen.wxf";
  { std::ofstream(path, std::ios::binary) << FiveFunctions(); }
  // The registry value ends with a backslash, and the folder Projects below it is the one to be
  // found. It is looked up again here because the form was created before the value was set.
  registry.installDirectory = directory.Path().string() + "\\";
  form->FindProjectsDirectory();
  Menu(1003);  // sort mode on: Open switches it off

  std::wstring title;
  std::wstring folder;
  std::wstring filter;
  WhenWindowAppears answer(
      [&] { return FindOwnedWindow(window, L"Select a wxf file to process"); },
      [&](HWND dialog) {
        // All of it is read while the dialog is still open; after the answer its windows are gone.
        title = WindowText(dialog);
        wchar_t buffer[MAX_PATH] = {};
        SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(buffer));
        folder = buffer;
        filter = WindowText(GetDlgItem(dialog, cmb1));
        // cmb13 is the dialog's box for the file name and cmb1 the one for the file types. A bare
        // name is enough, which also shows that the dialog stands in the expected folder.
        SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(L"Chosen.wxf"));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      });
  Menu(1001);
  // An assertion, because the values checked below were filled in by the answer.
  ASSERT_TRUE(answer.Done());
  // Compared as paths, so the kind of separator makes no difference.
  EXPECT_EQ(std::filesystem::path(folder), projects);
  EXPECT_EQ(filter, L"Power++ WXF files (*.wxf)");
  EXPECT_EQ(WindowText(window), L"Chosen");
  EXPECT_EQ(Entries(), FileOrder());
  EXPECT_FALSE(MenuChecked(1003));
  EXPECT_FALSE(ToolBarChecked(102));
}

TEST_F(MainWindowTest, CancelledOpenDialogChangesNothing) {
  Drop({WriteForm()});
  // Sorting is on before the dialog opens. A successful open switches it off, so finding it still
  // on shows that the cancel came through without touching anything.
  Menu(1003);
  WhenWindowAppears answer([&] { return FindOwnedWindow(window, L"Select a wxf file to process"); },
                           [&](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
  Menu(1001);
  ASSERT_TRUE(answer.Done());
  EXPECT_TRUE(MenuChecked(1003));
  EXPECT_EQ(WindowText(window), L"Form1");
  EXPECT_EQ(Entries().size(), 5u);
}

// --- The about box ------------------------------------------------------------------------------

struct AboutEndCase {
  const char* name;
  // Ends the open about box, from within its modal loop.
  void (*end)(HWND box);
};

void PrintTo(const AboutEndCase& row, std::ostream* out) {
  *out << row.name;
}

class AboutBoxEnd : public MainWindowTest, public ::testing::WithParamInterface<AboutEndCase> {};

TEST_P(AboutBoxEnd, EndsTheModalBoxAndLeavesTheWindowAsItWas) {
  Drop({WriteForm()});
  // Starts with the value that fails, so the check below cannot pass unless the answer has looked
  // at the window.
  bool mainTookInput = true;
  WhenWindowAppears answer([&] { return FindOwnedWindow(window, L"About Dravik"); },
                           [&](HWND box) {
                             mainTookInput = IsWindowEnabled(window) != FALSE;
                             GetParam().end(box);
                           });
  // Posted, so the box's modal loop runs inside PumpUntil. The wait also asks for the main window
  // to be enabled again, which a box that vanished without ending properly would not give.
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(1006, 0), 0);
  ASSERT_TRUE(PumpUntil([&] {
    return answer.Done() && FindOwnedWindow(window, L"About Dravik") == nullptr &&
           IsWindowEnabled(window);
  }));
  EXPECT_FALSE(mainTookInput);
  EXPECT_EQ(Entries(), FileOrder());
  EXPECT_EQ(WindowText(window), L"Form1");
}

const AboutEndCase aboutEndCases[] = {
    {"OkButton", [](HWND box) { SendMessageW(GetDlgItem(box, 105), BM_CLICK, 0, 0); }},
    // Through the message queue, as a key press comes, so the dialog
    // manager sees it.
    {"EscapeKey",
     [](HWND box) {
       // The key goes to the control that has the focus, as a real one would, and to the box
       // itself where none has it.
       HWND focus = GetFocus();
       PostMessageW(focus != nullptr ? focus : box, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
     }},
    {"EnterKey",
     [](HWND box) {
       HWND focus = GetFocus();
       PostMessageW(focus != nullptr ? focus : box, WM_KEYDOWN, VK_RETURN, 0x001C0001);
     }},
    {"CloseBox", [](HWND box) { PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); }},
};

INSTANTIATE_TEST_SUITE_P(Ways, AboutBoxEnd, ::testing::ValuesIn(aboutEndCases),
                         [](const ::testing::TestParamInfo<AboutEndCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(MainWindowTest, AboutBoxIsItsTemplateWithItsFonts) {
  // Collected while the box is open and checked after it has closed: its windows are gone by then,
  // and a failing assertion inside the answer would leave just the lambda, with the box still
  // waiting.
  struct Seen {
    RECT client{};
    RECT expectedClient{};
    DWORD style = 0;
    std::map<int, std::wstring> texts;
    std::map<int, LOGFONTW> fonts;
    std::map<int, RECT> rects;
    std::map<int, RECT> expectedRects;
    bool hasIcon = false;
  } seen;
  WhenWindowAppears answer(
      [&] { return FindOwnedWindow(window, L"About Dravik"); },
      [&](HWND box) {
        GetClientRect(box, &seen.client);
        HFONT font = FontOf(box);
        // Dialog units follow the box's own font. The controls with other fonts, such as 102, are
        // placed by it too, so the same font serves below.
        seen.expectedClient = DialogUnitsToPixels(font, 0, 0, 143, 112);
        seen.style = StyleOf(box);
        const std::pair<int, RECT> controls[] = {{101, {5, 5, 45, 45}},   {102, {55, 15, 84, 15}},
                                                 {103, {55, 30, 84, 8}},  {104, {5, 55, 130, 20}},
                                                 {105, {50, 90, 43, 15}}, {106, {5, 75, 133, 11}}};
        for (const auto& [id, units] : controls) {
          HWND control = GetDlgItem(box, id);
          seen.texts[id] = WindowText(control);
          seen.fonts[id] = LogFontOf(control);
          seen.rects[id] = harness::ChildRect(control);
          seen.expectedRects[id] =
              DialogUnitsToPixels(font, units.left, units.top, units.right, units.bottom);
        }
        // The key 0 stands for the box itself, as none of the controls listed has that id.
        seen.fonts[0] = LogFontOf(box);
        seen.hasIcon = SendDlgItemMessageW(box, 101, STM_GETICON, 0, 0) != 0;
        // The last step: it ends the modal loop, so the Menu call below returns.
        SendMessageW(GetDlgItem(box, 105), BM_CLICK, 0, 0);
      });
  Menu(1006);
  ASSERT_TRUE(answer.Done());
  ExpectRectEq(seen.client, seen.expectedClient);
  EXPECT_EQ(seen.style & 0x10C80040u, 0x10C80040u);
  // The box can be neither resized nor minimized, so these bits have to be missing, which the
  // masked check above would not show.
  EXPECT_EQ(seen.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
  for (const auto& [id, rect] : seen.rects) {
    SCOPED_TRACE(id);
    ExpectRectEq(rect, seen.expectedRects[id]);
  }
  EXPECT_EQ(seen.texts[102], L"Dravik");
  EXPECT_EQ(seen.texts[103], VersionLine());
  EXPECT_EQ(seen.texts[104], L"Copyright \u00a9 2026 the Dravik developers. All rights reserved.");
  EXPECT_EQ(seen.texts[105], L"OK");
  EXPECT_TRUE(seen.hasIcon);
  EXPECT_STREQ(seen.fonts[0].lfFaceName, L"MS Sans Serif");
  // Ten points at 96 dots per inch are 13 pixels, so the expected height there is -13.
  EXPECT_EQ(seen.fonts[0].lfHeight, -PointsToPixels(10));
  EXPECT_STREQ(seen.fonts[102].lfFaceName, L"Garamond");
  EXPECT_EQ(seen.fonts[102].lfHeight, -PointsToPixels(16));
  EXPECT_EQ(seen.fonts[102].lfWeight, FW_BOLD);
  EXPECT_STREQ(seen.fonts[103].lfFaceName, L"MS Sans Serif");
  EXPECT_EQ(seen.fonts[103].lfHeight, -PointsToPixels(8));
  EXPECT_STREQ(seen.fonts[106].lfFaceName, L"Times New Roman");
  EXPECT_EQ(seen.fonts[106].lfHeight, -PointsToPixels(9));
}

// --- Dragging an entry inside the list -------------------------------------------------------

class ListDragTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // The window has to exist before a file can be dropped on it, so the base goes first.
    MainWindowTest::SetUp();
    // Registered by name and numbered by the system while it runs, so the value has to be asked
    // for and cannot be a constant.
    dragListMessage = RegisterWindowMessageW(DRAGLISTMSGSTRING);
    Drop({WriteForm()});
  }

  RECT ItemRect(int index) const {
    RECT item{};
    // Client coordinates of the list as it is scrolled now, so a rectangle is out of date once the
    // list has moved.
    SendMessageW(List(), LB_GETITEMRECT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
    return item;
  }
  // A point of the list in screen coordinates: in the upper or lower half of
  // an entry, or where the gap below the last entry lies.
  POINT OnEntry(int index, bool lowerHalf = false) const {
    const RECT item = ItemRect(index);
    // Two pixels inside the edge, so the point is clearly in its half whatever the height of the
    // entries.
    POINT point{(item.left + item.right) / 2, lowerHalf ? item.bottom - 2 : item.top + 2};
    ClientToScreen(List(), &point);
    return point;
  }
  POINT BelowTheEntries() const {
    POINT point = OnEntry(face->List()->Count() - 1, true);
    // The middle of nowhere in the list: the last entry's lower half moved down by the height of
    // one entry.
    point.y += ItemRect(0).bottom - ItemRect(0).top;
    return point;
  }
  POINT OutsideTheWindow() const {
    RECT frame{};
    GetWindowRect(window, &frame);
    // Thirty pixels to the right of the frame, at half its height, so it is beyond the border and
    // not just outside the client area.
    return POINT{frame.right + 30, (frame.top + frame.bottom) / 2};
  }

  // The drag list's own notification, as it sends it to the list's parent.
  LRESULT Notify(UINT notification, POINT screenPoint) const {
    DRAGLISTINFO info{};
    info.uNotification = notification;
    info.hWnd = List();
    info.ptCursor = screenPoint;
    // The parent gets the list's id in wParam. What it returns is its answer to the drag list: for
    // DL_BEGINDRAG, whether the drag may begin.
    return SendMessageW(window, dragListMessage, 105, reinterpret_cast<LPARAM>(&info));
  }
  // A whole drag in drag-list notifications: pressed on one entry, moved
  // past the drag threshold, then to the point, dropped there.
  void DragByNotifications(int from, POINT to) const {
    const POINT press = OnEntry(from);
    SelectByUser(from);
    // An ASSERT inside a helper leaves just the helper; the test that called it goes on to its own
    // checks.
    ASSERT_TRUE(Notify(DL_BEGINDRAG, press));
    // The first move stays near the start and serves to pass the threshold; the second chooses the
    // gap.
    Notify(DL_DRAGGING, POINT{press.x, press.y + 8});
    Notify(DL_DRAGGING, to);
    Notify(DL_DROPPED, to);
  }

  // The user's mouse on the list box: the cursor where the drag list reads
  // it, and the button messages the list box gets.
  void Mouse(UINT message, POINT screenPoint) const {
    // The cursor is moved before the message goes out, so the position the drag list reads and the
    // one in the message agree.
    SetCursorPos(screenPoint.x, screenPoint.y);
    POINT client = screenPoint;
    ScreenToClient(List(), &client);
    // At the release the button is no longer held, so its flag is missing from wParam.
    SendMessageW(List(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                 MAKELPARAM(client.x, client.y));
  }
  void Press(POINT point) const { Mouse(WM_LBUTTONDOWN, point); }
  void MoveTo(POINT point) const { Mouse(WM_MOUSEMOVE, point); }
  void Release(POINT point) const { Mouse(WM_LBUTTONUP, point); }

  // Says an expected order by numbers of the file's entries: {0, 2, 3, 1, 4} is Zeta(), café(),
  // ~Form1(), Form1(), alpha().
  std::vector<std::wstring> Reordered(std::initializer_list<int> order) const {
    const std::vector<std::wstring> file = FileOrder();
    std::vector<std::wstring> entries;
    for (int index : order)
      entries.push_back(file[static_cast<std::size_t>(index)]);
    return entries;
  }

  UINT dragListMessage = 0;
};

struct DragCase {
  const char* name;
  int from;
  // Where the drop lands: on an entry (its upper or lower half), below the
  // entries, or outside the window.
  enum class Target { upperHalf, lowerHalf, belowEntries, outside } target;
  // Read for the two halves alone; rows that drop below the entries or outside leave it at 0.
  int entry;
  std::vector<int> order;  // of the file's entries afterwards
};

void PrintTo(const DragCase& row, std::ostream* out) {
  *out << row.name;
}

class ListDragMoves : public ListDragTest, public ::testing::WithParamInterface<DragCase> {
 protected:
  // Worked out when the test runs, because the points depend on where the window stands and how
  // high its entries are.
  POINT TargetPoint(const DragCase& row) const {
    switch (row.target) {
      case DragCase::Target::upperHalf:
        return OnEntry(row.entry);
      case DragCase::Target::lowerHalf:
        return OnEntry(row.entry, true);
      case DragCase::Target::belowEntries:
        return BelowTheEntries();
      case DragCase::Target::outside:
        break;
    }
    // Outside comes after the switch, so the function returns a point on every path.
    return OutsideTheWindow();
  }
};

TEST_P(ListDragMoves, DropPutsTheEntryInTheGap) {
  const DragCase& row = GetParam();
  DragByNotifications(row.from, TargetPoint(row));
  std::vector<std::wstring> expected;
  for (int index : row.order)
    expected.push_back(FileOrder()[static_cast<std::size_t>(index)]);
  EXPECT_EQ(Entries(), expected);
  // -1 means that no gap is marked, so the insertion mark has gone with the drop.
  EXPECT_EQ(face->List()->MarkedGap(), -1);
  // The dragged entry stays selected wherever it went.
  const int moved =
      static_cast<int>(std::find(row.order.begin(), row.order.end(), row.from) - row.order.begin());
  // The place of the dragged entry in the expected order: for from 0 and {1, 2, 0, 3, 4} it is 2.
  // The list box and the document are asked separately, because they hold the selection each for
  // itself.
  EXPECT_EQ(Selected(), moved);
  EXPECT_EQ(form->document.List().Selected(), moved);
}

using Target = DragCase::Target;
// A gap has the number of the entry below it. Dropping 0 on the upper half of 3 means gap 3, and
// with 0 taken out the entry lands at 2; the lower half means gap 4 and lands at 3. For entry 2
// the gaps 2 and 3 both lie beside it, so nothing moves.
const DragCase dragCases[] = {
    {"DownIntoTheGapAboveAnEntry", 0, Target::upperHalf, 3, {1, 2, 0, 3, 4}},
    {"DownIntoTheGapBelowAnEntry", 0, Target::lowerHalf, 3, {1, 2, 3, 0, 4}},
    {"UpToTheTop", 4, Target::upperHalf, 0, {4, 0, 1, 2, 3}},
    {"BelowTheLastEntry", 1, Target::belowEntries, 0, {0, 2, 3, 4, 1}},
    {"OntoItsOwnUpperHalfMovesNothing", 2, Target::upperHalf, 2, {0, 1, 2, 3, 4}},
    {"OntoTheGapBelowItselfMovesNothing", 2, Target::upperHalf, 3, {0, 1, 2, 3, 4}},
    {"OutsideTheListMovesNothing", 2, Target::outside, 0, {0, 1, 2, 3, 4}},
};

INSTANTIATE_TEST_SUITE_P(Drops, ListDragMoves, ::testing::ValuesIn(dragCases),
                         [](const ::testing::TestParamInfo<DragCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ListDragTest, DragGivesTheSameFileAsThatManyMoveDowns) {
  // Three presses bring the entry from 0 to 3. The drag below goes to the upper half of entry 4,
  // so to gap 4, and with the entry taken out that is 3 as well.
  SelectByUser(0);
  for (int press = 0; press < 3; ++press)
    SendMessageW(Control(107), BM_CLICK, 0, 0);
  Menu(1002);
  const std::string byButtons = ReadBytes(directory / "Form1.wxf");
  // Puts the first order back on disk and loads it, so the second way starts where the first one
  // did. The order was saved just before, so the drop asks no question.
  Drop({WriteForm()});
  DragByNotifications(0, OnEntry(4));
  Menu(1002);
  EXPECT_EQ(ReadBytes(directory / "Form1.wxf"), byButtons);
}

TEST_F(ListDragTest, MouseDragMovesTheEntryAndMarksTheGapOnTheWay) {
  Press(OnEntry(1));
  MoveTo(OnEntry(2));
  EXPECT_EQ(face->List()->MarkedGap(), -1);  // the gap right below it: no move
  // The lower half of entry 3 is the gap below it, number 4, where the mark has to stand until the
  // button is released.
  MoveTo(OnEntry(3, true));
  EXPECT_EQ(face->List()->MarkedGap(), 4);
  Release(OnEntry(3, true));
  // Entry 1 leaves its place, so gap 4 becomes position 3.
  EXPECT_EQ(Entries(), Reordered({0, 2, 3, 1, 4}));
  EXPECT_EQ(Selected(), 3);
  EXPECT_EQ(face->List()->MarkedGap(), -1);
}

TEST_F(ListDragTest, EscapeCancelsTheDrag) {
  Press(OnEntry(0));
  MoveTo(OnEntry(3));
  // Makes sure that a drag is under way; otherwise the Escape below would have nothing to cancel
  // and the test would prove nothing.
  EXPECT_EQ(face->List()->MarkedGap(), 3);
  // Through the queue and the dialog manager, as the key comes: the drag
  // list asks for every key while it drags, so Escape reaches it and does
  // not become the dialog's IDCANCEL.
  PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  EXPECT_TRUE(PumpUntil([&] { return face->List()->MarkedGap() == -1; }, 2s));
  // The button is still down after Escape. Letting it go over an entry must not count as a drop.
  Release(OnEntry(3));
  EXPECT_EQ(Entries(), FileOrder());
  EXPECT_EQ(Selected(), 0);
}

TEST_F(ListDragTest, ReleaseOutsideTheWindowChangesNothing) {
  Press(OnEntry(1));
  MoveTo(OnEntry(3));
  MoveTo(OutsideTheWindow());
  // The mark disappears as soon as the pointer is outside, before the button is let go, so the
  // user can see that nothing would move.
  EXPECT_EQ(face->List()->MarkedGap(), -1);
  Release(OutsideTheWindow());
  EXPECT_EQ(Entries(), FileOrder());
}

TEST_F(ListDragTest, ClickWithoutMovingIsAClick) {
  Press(OnEntry(3));
  Release(OnEntry(3));
  EXPECT_EQ(Entries(), FileOrder());
  EXPECT_EQ(Selected(), 3);
  // A click has to reach the document too, since moving and saving work from its selection.
  EXPECT_EQ(form->document.List().Selected(), 3);
}

TEST_F(ListDragTest, ClickOnTheEmptySpaceKeepsTheSelection) {
  SelectByUser(2);
  Press(BelowTheEntries());
  Release(BelowTheEntries());
  EXPECT_EQ(Selected(), 2);
  // Shows that the kept selection is the one the form uses: entry 2 moves up to 1.
  SendMessageW(Control(106), BM_CLICK, 0, 0);
  EXPECT_EQ(Entries(), Reordered({0, 2, 1, 3, 4}));
}

TEST_F(ListDragTest, HeldBelowTheListItScrolls) {
  std::vector<std::string> names;
  for (int index = 0; index < 40; ++index)
    names.push_back("function" + std::to_string(100 + index) + "()");
  Drop({directory.Write("Long.wxf", FormWith(names))});
  ASSERT_EQ(SendMessageW(List(), LB_GETTOPINDEX, 0, 0), 0);
  RECT list{};
  GetWindowRect(List(), &list);
  // Six pixels below the list's frame, with the pointer still between its left and right edges.
  const POINT below{(list.left + list.right) / 2, list.bottom + 6};
  Press(OnEntry(0));
  // A first move inside the list starts the drag; the pointer leaves it afterwards.
  MoveTo(OnEntry(1, true));
  MoveTo(below);
  // The drag list's timer keeps asking while the pointer waits there.
  EXPECT_TRUE(PumpUntil([&] { return SendMessageW(List(), LB_GETTOPINDEX, 0, 0) >= 2; }, 5s));
  // Sent straight to the list. The drag is cancelled before the release, so the order of the
  // entries stays and the first one can be checked.
  SendMessageW(List(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  Release(below);
  EXPECT_EQ(face->List()->TextAt(0), L"function100()");
}

TEST_F(ListDragTest, HeldAtTheTopEdgeInsideTheListItScrollsUp) {
  std::vector<std::string> names;
  for (int index = 0; index < 40; ++index)
    names.push_back("function" + std::to_string(100 + index) + "()");
  Drop({directory.Write("Long.wxf", FormWith(names))});
  // Entry 10 is now the first one shown, so the list has room to scroll up.
  SendMessageW(List(), LB_SETTOPINDEX, 10, 0);
  Press(OnEntry(12));
  MoveTo(OnEntry(13, true));
  // In the upper half of the first entry shown: inside the list, at its edge.
  const RECT first = ItemRect(10);
  POINT edge{(first.left + first.right) / 2, first.top + 1};
  ClientToScreen(List(), &edge);
  MoveTo(edge);
  // Two entries further up, from 10 to 8, show that the scrolling goes on and did not stop after
  // one step.
  EXPECT_TRUE(PumpUntil([&] { return SendMessageW(List(), LB_GETTOPINDEX, 0, 0) <= 8; }, 5s));
  Release(edge);
  // Dropped in the gap the pointer came to rest at, above where it began.
  const std::vector<std::wstring> entries = Entries();
  // The entry began at 12 and was dropped above its old place. How far the list had scrolled by
  // then depends on timing, so the test asks for less than 12 and not for a certain index.
  EXPECT_LT(std::find(entries.begin(), entries.end(), L"function112()") - entries.begin(), 12);
}

// --- The insertion mark leaves no trail ---------------------------------------------------------

// What the list shows on the screen now, its waiting paints done: the
// pixels of its client area, row by row.
std::vector<std::uint32_t> ScreenPixels(HWND list) {
  // Handles posted messages first; UpdateWindow then forces what is still waiting to be painted,
  // so the copy does not catch a half-drawn list.
  harness::Pump(50ms);
  UpdateWindow(list);
  RECT client{};
  GetClientRect(list, &client);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(list);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  // The bits belong to the bitmap and go with it, so they are copied into the vector before it is
  // deleted.
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
  // GDI may still hold the copy in its batch; it has to be carried out before the bits are read
  // directly.
  GdiFlush();
  const auto* first = static_cast<const std::uint32_t*>(bits);
  // At 32 bits a pixel, the rows have no padding, so width times height values lie one after the
  // other.
  std::vector<std::uint32_t> pixels(first, first + client.right * client.bottom);
  // A bitmap cannot be deleted while it is selected, so the old one goes back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(list, screen);
  return pixels;
}

// The same list drawn afresh, as a full repaint draws it.
std::vector<std::uint32_t> RepaintedPixels(HWND list) {
  // The background is erased as well, so nothing of what was drawn before can remain in the
  // picture.
  InvalidateRect(list, nullptr, TRUE);
  return ScreenPixels(list);
}

// The table row below takes a reference to this class, and the class takes the row as its
// parameter, so one of them has to be named ahead.
class ListDragMark;

struct MarkEndCase {
  const char* name;
  // Ends the drag that marks the gap above the fourth entry.
  void (*end)(ListDragMark& test);
};

void PrintTo(const MarkEndCase& row, std::ostream* out) {
  *out << row.name;
}

// The using lines make inherited protected members public, so the lambdas of the table, which
// stand outside the class, can call them.
class ListDragMark : public ListDragTest, public ::testing::WithParamInterface<MarkEndCase> {
 public:
  using ListDragTest::Drop;
  using ListDragTest::List;
  using ListDragTest::OnEntry;
  using ListDragTest::Release;
  using ListDragTest::WriteForm;
};

TEST_P(ListDragMark, IsGoneFromTheScreenOnceTheDragEnds) {
  Press(OnEntry(0));
  MoveTo(OnEntry(3));
  ASSERT_EQ(face->List()->MarkedGap(), 3);
  const std::vector<std::uint32_t> marked = ScreenPixels(List());
  RECT client{};
  GetClientRect(List(), &client);
  // The mark for gap 3 is looked for on the top row of entry 3, in the middle of the list. With a
  // top of 39 and a width of 200 that is pixel 39 * 200 + 100 = 7900.
  const RECT entry = ItemRect(3);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  // A COLORREF has red in its lowest byte, a pixel of the bitmap has blue there, so the colour is
  // put together anew: pure red is 0000FF in the one and FF0000 in the other.
  const std::uint32_t textPixel =
      (GetRValue(text) << 16) | (GetGValue(text) << 8) | GetBValue(text);
  // The mark is on the screen: a line of the text colour across the list.
  EXPECT_EQ(
      marked[static_cast<std::size_t>(entry.top * client.right + client.right / 2)] & 0xFFFFFFu,
      textPixel);
  GetParam().end(*this);
  EXPECT_EQ(face->List()->MarkedGap(), -1);
  // Taken before the repaint in the next check, which would wipe out the very trail that is looked
  // for.
  const std::vector<std::uint32_t> after = ScreenPixels(List());
  EXPECT_TRUE(after == RepaintedPixels(List())) << "a trail of the mark is left on the list";
}

const MarkEndCase markEndCases[] = {
    {"Drop", [](ListDragMark& test) { test.Release(test.OnEntry(3)); }},
    {"Escape",
     [](ListDragMark& test) {
       // Sent straight to the list, not through the queue; the release follows because the button
       // is still down.
       SendMessageW(test.List(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
       test.Release(test.OnEntry(3));
     }},
    {"LostCapture",
     [](ListDragMark& test) {
       // Giving the capture to the parent takes it from the list in the middle of the drag, as
       // when another window comes up.
       SetCapture(GetParent(test.List()));
       ReleaseCapture();
       test.Release(test.OnEntry(3));
     }},
    {"Reload",
     [](ListDragMark& test) {
       // The entries are replaced while one of them is being dragged, so the mark refers to a list
       // that no longer exists.
       test.Drop({test.WriteForm()});
       test.Release(test.OnEntry(3));
     }},
};

INSTANTIATE_TEST_SUITE_P(Ends, ListDragMark, ::testing::ValuesIn(markEndCases),
                         [](const ::testing::TestParamInfo<MarkEndCase>& info) {
                           return std::string(info.param.name);
                         });

// --- A working day ---------------------------------------------------------------------------

// The five functions loaded by a drop; the real message boxes, open dialog
// and text box answered from timers while their modal loops run.
class WorkingDay : public ListDragTest {
 public:
  // The unsaved-order question, answered with IDYES (Save), IDNO (Don't
  // Save) or IDCANCEL once it shows; its button texts noted.
  void AnswerQuestion(int button) {
    // Kept in a member because the box comes up later, when another command runs. A new call
    // replaces the old object and ends its timer. The caption is also the main window's at its
    // start, but that one has no owner and so is not found.
    question = std::make_unique<WhenWindowAppears>(
        [this] { return FindOwnedWindow(window, L"Dravik"); },
        [this, button](HWND box) {
          // Noted before the click, after which the box and its children are gone.
          questionText = WindowText(GetDlgItem(box, 0xFFFF));
          buttonTexts = {WindowText(GetDlgItem(box, IDYES)), WindowText(GetDlgItem(box, IDNO)),
                         WindowText(GetDlgItem(box, IDCANCEL))};
          SendMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
        });
  }
  // The open dialog, answered with path.
  void OpenThrough(const std::filesystem::path& path) {
    // Local is enough, because the Menu call below returns after the dialog has closed.
    WhenWindowAppears answer(
        [this] { return FindOwnedWindow(window, L"Select a wxf file to process"); },
        [&](HWND dialog) {
          // The string made for the path lives until the end of this statement, and SendMessageW
          // returns before that.
          SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13,
                       reinterpret_cast<LPARAM>(path.wstring().c_str()));
          PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
    Menu(1001);
    // Holds for the stories that answer the question with Cancel too: the dialog comes first, and
    // the question follows the choice.
    EXPECT_TRUE(answer.Done());
  }
  void Close() {
    PostMessageW(window, WM_CLOSE, 0, 0);
    // Either the form is gone or a question has been answered. Done turns true before the button
    // is pressed, so the pump afterwards gives the answer time to take effect.
    PumpUntil([this] { return !form->Exists() || (question && question->Done()); }, 5s);
    harness::Pump(50ms);
  }
  void Down() { SendMessageW(Control(107), BM_CLICK, 0, 0); }
  std::wstring Status() const { return face->Status()->Text(); }
  std::filesystem::path Path() const { return directory / "Form1.wxf"; }
  // Writes the file each time it is called. It holds a single function, so a list that shows
  // only() tells that this file was loaded.
  std::filesystem::path Other() const { return directory.Write("Other.wxf", FormWith({"only()"})); }
  using ListDragTest::DragByNotifications;
  using ListDragTest::Drop;
  using ListDragTest::Entries;
  using ListDragTest::List;
  using ListDragTest::Menu;
  using ListDragTest::OnEntry;
  using ListDragTest::SelectByUser;

  // Null where a story expects no question, so every use has to check it first.
  std::unique_ptr<WhenWindowAppears> question;
  std::wstring questionText;
  std::vector<std::wstring> buttonTexts;
};

std::vector<std::wstring> MovedDown() {
  // The file's order after entry 0 has gone down by one.
  return {L"Form1()", L"Zeta()", L"caf\u00e9()", L"~Form1()", L"alpha()"};
}

struct StoryCase {
  const char* name;
  std::function<void(WorkingDay& day)> act;
  std::vector<std::wstring> shown;  // empty: the window is gone
  std::wstring status;
  // 0 or 1, because a story sets up at most one answer.
  int questions;
  bool saved;  // the file holds the new order, its backup the old
};

void PrintTo(const StoryCase& row, std::ostream* out) {
  *out << row.name;
}

class UserStory : public WorkingDay, public ::testing::WithParamInterface<StoryCase> {};

TEST_P(UserStory, EndsAsTheUserExpects) {
  const StoryCase& row = GetParam();
  // Does the whole story; the checks that follow look just at what is left on the screen and on
  // disk.
  row.act(*this);
  harness::Pump(50ms);
  // An empty list in the row stands for a closed window, so no row can expect an open window
  // without entries.
  EXPECT_EQ(form->Exists(), !row.shown.empty());
  if (form->Exists()) {
    EXPECT_EQ(Entries(), row.shown);
    EXPECT_EQ(Status(), row.status);
  }
  // Counts 1 when an answer was set up and its box came. An answer set up for a box that did not
  // come counts 0 and fails the row.
  EXPECT_EQ(question && question->Done() ? 1 : 0, row.questions);
  if (row.questions > 0) {
    EXPECT_EQ(questionText, L"Save the new order of Form1.wxf?");
    EXPECT_EQ(buttonTexts, (std::vector<std::wstring>{L"&Save", L"Do&n't Save", L"Cancel"}));
  }
  EXPECT_EQ(std::filesystem::exists(directory / "Form1.bak"), row.saved);
  if (row.saved) {
    EXPECT_EQ(ReadBytes(directory / "Form1.bak"), FiveFunctions());
    // The backup must be the old file exactly, while for the saved file it is enough here that it
    // changed; its content is checked where saving itself is tested.
    EXPECT_NE(ReadBytes(Path()), FiveFunctions());
  } else {
    EXPECT_EQ(ReadBytes(Path()), FiveFunctions());
  }
}

// An entry moved, then what would leave the order unsaved, which the
// question asked then answers.
StoryCase Asked(const char* name, int answer, void (*then)(WorkingDay& day),
                std::vector<std::wstring> shown, bool saved) {
  // The lambda copies the answer and the function, because it runs long after this call has
  // returned. The answer is set up after the move and before the step that brings the question. An
  // empty status is expected, as none of these ends with a message there.
  return {name,
          [answer, then](WorkingDay& d) {
            d.SelectByUser(0);
            d.Down();
            d.AnswerQuestion(answer);
            then(d);
          },
          std::move(shown),
          L"",
          1,
          saved};
}

void Close(WorkingDay& d) {
  d.Close();
}
void OpenOther(WorkingDay& d) {
  // Both this and DropOther lead away from the moved order, one through the dialog and one through
  // a drop, and have to ask the same question.
  d.OpenThrough(d.Other());
}
void DropOther(WorkingDay& d) {
  d.Drop({d.Other()});
}

const StoryCase storyCases[] = {
    {"OpenedAndClosedUnchangedAsksNothing", [](WorkingDay& d) { d.Close(); }, {}, L"", 0, false},
    {"UndoAndRedoOfAMove",
     [](WorkingDay& d) {
       d.SelectByUser(0);
       d.Down();
       // Undo, then redo, so the list ends as after the move; nothing is saved, and the file must
       // be untouched.
       d.Menu(1010);
       d.Menu(1011);
     },
     MovedDown(), L"", 0, false},
    {"UndoAndRedoByKeys",
     [](WorkingDay& d) {
       d.SelectByUser(0);
       d.Down();
       SetFocus(d.List());
       PressWithModifier(d.List(), VK_CONTROL, 'Z');
       // Checked in between: if neither key did anything, the list would end in the same order and
       // the row would pass.
       EXPECT_EQ(d.Entries(), FileOrder());
       PressWithModifier(d.List(), VK_CONTROL, 'Y');
     },
     MovedDown(), L"", 0, false},
    {"DragUndoneIsNothingToSave",
     [](WorkingDay& d) {
       d.DragByNotifications(0, d.OnEntry(3));
       // Shows that the drag took place, since an undo of nothing would end in the same order.
       EXPECT_NE(d.Entries(), FileOrder());
       d.Menu(1010);
       // The undo brought back the order of the file, so Save finds no difference and says so, and
       // no backup is written.
       d.Menu(1002);
     },
     FileOrder(), L"Nothing to save", 0, false},
    {"SortUndoneIsNothingToSave",
     [](WorkingDay& d) {
       d.Menu(1003);
       // Undo treats the switch to sorting as a step like a move.
       d.Menu(1010);
       d.Menu(1002);
     },
     FileOrder(), L"Nothing to save", 0, false},
    {"SaveSaysSoInTheStatusBar",
     [](WorkingDay& d) {
       d.SelectByUser(0);
       d.Down();
       d.Menu(1002);
     },
     MovedDown(), L"Saved Form1.wxf; the old file is Form1.bak", 0, true},
    {"SecondSaveIsNothingToSaveAndKeepsTheBackup",
     [](WorkingDay& d) {
       d.SelectByUser(0);
       d.Down();
       d.Menu(1002);
       // If the second save wrote again, the backup would hold the new order; the row still
       // expects the old one there.
       d.Menu(1002);
     },
     MovedDown(), L"Nothing to save", 0, true},
    Asked("CloseAskedSave", IDYES, Close, {}, true),
    Asked("CloseAskedDontSave", IDNO, Close, {}, false),
    Asked("CloseAskedCancel", IDCANCEL, Close, MovedDown(), false),
    Asked("OpenAskedSave", IDYES, OpenOther, {L"only()"}, true),
    Asked("OpenAskedDontSave", IDNO, OpenOther, {L"only()"}, false),
    Asked("OpenAskedCancel", IDCANCEL, OpenOther, MovedDown(), false),
    Asked("DropAskedSave", IDYES, DropOther, {L"only()"}, true),
    Asked("DropAskedDontSave", IDNO, DropOther, {L"only()"}, false),
    Asked("DropAskedCancel", IDCANCEL, DropOther, MovedDown(), false),
};

INSTANTIATE_TEST_SUITE_P(Stories, UserStory, ::testing::ValuesIn(storyCases),
                         [](const ::testing::TestParamInfo<StoryCase>& info) {
                           return std::string(info.param.name);
                         });

// What dravik-cli prints for arguments, run in this process.
std::string CliOutput(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream errors;
  // Runs on the real files, and what goes to the error stream is dropped, so a failure shows as an
  // empty or different text.
  cli::RunCommandLine(arguments, RealFileSystem::Instance(), out, errors);
  return out.str();
}

TEST_F(WorkingDay, ShowChangesIsTheCommandLinesDiffInAMonospaceBox) {
  // Sorting makes the order differ from the file's, so there is a change to show.
  Menu(1003);
  std::wstring caption;
  std::wstring shown;
  bool readOnly = false;
  bool fixedPitch = false;
  WhenWindowAppears look([&] { return FindOwnedWindow(window, L"Show Changes"); },
                         [&](HWND box) {
                           caption = WindowText(box);
                           HWND text = GetDlgItem(box, 101);
                           shown = WindowText(text);
                           readOnly = (StyleOf(text) & ES_READONLY) != 0;
                           HDC dc = GetDC(text);
                           const HGDIOBJ old = SelectObject(dc, FontOf(text));
                           TEXTMETRICW metrics{};
                           GetTextMetricsW(dc, &metrics);
                           // The bit is set for a font of varying pitch.
                           fixedPitch = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
                           // The font belongs to the text box, so it is taken out of the device
                           // context before that is released.
                           SelectObject(dc, old);
                           ReleaseDC(text, dc);
                           PostMessageW(box, WM_COMMAND, IDOK, 0);
                         });
  Menu(1012);
  ASSERT_TRUE(look.Done());
  // The command line takes its path as UTF-8, so the bytes are carried over from the u8string one
  // by one.
  const std::u8string path = form->document.FilePath().u8string();
  const std::string diff = CliOutput({"sort", "--diff", std::string(path.begin(), path.end())});
  // Two empty texts would be equal, so the comparison below means something just when there is a
  // difference to print.
  ASSERT_FALSE(diff.empty());
  EXPECT_EQ(caption, L"Show Changes");
  // TextBoxText brings the printed text into the form in which the box holds it; the wording has
  // to be the same.
  EXPECT_EQ(shown, TextBoxText(diff));
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(fixedPitch);
  // Looking at the changes must not write them.
  EXPECT_EQ(ReadBytes(Path()), FiveFunctions());
}

TEST_F(WorkingDay, AFullDiskShowsTheSystemsReason) {
  SelectByUser(0);
  Down();
  // Set after the file was loaded and the entry moved, so the save is what meets the full disk.
  fileSystem.Fail(FaultyFileSystem::FullDiskForTheNewFile());
  std::wstring shown;
  WhenWindowAppears answer([&] { return FindOwnedWindow(window, L"Error"); },
                           [&](HWND box) {
                             shown = WindowText(GetDlgItem(box, 0xFFFF));
                             PostMessageW(box, WM_COMMAND, IDOK, 0);
                           });
  Menu(1002);
  ASSERT_TRUE(answer.Done());
  EXPECT_EQ(shown,
            L"Error writing file:\n\rForm1.wxf\n\rNo space left on device\n\nThe file was "
            L"left as it was before the save.");
  // A failed save must leave three things alone: the file, the absence of a backup and the moved
  // order on the screen, so the user can try again.
  EXPECT_EQ(ReadBytes(Path()), FiveFunctions());
  EXPECT_FALSE(std::filesystem::exists(directory / "Form1.bak"));
  EXPECT_EQ(Entries(), MovedDown());
}

TEST_F(WorkingDay, ReloadAfterTheFileChangedOnDisk) {
  SelectByUser(0);
  Down();
  // One name is different, new() for café(), so the list shows whether it was read again or still
  // comes from memory.
  const std::string changed = FormWith({"Zeta()", "Form1()", "new()", "~Form1()", "alpha()"});
  { std::ofstream(Path(), std::ios::binary | std::ios::trunc) << changed; }
  std::vector<std::wstring> buttons;
  WhenWindowAppears answer(
      [&] { return FindOwnedWindow(window, L"Error"); },
      [&](HWND box) {
        // In this box the button with the id IDOK is labelled Reload and the one with IDCANCEL is
        // labelled OK, so the click on IDOK is the one that reloads.
        buttons = {WindowText(GetDlgItem(box, IDOK)), WindowText(GetDlgItem(box, IDCANCEL))};
        SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
      });
  Menu(1002);
  ASSERT_TRUE(answer.Done());
  EXPECT_EQ(buttons, (std::vector<std::wstring>{L"&Reload", L"OK"}));
  // The order is the one on disk: reloading gives up the move made before.
  EXPECT_EQ(Entries(),
            (std::vector<std::wstring>{L"Zeta()", L"Form1()", L"new()", L"~Form1()", L"alpha()"}));
  // The steps to undo belonged to the old content, so they are gone as well.
  EXPECT_FALSE(MenuEnabled(1010));
  // The change made from outside survives; Save has not written over it.
  EXPECT_EQ(ReadBytes(Path()), changed);
}

TEST_F(WorkingDay, OpenDialogStartsInTheLastFolderWithAnEmptyName) {
  std::wstring folder;
  // Starts with a text the dialog would not hold, so an empty name counts just when it was really
  // read.
  std::wstring name = L"<not seen>";
  std::vector<std::wstring> filters;
  WhenWindowAppears answer(
      [&] { return FindOwnedWindow(window, L"Select a wxf file to process"); },
      [&](HWND dialog) {
        wchar_t buffer[MAX_PATH] = {};
        SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(buffer));
        folder = buffer;
        name = WindowText(GetDlgItem(dialog, cmb13));
        HWND types = GetDlgItem(dialog, cmb1);
        const auto count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
        // Every file type is read, to check their number and order and not only the one selected.
        for (int index = 0; index < count; ++index) {
          wchar_t text[128] = {};
          SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(text));
          filters.emplace_back(text);
        }
        // Cancelled, since the test is about how the dialog opens.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      });
  Menu(1001);
  ASSERT_TRUE(answer.Done());
  EXPECT_EQ(std::filesystem::path(folder), directory.Path());
  EXPECT_EQ(name, L"");
  EXPECT_EQ(filters, (std::vector<std::wstring>{L"Power++ WXF files (*.wxf)", L"All files (*.*)"}));
}

TEST_F(WorkingDay, ResizeGivesTheListTheRoomAndNeverGoesBelowTheTemplate) {
  RECT frame{};
  GetWindowRect(window, &frame);
  const RECT list = harness::ChildRect(List());
  const RECT up = harness::ChildRect(Control(106));
  // Whole entries that fit into the list's client area, measured afresh at each call.
  const auto rows = [this] {
    RECT client{};
    GetClientRect(List(), &client);
    return client.bottom / static_cast<int>(SendMessageW(List(), LB_GETITEMHEIGHT, 0, 0));
  };
  const int rowsBefore = rows();
  // The size is the frame's and grows by 300 and 200. The borders stay the same, so the client
  // area grows by as much.
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + 300,
               frame.bottom - frame.top + 200, SWP_NOMOVE | SWP_NOZORDER);
  harness::Pump(50ms);
  const RECT grown = harness::ChildRect(List());
  // The list takes the whole growth in both directions, while the button below keeps its left edge
  // and moves down by the same 200.
  EXPECT_EQ(grown.right - grown.left, list.right - list.left + 300);
  EXPECT_EQ(grown.bottom - grown.top, list.bottom - list.top + 200);
  const RECT moved = harness::ChildRect(Control(106));
  EXPECT_EQ(moved.left, up.left);
  EXPECT_EQ(moved.top, up.top + 200);
  EXPECT_GT(rows(), rowsBefore + 5);
  MINMAXINFO limits{};
  // What Windows asks before it lets the user resize. The smallest size has to be the one the
  // window had at its start, although it is larger now.
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, frame.right - frame.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, frame.bottom - frame.top);
}

TEST_F(WorkingDay, SizeAndRecentFilesOutliveTheWindow) {
  const std::filesystem::path other = Other();
  // Form1.wxf was loaded by the set-up, so this file is the newer of the two and comes first in
  // the menu.
  Drop({other});
  RECT frame{};
  GetWindowRect(window, &frame);
  const SIZE resized{frame.right - frame.left + 120, frame.bottom - frame.top + 80};
  SetWindowPos(window, nullptr, 0, 0, resized.cx, resized.cy, SWP_NOMOVE | SWP_NOZORDER);
  // The end of the form is the moment at which its size and files have to be in the settings; the
  // next form is built from these alone.
  form.reset();
  harness::Pump(20ms);

  form = std::make_unique<Form1>(toolkit, registry, fileSystem);
  ASSERT_TRUE(form->Create());
  // The old face and handle went with the old form, so both are fetched again before they are
  // used.
  face = dynamic_cast<Win32MainWindow*>(form->MainFace());
  window = face->Handle();
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.right - frame.left, resized.cx);
  EXPECT_EQ(frame.bottom - frame.top, resized.cy);
  HMENU file = GetSubMenu(GetMenu(window), 0);
  std::vector<std::wstring> items;
  for (int position = 0; position < GetMenuItemCount(file); ++position) {
    wchar_t text[512] = {};
    GetMenuStringW(file, static_cast<UINT>(position), text, 512, MF_BYPOSITION);
    items.emplace_back(text);
  }
  // The recent files stand between Sort and Exit with a separator on each side, numbered from the
  // newest; the number is the key to press.
  EXPECT_EQ(items, (std::vector<std::wstring>{L"&Open\tCtrl+O", L"Sa&ve\tCtrl+S", L"&Sort", L"",
                                              L"&1 " + other.wstring(), L"&2 " + Path().wstring(),
                                              L"", L"E&xit"}));
  // Chooses the second of the recent files, the one that is not the newest.
  Menu(1102);
  EXPECT_EQ(form->document.FilePath(), Path());
  EXPECT_EQ(Entries(), FileOrder());
}

// A value of the user's registry a program reads at its start.
struct UserSetting {
  const wchar_t* key;
  const wchar_t* name;
  DWORD type;
  // The type tells which of the two is used: the number for REG_DWORD, this text otherwise.
  std::wstring text;  // REG_SZ
  DWORD number = 0;   // REG_DWORD
};

// Runs a program with those values of the prefix's (or the user's)
// registry set for the while, which the system reads at a program's start
// (the screen's scale, the theme, the system's colours); the old values
// are put back. whileRunning runs with the started process.
void RunWithUserSettings(const std::vector<UserSetting>& settings, std::wstring commandLine,
                         const std::function<void(const PROCESS_INFORMATION&)>& whileRunning) {
  struct Old {
    // Null where the key could not be opened; the restoring loop passes over such an entry.
    HKEY key = nullptr;
    std::vector<BYTE> bytes;
    DWORD type = 0;
    bool had = false;
  };
  std::vector<Old> olds(settings.size());
  for (std::size_t index = 0; index < settings.size(); ++index) {
    const UserSetting& setting = settings[index];
    Old& old = olds[index];
    if (RegCreateKeyExW(HKEY_CURRENT_USER, setting.key, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &old.key,
                        nullptr) != ERROR_SUCCESS)
      continue;
    // The first query has no buffer and gives just the size, or says that the value does not
    // exist; the second one reads the bytes.
    DWORD size = 0;
    old.had = RegQueryValueExW(old.key, setting.name, nullptr, &old.type, nullptr, &size) ==
              ERROR_SUCCESS;
    old.bytes.resize(size);
    if (old.had)
      RegQueryValueExW(old.key, setting.name, nullptr, &old.type, old.bytes.data(), &size);
    if (setting.type == REG_DWORD)
      RegSetValueExW(old.key, setting.name, 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&setting.number), sizeof(DWORD));
    else
      RegSetValueExW(old.key, setting.name, 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(setting.text.c_str()),
                     static_cast<DWORD>((setting.text.size() + 1) * sizeof(wchar_t)));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // The command line is a copy of its own because CreateProcessW may write into the buffer it
  // gets.
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process)) {
    whileRunning(process);
    // The old values go back after the program has ended, so it sees the same settings through its
    // whole run. The wait has a limit of 60 seconds.
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Runs even if the program could not be started, as the values were changed before that.
  for (std::size_t index = 0; index < settings.size(); ++index) {
    Old& old = olds[index];
    if (old.key == nullptr)
      continue;
    // Put back with their old type and bytes. A value that did not exist is deleted, not left
    // empty, because programs can tell the two apart.
    if (old.had)
      RegSetValueExW(old.key, settings[index].name, 0, old.type, old.bytes.data(),
                     static_cast<DWORD>(old.bytes.size()));
    else
      RegDeleteValueW(old.key, settings[index].name);
    RegCloseKey(old.key);
  }
}

UserSetting ScreenScale(DWORD dpi) {
  // The resolution Windows calls 100 percent is 96, so 144 is 150 percent and 192 is 200.
  return {L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, {}, dpi};
}

std::vector<UserSetting> HighContrastAt(DWORD dpi) {
  constexpr const wchar_t* colours = L"Control Panel\\Colors";
  // Colours are written as text, red, green and blue from 0 to 255: here white text on black in
  // each pair, with the visual styles switched off so that the system's colours are used.
  return {
      ScreenScale(dpi),
      {L"Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager", L"ThemeActive", REG_SZ, L"0"},
      {colours, L"ButtonFace", REG_SZ, L"0 0 0"},
      {colours, L"ButtonText", REG_SZ, L"255 255 255"},
      {colours, L"Window", REG_SZ, L"0 0 0"},
      {colours, L"WindowText", REG_SZ, L"255 255 255"},
      {colours, L"Menu", REG_SZ, L"0 0 0"},
      {colours, L"MenuText", REG_SZ, L"255 255 255"}};
}

// --- Pictures in high contrast -----------------------------------------------------------------

// What a window shows, read back from the screen.
class Picture {
 public:
  // Copies the client area once; afterwards the picture no longer needs the window, which may
  // close or change.
  explicit Picture(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    width_ = client.right;
    height_ = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
    GdiFlush();
    // Copied out before the bitmap that holds the bits is deleted.
    const auto* first = static_cast<const std::uint32_t*>(bits);
    pixels_.assign(first,
                   first + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
  }

  Rgb At(int x, int y) const {
    // Takes x and y without checking them, so callers stay within the picture. A pixel of 00FF8000
    // gives 255, 128 and 0.
    const std::uint32_t pixel =
        pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(x)];
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
  }

  // Text against its face within a part of the window: the face is the
  // part's corner, the text the pixel least like it.
  double TextContrast(const RECT& part) const {
    const Rgb face = At(part.left, part.top);
    // Equal colours have a ratio of 1, so a part that shows no text ends with 1 and fails against
    // any useful limit.
    double best = 1.0;
    // Cut to the picture, because a part may reach beyond the client area.
    for (int y = std::max<LONG>(part.top, 0); y < std::min<LONG>(part.bottom, height_); ++y) {
      for (int x = std::max<LONG>(part.left, 0); x < std::min<LONG>(part.right, width_); ++x)
        best = std::max(best, ContrastRatio(At(x, y), face));
    }
    return best;
  }

  // For the README: a .bmp in DRAVIK_SCREENSHOT_DIR, where it is set.
  void SaveAs(const wchar_t* name) const {
    wchar_t folder[MAX_PATH] = {};
    // A length of zero means that the variable is not set, so an ordinary run writes no files.
    if (GetEnvironmentVariableW(L"DRAVIK_SCREENSHOT_DIR", folder, MAX_PATH) == 0)
      return;
    std::ofstream out(harness::HostPath(folder) / name, std::ios::binary);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width_;
    // Negative again, because the rows are stored from the top and would otherwise appear upside
    // down.
    header.biHeight = -height_;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    const auto bytes = static_cast<DWORD>(pixels_.size() * sizeof(std::uint32_t));
    file.bfType = 0x4D42;
    // The pixels follow the two headers of 14 and 40 bytes, so they begin at 54. A picture of 100
    // by 50 has 20000 bytes of pixels and a file of 20054.
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + bytes;
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&header), sizeof(header));
    out.write(reinterpret_cast<const char*>(pixels_.data()), bytes);
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

RECT RectIn(HWND window, HWND part) {
  RECT rect{};
  GetWindowRect(part, &rect);
  // Maps into the given window, whatever the part's direct parent is, so the result fits the
  // coordinates of a Picture of that window.
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The scale the picture test is asked to run at (by the test below); 0
// where it runs on its own.
UINT AskedDpi() {
  wchar_t value[16] = {};
  if (GetEnvironmentVariableW(L"DRAVIK_HIGH_CONTRAST_DPI", value, 16) == 0)
    return 0;
  // A value that is no number gives 0 as well, and the picture test then counts as not asked for.
  return static_cast<UINT>(std::wcstoul(value, nullptr, 10));
}

// Run by the test below in a program of its own, started in high contrast.
TEST_F(WorkingDay, PicturesReadInHighContrast) {
  const UINT dpi = AskedDpi();
  if (dpi == 0)
    GTEST_SKIP() << "run by ProgramLook.PicturesReadInHighContrast, in high contrast";
  // Shows that the setting in the registry has reached this process; if it had not, the pictures
  // would be of the wrong scale.
  EXPECT_EQ(WindowDpi(window), dpi);
  // 192 dots per inch become 192 * 100 / 96 = 200, which goes into the names of the pictures.
  const auto percent = std::to_wstring(MulDiv(static_cast<int>(WindowDpi(window)), 100, 96));
  RECT frame{};
  GetWindowRect(window, &frame);
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + 160,
               frame.bottom - frame.top + 120, SWP_NOMOVE | SWP_NOZORDER);
  SelectByUser(0);
  Down();
  // Saving puts a message into the status bar, so there is text whose contrast can be measured.
  Menu(1002);
  // Everything is painted anew at once, so the picture does not show parts from before the resize.
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  harness::Pump(200ms);
  const Picture shown(window);
  shown.SaveAs((L"win32-resized-high-contrast-" + percent + L".bmp").c_str());
  EXPECT_GE(shown.TextContrast(RectIn(window, face->Status()->Handle())), readableContrast);

  std::map<int, double> contrasts;
  int iconWidth = 0;
  WhenWindowAppears look(
      [&] { return FindOwnedWindow(window, L"About Dravik"); },
      [&](HWND box) {
        RedrawWindow(box, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // Pumps inside the timer's action. This works because the timer was ended before the
        // action ran and cannot start it again.
        harness::Pump(200ms);
        const Picture about(box);
        about.SaveAs((L"win32-about-high-contrast-" + percent + L".bmp").c_str());
        // The four labels; the icon 101 and the button 105 are left out.
        for (const int id : {102, 103, 104, 106})
          contrasts[id] = about.TextContrast(RectIn(box, GetDlgItem(box, id)));
        const auto icon = reinterpret_cast<HICON>(SendDlgItemMessageW(box, 101, STM_GETICON, 0, 0));
        ICONINFO info{};
        // GetIconInfo makes two bitmaps that belong to the caller, so both are deleted once the
        // width is known.
        if (icon != nullptr && GetIconInfo(icon, &info)) {
          BITMAP bitmap{};
          GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
          iconWidth = bitmap.bmWidth;
          DeleteObject(info.hbmColor);
          DeleteObject(info.hbmMask);
        }
        SendMessageW(GetDlgItem(box, 105), BM_CLICK, 0, 0);
      });
  Menu(1006);
  ASSERT_TRUE(look.Done());
  // If the map were empty, the loop below would pass without having checked a label.
  ASSERT_EQ(contrasts.size(), 4u);
  for (const auto& [id, contrast] : contrasts)
    EXPECT_GE(contrast, readableContrast) << "label " << id;
  // The icon is 32 pixels wide at 96 dots per inch, so at 192 it has to be 64: a larger image and
  // not the small one.
  EXPECT_EQ(iconWidth, MulDiv(32, static_cast<int>(WindowDpi(window)), 96));
}

// In Windows' black high contrast theme (no visual styles, the system's
// colours alone), at 100 and 200 percent: this program once more for each.
TEST(ProgramLook, PicturesReadInHighContrast) {
  wchar_t own[4096] = {};
  ASSERT_NE(GetModuleFileNameW(nullptr, own, 4096), 0u);
  for (const DWORD dpi : {96u, 192u}) {
    // Set in this process and inherited by the one it starts; that is how the scale reaches the
    // other test.
    SetEnvironmentVariableW(L"DRAVIK_HIGH_CONTRAST_DPI", std::to_wstring(dpi).c_str());
    // A value that is neither success nor a usual failure, so a program that did not start is not
    // taken for one that passed.
    DWORD exitCode = 1234;
    RunWithUserSettings(
        HighContrastAt(dpi),
        L"\"" + std::wstring(own) +
            L"\" --gtest_filter=WorkingDay.PicturesReadInHighContrast --gtest_brief=1",
        [&](const PROCESS_INFORMATION& process) {
          // Waits here as well, because the exit code has to be read after the program ended and
          // before its handle is closed.
          WaitForSingleObject(process.hProcess, 60000);
          GetExitCodeProcess(process.hProcess, &exitCode);
        });
    // Removed again, so that nothing this process starts later, or runs itself, takes itself for
    // the asked one.
    SetEnvironmentVariableW(L"DRAVIK_HIGH_CONTRAST_DPI", nullptr);
    EXPECT_EQ(exitCode, 0u) << dpi << " dpi";
  }
}

// --- The program and its exit codes -------------------------------------------------------------

// The path of dravik.exe: DRAVIK_EXE where the build gives it, else the
// program in the build folder's win32/ beside this test's tests/win32/.
std::filesystem::path ProgramPath() {
  wchar_t buffer[4096] = {};
  const DWORD length = GetEnvironmentVariableW(L"DRAVIK_EXE", buffer, 4096);
  // A length of the buffer's size or more means that the value did not fit, which is treated like
  // a missing one.
  if (length > 0 && length < 4096)
    return harness::HostPath(std::wstring_view(buffer, length));
  const DWORD own = GetModuleFileNameW(nullptr, buffer, 4096);
  if (own == 0 || own >= 4096)
    return {};
  // Up from the test's own folder by two levels and then into win32; the path is put together
  // without looking whether the program is there.
  return std::filesystem::path(std::wstring(buffer, own)).parent_path() / ".." / ".." / "win32" /
         "dravik.exe";
}

struct ProcessSearch {
  DWORD processId;
  HWND found = nullptr;
};

// Named, not a lambda: callbacks are stdcall on 32-bit Windows.
BOOL CALLBACK FindProcessMainWindow(HWND window, LPARAM value) {
  auto& search = *reinterpret_cast<ProcessSearch*>(value);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // A program may have several top-level windows. The main one is visible, has no owner and has a
  // menu, which a message box or a helper window does not have together.
  if (owner == search.processId && IsWindowVisible(window) &&
      GetWindow(window, GW_OWNER) == nullptr && GetMenu(window) != nullptr) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindProcessWindow(DWORD processId) {
  ProcessSearch search{processId};
  // Null until the window shows, so callers ask again and again through PumpUntil.
  EnumWindows(&FindProcessMainWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct ExitCase {
  const char* name;
  // Called from another process, so the rows post their message and do not wait inside the window
  // that is closing.
  void (*close)(HWND window);
};

void PrintTo(const ExitCase& row, std::ostream* out) {
  *out << row.name;
}

class ProgramExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProgramExit, EndsWithCodeZeroAfterTheWindowCloses) {
  ASSERT_FALSE(ProgramPath().empty()) << "DRAVIK_EXE names no program";
  TemporaryDirectory directory;
  const std::filesystem::path form = directory.Write("Form1.wxf", FiveFunctions());
  // The form named on the command line opens, as a drop of it would.
  std::wstring commandLine = L"\"" + ProgramPath().wstring() + L"\" \"" + form.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process));
  HWND window = nullptr;
  // The lambda assigns the handle as it tests it, so the window found is the one used below.
  PumpUntil([&] { return (window = FindProcessWindow(process.dwProcessId)) != nullptr; });
  ASSERT_NE(window, nullptr);
  // The window can show before its file is loaded, so the caption is waited for as well.
  EXPECT_TRUE(PumpUntil([&] { return WindowText(window) == L"Form1"; }, 5s));
  // Works across processes, since the message carries numbers and no pointers.
  EXPECT_EQ(SendMessageW(GetDlgItem(window, 105), LB_GETCOUNT, 0, 0), 5);
  GetParam().close(window);
  // Tells a program that ended from one that still runs without a window, which would give a
  // timeout.
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD exitCode = 1234;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

const ExitCase exitCases[] = {
    {"CloseBox", [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }},
    {"ExitCommand", [](HWND window) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(1005, 0), 0); }},
};

INSTANTIATE_TEST_SUITE_P(Ways, ProgramExit, ::testing::ValuesIn(exitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                           return std::string(info.param.name);
                         });

// The \\?\ form of a path, which reaches past MAX_PATH on every Windows.
std::filesystem::path Extended(const std::filesystem::path& path) {
  // Windows takes such a path literally and does not turn slashes round, so make_preferred has to
  // do it first.
  return L"\\\\?\\" + std::filesystem::path(path).make_preferred().wstring();
}

// A form whose plain path is 300 characters, past MAX_PATH, named so on
// the command line: the window opens it, and Save writes it and its .bak
// (long paths through dravik.exe's manifest, where Windows allows them).
TEST(ProgramLongPath, OpensAndSavesAFormPastMaxPath) {
  ASSERT_FALSE(ProgramPath().empty()) << "DRAVIK_EXE names no program";
  TemporaryDirectory directory;
  std::vector<std::filesystem::path> folders{directory.Path()};
  // The name with its backslash adds 10 characters. The loop therefore ends once folder and name
  // reach 300 together, which the assertion below confirms.
  while (folders.back().wstring().size() + 10 < 300) {
    folders.push_back(folders.back() /
                      ("a folder of forms number " + std::to_string(folders.size())));
    // The folders are made one after the other, each inside the one before; the first is the
    // temporary directory, which exists already.
    ASSERT_TRUE(CreateDirectoryW(Extended(folders.back()).c_str(), nullptr));
  }
  const std::filesystem::path form = folders.back() / "Form1.wxf";
  const std::filesystem::path backup = folders.back() / "Form1.bak";
  { std::ofstream(Extended(form), std::ios::binary) << FiveFunctions(); }
  ASSERT_GE(form.wstring().size(), 300u);

  std::wstring commandLine = L"\"" + ProgramPath().wstring() + L"\" \"" + form.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process));
  HWND window = nullptr;
  PumpUntil([&] { return (window = FindProcessWindow(process.dwProcessId)) != nullptr; });
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return WindowText(window) == L"Form1"; }, 5s));
  // The last entry up one, then Save.
  HWND list = GetDlgItem(window, 105);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 5);
  // LB_SETCURSEL is silent, so the notification follows, as in SelectByUser; without it the button
  // would move the entry selected before.
  SendMessageW(list, LB_SETCURSEL, 4, 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(105, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  SendMessageW(GetDlgItem(window, 106), BM_CLICK, 0, 0);
  // Sent and not posted, so both files have been written when the call returns.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(1002, 0), 0);
  EXPECT_EQ(ReadBytes(Extended(backup)), FiveFunctions());
  EXPECT_EQ(ReadBytes(Extended(form)),
            FormWith({"Zeta()", "Form1()", "caf\xe9()", "alpha()", "~Form1()"}));
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  // remove_all cannot walk \\?\ paths; the names are known.
  DeleteFileW(Extended(form).c_str());
  DeleteFileW(Extended(backup).c_str());
  // From the innermost folder outwards, because a folder has to be empty to be removed. The first
  // one is left to TemporaryDirectory.
  for (auto folder = folders.rbegin(); folder + 1 != folders.rend(); ++folder)
    RemoveDirectoryW(Extended(*folder).c_str());
}

// dravik.exe started with arguments that ask for no window: what it writes
// to its standard output (a pipe here), its exit code, and that no window
// of it came up.
struct PrintCase {
  const char* name;
  const wchar_t* argument;
  std::string_view printedStart;
};

void PrintTo(const PrintCase& row, std::ostream* out) {
  *out << row.name;
}

class ProgramPrints : public ::testing::TestWithParam<PrintCase> {};

TEST_P(ProgramPrints, WritesToStandardOutputAndEndsWithoutAWindow) {
  ASSERT_FALSE(ProgramPath().empty()) << "DRAVIK_EXE names no program";
  // The handles of the pipe are made inheritable, or the program started below could not write to
  // them.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  // The reading end stays with this process; the child has no use for it.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring commandLine = L"\"" + ProgramPath().wstring() + L"\" " + GetParam().argument;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process));
  // The pipe ends for the reader when the last writing handle is closed. With this copy still
  // open, the loop below would wait without end.
  CloseHandle(writeEnd);
  std::string printed;
  char buffer[512];
  DWORD got = 0;
  // Read before waiting for the process: a pipe has a limited size, and a program that filled it
  // would wait for a reader and not end.
  while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
    printed.append(buffer, got);
  CloseHandle(readEnd);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD exitCode = 1234;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(FindProcessWindow(process.dwProcessId), nullptr);
  // Just the beginning is compared, so the rest of the help text may change freely.
  EXPECT_EQ(printed.substr(0, GetParam().printedStart.size()), GetParam().printedStart);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

const PrintCase printCases[] = {
    {"Version", L"--version", "dravik " DRAVIK_VERSION "\n"},
    {"Help", L"--help", "Usage: dravik [FILE]\n"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, ProgramPrints, ::testing::ValuesIn(printCases),
                         [](const ::testing::TestParamInfo<PrintCase>& info) {
                           return std::string(info.param.name);
                         });

// Standard output whose reader is gone: the text cannot be written, which
// is said on standard error, exit code 2.
class ProgramCannotPrint : public ::testing::TestWithParam<PrintCase> {};

TEST_P(ProgramCannotPrint, SaysSoAndEndsWithTwo) {
  ASSERT_FALSE(ProgramPath().empty()) << "DRAVIK_EXE names no program";
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  HANDLE errorRead = nullptr;
  HANDLE errorWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 0));
  ASSERT_TRUE(CreatePipe(&errorRead, &errorWrite, &inherit, 0));
  // Of the four ends, the program is to have the two it writes to; this one is kept from it, and
  // the other reading end is closed next.
  SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);
  // Closed before the program starts, so its very first write to standard output meets a pipe
  // without a reader.
  CloseHandle(outRead);
  std::wstring commandLine = L"\"" + ProgramPath().wstring() + L"\" " + GetParam().argument;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = errorWrite;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process));
  // As above, the copies here have to go, or reading the error pipe would not come to an end.
  CloseHandle(outWrite);
  CloseHandle(errorWrite);
  std::string said;
  char buffer[512];
  DWORD got = 0;
  while (ReadFile(errorRead, buffer, sizeof(buffer), &got, nullptr) && got > 0)
    said.append(buffer, got);
  CloseHandle(errorRead);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD exitCode = 1234;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 2u);
  // What stands between is the system's own reason, which can differ, so the test looks at the
  // beginning and at the final line end.
  EXPECT_TRUE(said.starts_with("dravik: Error writing standard output: ")) << said;
  EXPECT_TRUE(said.ends_with("\n")) << said;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// The same arguments as for ProgramPrints. The expected beginning in the rows is not used here,
// because nothing can be printed.
INSTANTIATE_TEST_SUITE_P(Arguments, ProgramCannotPrint, ::testing::ValuesIn(printCases),
                         [](const ::testing::TestParamInfo<PrintCase>& info) {
                           return std::string(info.param.name);
                         });

// The width of a tool bar button of dravik.exe started at a screen scale.
LONG ToolBarButtonWidthAt(DWORD dpi) {
  // Stays at -1 when no window or no tool bar is found, which then fails the comparison with 16 or
  // the differences below.
  LONG width = -1;
  RunWithUserSettings(
      {ScreenScale(dpi)}, L"\"" + ProgramPath().wstring() + L"\"",
      [&](const PROCESS_INFORMATION& process) {
        HWND window = nullptr;
        PumpUntil([&] { return (window = FindProcessWindow(process.dwProcessId)) != nullptr; });
        HWND toolBar = window != nullptr
                           ? FindWindowExW(window, nullptr, TOOLBARCLASSNAMEW, nullptr)
                           : nullptr;
        // The answer has the width in its low word and the height in the high one.
        if (toolBar != nullptr)
          width = LOWORD(SendMessageW(toolBar, TB_GETBUTTONSIZE, 0, 0));
        // Closing the window ends the program, which RunWithUserSettings waits for before it puts
        // the settings back.
        if (window != nullptr)
          PostMessageW(window, WM_CLOSE, 0, 0);
      });
  return width;
}

// At the screen's scale the program draws its tool bar with the images of
// that scale: half as wide again at 150 percent, twice as wide at 200,
// never stretched from the 16-pixel ones.
TEST(ProgramScale, ToolBarImagesFollowTheScreensScale) {
  ASSERT_FALSE(ProgramPath().empty()) << "DRAVIK_EXE names no program";
  const LONG at100 = ToolBarButtonWidthAt(96);
  const LONG at150 = ToolBarButtonWidthAt(144);
  const LONG at200 = ToolBarButtonWidthAt(192);
  ASSERT_GT(at100, 16);
  // A button is its image and a margin. The differences take the margin out: images of 16, 24 and
  // 32 pixels give 8 and 16.
  EXPECT_EQ(at150 - at100, 8);
  EXPECT_EQ(at200 - at100, 16);
}

TEST(ProgramStart, WithoutItsTemplateEndsWithMinusOneAndNoWindow) {
  // No template has this name, so the main window cannot be made and Run has to return without
  // entering a message loop.
  Win32Toolkit toolkit(L"ID_NoSuchTemplate");
  FakeRegistry registry;
  ApplicationClass application(toolkit, &registry);
  EXPECT_EQ(application.Run(0, nullptr), -1);
  // A form that could not be made must not stay behind as the main one.
  EXPECT_EQ(mainForm, nullptr);
}

}  // namespace
}  // namespace dravik::win32
