// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// What the window logic asks of a toolkit. The logic (Form1, the about box,
// the application object) never names Qt or Win32: it builds its windows
// through a Toolkit, drives their controls through the small interfaces
// below and hears from them through the event layer (Events.h). qt/ and
// win32/ each implement all of it; tests/form has a fake with no window.
//
// Conventions for every implementation:
// - Texts are UTF-8, except list entries, which are the bytes of a function
//   name shown one character per byte (Latin-1).
// - A control raises its events on itself (it is an EventGenerator); a
//   window raises close and droppedFiles on the logic's Window it was made
//   for (the `owner` of Create...). The logic raises create and destroy.
// - Nothing here is raised while the logic itself calls into the control:
//   SetSelected, InsertAt and the rest never raise an event.
// - Calls come from the thread that runs the message loop; a handler may
//   delete the face of the window whose event it handles (see WindowFace).

#include "Events.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace dravik {

class SettingsStore;
class Window;

// --- Events that controls and windows raise --------------------------------

// droppedFiles, on the main window's owner: files dragged from another
// program and dropped on the window. Raised once the drop is over (after the
// drag source has been answered), so that an error box shown by a handler
// does not keep that program waiting. Each name is the file's full path.
struct DroppedFilesData final : EventData {
  std::vector<std::filesystem::path> names;
};

// The drag of an entry inside lb_1 (ListDrag.h decides; the toolkit only
// reports). `index` is an entry for beginDrag and a gap for dragging and
// dropped: gap g lies before entry g, so gaps run from 0 (above the first
// entry) to Count() (below the last); -1 means the pointer is outside the
// list. The handlers answer through `accepted`.
struct ListDragData final : EventData {
  int index = -1;
  // beginDrag: whether the drag starts (false: the press is an ordinary
  // press). dragging: whether a drop at this gap would move the entry: show
  // the insertion mark at the gap and the move cursor, else no mark and the
  // no-drop cursor.
  bool accepted = false;
};

// --- Controls ----------------------------------------------------------------

// A push button (pictbttn_Up, pictbttn_Dn, the about box's cb_OK). Raises
// click when the user presses it, by mouse or keyboard.
class Button : public EventGenerator {};

// One command of the menu bar, found by its id (CommandIds.h: 1001 Open,
// 1002 Save, 1003 Sort, 1005 Exit, 1006 About, the Edit menu's and the
// recent files'). Raises click when chosen.
class MenuItem : public EventGenerator {
 public:
  virtual void SetEnabled(bool enabled) = 0;
  // The recent files' entries and their separator only: the text shown
  // (with its & mnemonic), and whether the item is in the menu at all
  // (they are not until given a file).
  virtual void SetText(std::string_view /*text*/) {}
  virtual void SetVisible(bool /*visible*/) {}
  // Checked shows a check mark; unchecked shows nothing in its place (no
  // empty box), as a Windows menu item does.
  virtual void SetChecked(bool checked) = 0;
  // Shown in the window's status bar while the item is highlighted.
  virtual void SetHint(std::string_view hint) = 0;
};

// One button of the tool bar toolb_Main. Raises click when pressed.
class ToolBarButton : public EventGenerator {
 public:
  virtual void SetEnabled(bool enabled) = 0;
  // A checked button stays pressed in.
  virtual void SetChecked(bool checked) = 0;
};

// toolb_Main: docked across the top of the main window's client area, its
// buttons built from the template (0 Open, 1 Save, 2 Sort).
class ToolBar {
 public:
  virtual ~ToolBar() = default;
  // The button at index; null when the tool bar has none there.
  virtual ToolBarButton* FindButton(int index) = 0;
};

// The main window's status bar. Hidden until Show; once shown it runs along
// the bottom edge inside the template's area (the list does not move) and
// shows the hint of the highlighted menu item.
class StatusBar {
 public:
  virtual ~StatusBar() = default;
  virtual void Show() = 0;
  // What the status bar says while no menu item is highlighted; empty for
  // nothing.
  virtual void SetText(std::string_view text) = 0;
};

// lb_1: one line per entry, at most one entry selected, entries inserted by
// index (the control never sorts or reorders them). The logic keeps it equal
// to the document's function list (ListMirror.h); the box holds the texts it
// shows.
//
// Like a Win32 list box, the selection follows the selected entry: an insert
// or removal before it, or a move, shifts the selected index with the entry;
// removing the selected entry selects nothing.
//
// Events: selectionChanged when the user selects an entry (Selected() then
// tells which); a click on empty space below the entries changes nothing and
// raises nothing. The drag of an entry to another place in the list:
// beginDrag (ListDragData: index the entry pressed) when the pointer moves
// away from a press on an entry with the button held (the toolkit's drag
// threshold); then dragging (index the gap under the pointer, -1 outside)
// whenever the pointer moves or the list scrolls; then either dropped (index
// the gap, -1 outside) when the button is released, or dragCancelled when
// Escape is pressed or the drag is lost (another window takes the mouse).
// While the pointer is held near the top or bottom edge the list scrolls,
// one entry at a time, and dragging is raised again. Nothing of the drag
// raises droppedFiles: it is never taken for files dropped on the window.
class ListBox : public EventGenerator {
 public:
  virtual int Count() const = 0;
  // index in [0, Count()]; the entries from index on move down by one.
  virtual void InsertAt(int index, std::string_view name) = 0;
  // index in [0, Count()).
  virtual void RemoveAt(int index) = 0;
  virtual void RemoveAll() = 0;
  // One entry from index `from` to index `to`, both in [0, Count()): after
  // the call it stands at `to` and the entries between shift by one. One
  // change of the control (Qt: a row move, Win32: delete then insert).
  virtual void MoveEntry(int from, int to) = 0;
  // -1 when nothing is selected.
  virtual int Selected() const = 0;
  // -1 selects nothing; an index is scrolled into view. Raises nothing.
  virtual void SetSelected(int index) = 0;
  // Off: the control need not show changes until it is turned on again, so
  // that filling it with 100,000 entries shows (and costs) one update.
  virtual void SetRedraw(bool on) = 0;
};

// --- Windows -------------------------------------------------------------------

// What the logic calls on a window the toolkit built from its template. The
// logic's Window owns its face; deleting the face takes the window down:
// off the screen at once, its native parts freed once the toolkit's current
// event is over (a face may be deleted by a handler of its own close box).
// The face raises close on its owner when the user closes the window (the
// close box, Alt+F4, the system menu).
class WindowFace {
 public:
  virtual ~WindowFace() = default;
  virtual void SetCaption(std::string_view caption) = 0;
  // Centres the window over the window it was made for (the about box over
  // the main window), else on the screen, and shows it.
  virtual void Show() = 0;
};

// A window's outer size in pixels at 100 percent: the screen's scale
// taken out, so a size remembered on one screen fits another.
struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The main window from template ID_Form1: menu bar, tool bar, list, the two
// arrow buttons; files may be dropped on it (droppedFiles). It can be
// resized and maximised: the template's size is where it starts and the
// smallest it gets; the list takes the room added, the buttons stay below
// its left end. The controls live as long as the face.
class MainWindowFace : public WindowFace {
 public:
  // The size of the window as it stands (not maximised: its normal size).
  virtual WindowSize Size() const = 0;
  // Never below the template's size; before Show, the size it shows at.
  virtual void SetSize(WindowSize size) = 0;
  // Null when the template has no such control.
  virtual MenuItem* FindMenuItem(int id) = 0;
  virtual ToolBar* FindToolBar() = 0;
  virtual StatusBar* FindStatusBar() = 0;
  // By control id: 105 lb_1; 106 pictbttn_Up, 107 pictbttn_Dn.
  virtual ListBox* FindListBox(int controlId) = 0;
  virtual Button* FindButton(int controlId) = 0;
};

// A modal dialog from its template (ID_AboutBox). Escape presses the button
// that the template makes the cancel button (cb_OK for the about box).
class DialogFace : public WindowFace {
 public:
  // By control id: 105 cb_OK of the about box.
  virtual Button* FindButton(int controlId) = 0;
  // Shows the dialog modally over the window it was made for and returns
  // once End was called or the face is being deleted.
  virtual void RunModal() = 0;
  // Ends RunModal; no effect when it is not running.
  virtual void End(int result) = 0;
};

// --- Modal parts -------------------------------------------------------------------

// How the open dialog is set up (Form1's fileDialog).
struct OpenFileRequest {
  std::string title;
  // The filter as the user reads it, "Power++ WXF files (*.wxf)", and its
  // pattern, "*.wxf".
  std::string filterDescription;
  std::string filterPattern;
  // A second filter after it, "All files (*.*)" and "*.*"; none when empty.
  std::string otherFilterDescription;
  std::string otherFilterPattern;
  // The folder the dialog starts in, with an empty file name field; empty
  // for the toolkit's default.
  std::filesystem::path initialDirectory;
  // Only a file that exists can be chosen.
  bool existingFilesOnly = false;
};

// --- The toolkit ----------------------------------------------------------------------

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // The first and last calls of the application's Run once it has read the
  // command line; argv holds the program's name only, so no file name is
  // ever taken for an option of the toolkit (Qt makes its application object
  // here unless one exists). ShutDown undoes what StartUp made.
  virtual void StartUp(int argc, char** argv) = 0;
  virtual void ShutDown() = 0;
  // Why no window can be shown here (no display to show it on); empty when
  // one can. Asked before StartUp, so that such a start ends with one line
  // and exit code -1.
  virtual std::string WhyNoWindows() const { return {}; }
  // The program's standard output and standard error: --help, --version,
  // the line of a start without a display. WriteOutput answers why the text
  // could not be written (a full disk, a closed pipe); empty when it was.
  virtual std::error_code WriteOutput(std::string_view text);
  virtual void WriteError(std::string_view text);
  // Dispatches events until QuitMessageLoop.
  virtual void RunMessageLoop() = 0;
  // Makes the running RunMessageLoop return once the current event is done;
  // nothing when none runs.
  virtual void QuitMessageLoop() = 0;
  // Runs task from the message loop once the event being handled now is
  // over (Exit closes the window only after the menu is done with its
  // command). A task still waiting when the loop ends may run later or
  // never; the logic's tasks check that their window is still there.
  virtual void Post(std::function<void()> task) = 0;

  // The main window from ID_Form1, not yet shown, raising its events on
  // owner; null when the template cannot be loaded.
  virtual std::unique_ptr<MainWindowFace> CreateMainWindow(Window& owner) = 0;
  // The about box from ID_AboutBox, owned by the window of parent, raising
  // its events on owner; null when the template cannot be loaded.
  virtual std::unique_ptr<DialogFace> CreateAboutBox(Window& owner, WindowFace* parent) = 0;

  // A modal message over owner (null: none): caption, stop icon, text, OK.
  // The program's texts break lines with LF CR (as Windows shows them); a
  // toolkit that would show a lone CR as a mark turns the breaks into its
  // own. Returns when the user has dismissed it.
  virtual void ShowErrorBox(WindowFace* owner, std::string_view caption, std::string_view text) = 0;
  // A modal open-file dialog over owner, set up as request says; the chosen
  // file's full path, or nullopt when the user cancelled.
  virtual std::optional<std::filesystem::path> ChooseFileToOpen(WindowFace* owner,
                                                                const OpenFileRequest& request) = 0;

  // The question before an unsaved order is dropped: text, a question
  // icon and the buttons Save, Don't Save and Cancel (Escape and the close
  // box are Cancel).
  enum class SaveAnswer { save, dontSave, cancel };
  virtual SaveAnswer AskToSave(WindowFace* owner, std::string_view caption,
                               std::string_view text) = 0;
  // The error box with a Reload button before OK: true when the user chose
  // Reload (Escape and the close box are OK).
  virtual bool ShowErrorBoxWithReload(WindowFace* owner, std::string_view caption,
                                      std::string_view text) = 0;
  // A modal box of text to read: read-only, monospace, scrolled, an OK
  // button. The text is shown one character per byte (Latin-1, as list
  // entries are), each CR before an LF left out.
  virtual void ShowText(WindowFace* owner, std::string_view caption, std::string_view text) = 0;

  // Where the window keeps what it remembers between runs; null where it
  // remembers nothing.
  virtual SettingsStore* Settings() { return nullptr; }
};

}  // namespace dravik
