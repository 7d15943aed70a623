// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "CommandIds.h"
#include "Document.h"
#include "ListDrag.h"
#include "ListMirror.h"
#include "OrderHistory.h"
#include "Settings.h"
#include "Toolkit.h"
#include "Window.h"

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

namespace dravik {

class RegistryKeyStore;
struct CommandLine;

// The generated half of the main window: the pointers to its controls and
// the base handler table (create, close, destroy), attached for the whole
// life of the object. The controls exist from the create handler to the
// destroy handler (null outside, or where the template lacks one);
// deleting the object destroys a window still standing.
class __Form1_Base : public MainWindow {
 public:
  explicit __Form1_Base(Toolkit& toolkit);
  ~__Form1_Base() override;

  MenuItem* openItem = nullptr;
  MenuItem* saveItem = nullptr;
  MenuItem* sortItem = nullptr;
  MenuItem* exitItem = nullptr;
  MenuItem* aboutItem = nullptr;
  MenuItem* undoItem = nullptr;
  MenuItem* redoItem = nullptr;
  MenuItem* showChangesItem = nullptr;
  MenuItem* recentSeparator = nullptr;
  std::array<MenuItem*, recentCount> recentItems{};
  ToolBar* toolb_Main = nullptr;
  StatusBar* statusBar = nullptr;
  OpenFileRequest fileDialog;
  ListBox* lb_1 = nullptr;
  Button* pictbttn_Up = nullptr;
  Button* pictbttn_Dn = nullptr;

  // The base close handler of the base table.
  bool BaseClose(EventGenerator& source, EventData& data);
};

// The main window: the loaded document and its commands. lb_1 shows the
// document's function list (ListMirror), which stays the one record of the
// entries and the selection. Every failure of a load or a save is shown in
// the window's error box with the system's reason under it; a refusal of a
// file changed on disk offers to load it again.
//
// The order's history (Undo, Redo) holds the moves and Sort toggles since
// the last load or save. An order that differs from the file is not
// dropped without asking: closing, opening or dropping another form asks
// whether to save it first. A Save whose bytes would not change writes
// nothing. The window's size, the folder of the last open and the recent
// files are kept in the toolkit's settings.
class Form1 final : public __Form1_Base, public DocumentHost {
 public:
  // registry is where the projects directory is looked up; it, the
  // toolkit and the file system the document works through must outlive
  // the window.
  Form1(Toolkit& toolkit, RegistryKeyStore& registry,
        FileSystem& fileSystem = RealFileSystem::Instance());
  ~Form1() override;

  Document document;

  // DocumentHost: Save is offered while the document offers it, Sort while
  // a file is loaded.
  void UpdateCommands() override;
  void SetCaption(const std::string& caption) override;
  // The error box shows the document's message for what failed, with the
  // system's reason; a file changed on disk is offered to be loaded again.
  void ShowError(const Outcome& outcome) override;
  // An error box of the window's own.
  void ShowError(const std::string& message);
  // A note beside a save's result, in the status bar.
  void ShowNote(const Outcome& outcome) override;

  // Sets sort mode and checks the Sort item and tool bar button with it.
  void SetSortMode(bool on);
  // Points the open dialog at the Power++ projects directory; false.
  bool FindProjectsDirectory();
  // Files dropped on the window: one .wxf file loads (in the sort mode as
  // it stands); anything else is refused with its message.
  void OpenFiles(const std::vector<std::filesystem::path>& names);
  // At start: the files named open as a drop of them; an unknown option is
  // said and nothing opens; no argument leaves the window as it is.
  void OpenCommandLine(const CommandLine& arguments);

  // Handlers, bound by the handler tables.
  bool CreateHandler(EventGenerator& source, EventData& data);
  bool DestroyHandler(EventGenerator& source, EventData& data);
  bool FormCloseHandler(EventGenerator& source, EventData& data);
  bool DropHandler(EventGenerator& source, EventData& data);
  bool MoveUpHandler(EventGenerator& source, EventData& data);
  bool MoveDownHandler(EventGenerator& source, EventData& data);
  bool OpenCommand(EventGenerator& source, EventData& data);
  bool SaveCommand(EventGenerator& source, EventData& data);
  bool SortCommand(EventGenerator& source, EventData& data);
  bool ExitCommand(EventGenerator& source, EventData& data);
  bool AboutCommand(EventGenerator& source, EventData& data);
  bool UndoCommand(EventGenerator& source, EventData& data);
  bool RedoCommand(EventGenerator& source, EventData& data);
  bool ShowChangesCommand(EventGenerator& source, EventData& data);
  // One of the recent files' entries: source tells which.
  bool RecentCommand(EventGenerator& source, EventData& data);
  bool OpenRelay(EventGenerator& source, EventData& data);
  bool SaveRelay(EventGenerator& source, EventData& data);
  bool SortRelay(EventGenerator& source, EventData& data);
  // lb_1: the user's selection, and the drag of an entry (ListDrag).
  bool SelectionHandler(EventGenerator& source, EventData& data);
  bool BeginDragHandler(EventGenerator& source, EventData& data);
  bool DraggingHandler(EventGenerator& source, EventData& data);
  bool DroppedHandler(EventGenerator& source, EventData& data);
  bool DragCancelledHandler(EventGenerator& source, EventData& data);

 private:
  void AttachFormTables();
  void DetachFormTables();
  void BindEditAndRecentItems(MainWindowFace& face);
  void DetachEditAndRecentItems();
  // Whether the order may be dropped: it is the file's, or the user saved
  // it or chose not to. False when they cancelled or the save failed.
  bool MayDropTheOrder();
  // Save with the status bar told; false when it failed.
  bool SaveAndSay();
  // Loads filePath anew (the history starts again) and remembers it.
  void LoadAndRemember(const std::filesystem::path& path);
  void Reload();
  // A reload the user asked for in an error box, once the document call
  // that showed it has returned.
  void ReloadIfAsked();
  void Moved(int from, int to);
  void TakeStep(const OrderStep& step, bool forward);
  void ShowRecentFiles();
  void SayInStatusBar(std::string_view text);
  std::filesystem::path StartFolder() const;
  std::string FileName() const;

  RegistryKeyStore& registry_;
  SettingsStore* settings_ = nullptr;
  OrderHistory history_;
  RecentFiles recent_;
  // What the save in progress said beside its result (a file system
  // without locks), for the status bar.
  std::string saveNote_;
  std::filesystem::path projectsDirectory_;
  bool reloadAsked_ = false;
  // After the document, so it stops following the list first.
  ListMirror listMirror_;
  ListDrag listDrag_;
  bool formTablesAttached_ = false;
  // Expires with the object, so a task posted to the message loop can tell.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dravik
