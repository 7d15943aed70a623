// SPDX-License-Identifier: BSD-2-Clause
#include "Form1.h"

#include "AboutBox.h"
#include "Application.h"
#include "CommandIds.h"
#include "CommandLine.h"
#include "DocumentOrder.h"
#include "Messages.h"
#include "PathText.h"
#include "ProjectsDirectory.h"
#include "SystemReason.h"
#include "WindowTexts.h"

#include <string>
#include <system_error>

namespace dravik {
namespace {

// Runs the main window by binding menu items, tool bar buttons, the list box and the window's own
// events to methods through handler tables, from the create event to the destroy event. Commands
// act on the document, then record a step in the history or clear it, and refresh what is enabled.
// Closing, opening, dropping and picking a recent file first ask whether the present order may go.
// A reload chosen in an error box is only noted, and runs once the document call that showed the
// box has returned.
constexpr HandlerTableEntry<Form1> baseTable[] = {
    {Event::create, &Form1::CreateHandler},
    {Event::close, &Form1::BaseClose},
    {Event::destroy, &Form1::DestroyHandler},
};

// Attached after baseTable, so its close handler runs before BaseClose and can keep the window by
// answering true.
constexpr HandlerTableEntry<Form1> formTable[] = {
    {Event::close, &Form1::FormCloseHandler},
    {Event::droppedFiles, &Form1::DropHandler},
};

constexpr HandlerTableEntry<Form1> upButtonTable[] = {
    {Event::click, &Form1::MoveUpHandler},
};

constexpr HandlerTableEntry<Form1> downButtonTable[] = {
    {Event::click, &Form1::MoveDownHandler},
};

constexpr HandlerTableEntry<Form1> listTable[] = {
    {Event::selectionChanged, &Form1::SelectionHandler},
    {Event::beginDrag, &Form1::BeginDragHandler},
    {Event::dragging, &Form1::DraggingHandler},
    {Event::dropped, &Form1::DroppedHandler},
    {Event::dragCancelled, &Form1::DragCancelledHandler},
};

constexpr HandlerTableEntry<Form1> openTable[] = {{Event::click, &Form1::OpenCommand}};
constexpr HandlerTableEntry<Form1> saveTable[] = {{Event::click, &Form1::SaveCommand}};
constexpr HandlerTableEntry<Form1> sortTable[] = {{Event::click, &Form1::SortCommand}};
constexpr HandlerTableEntry<Form1> exitTable[] = {{Event::click, &Form1::ExitCommand}};
constexpr HandlerTableEntry<Form1> aboutTable[] = {{Event::click, &Form1::AboutCommand}};
constexpr HandlerTableEntry<Form1> undoTable[] = {{Event::click, &Form1::UndoCommand}};
constexpr HandlerTableEntry<Form1> redoTable[] = {{Event::click, &Form1::RedoCommand}};
constexpr HandlerTableEntry<Form1> showChangesTable[] = {
    {Event::click, &Form1::ShowChangesCommand}};
// One table serves every recent entry; RecentCommand finds out from the event's source which one
// was clicked.
constexpr HandlerTableEntry<Form1> recentTable[] = {{Event::click, &Form1::RecentCommand}};

// The tool bar buttons, first to last, relay to the menu commands.
constexpr HandlerTableEntry<Form1> openRelayTable[] = {{Event::click, &Form1::OpenRelay}};
constexpr HandlerTableEntry<Form1> saveRelayTable[] = {{Event::click, &Form1::SaveRelay}};
constexpr HandlerTableEntry<Form1> sortRelayTable[] = {{Event::click, &Form1::SortRelay}};

// These are the positions handed to FindButton, so they must change together with the order of the
// buttons in the tool bar.
enum ToolBarButtonIndex { openButton = 0, saveButton = 1, sortButton = 2 };

// A control the template lacks is a null pointer here and simply goes without handlers; Detach
// skips it in the same way.
template <class Control>
void Attach(Control* control, std::span<const HandlerTableEntry<Form1>> table, Form1& form) {
  if (control)
    control->AttachHandlerTable(table, form);
}

template <class Control>
void Detach(Control* control, std::span<const HandlerTableEntry<Form1>> table) {
  if (control)
    control->DetachHandlerTable(table);
}

ToolBarButton* ButtonOf(ToolBar* toolBar, int index) {
  return toolBar ? toolBar->FindButton(index) : nullptr;
}

// The error_code form reports a failure instead of throwing, so a path that cannot be examined
// counts as no folder, just as an empty one does.
bool IsFolder(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

// --- __Form1_Base ------------------------------------------------------------------

__Form1_Base::__Form1_Base(Toolkit& toolkit) : MainWindow(toolkit) {
  // Form1 is not constructed yet at this point. Attaching only stores the rows, so no event of the
  // table may be raised before Form1's constructor is done.
  AttachHandlerTable(baseTable, *this);
}

__Form1_Base::~__Form1_Base() {
  // Form1's handlers are gone by now; a window still standing goes quietly.
  DetachHandlerTable(baseTable);
  // The table has to be detached before this: Destroy would otherwise reach DestroyHandler, which
  // works on Form1 members that no longer exist.
  if (Exists())
    Destroy();
}

bool __Form1_Base::BaseClose(EventGenerator& /*source*/, EventData& /*data*/) {
  return BaseCloseHandler(*this);
}

// --- Form1 ---------------------------------------------------------------------------

Form1::Form1(Toolkit& toolkit, RegistryKeyStore& registry, FileSystem& fileSystem)
    : __Form1_Base(toolkit),
      document(*this, fileSystem),
      registry_(registry),
      listMirror_(document.List()) {}

Form1::~Form1() {
  // While the handlers still exist, so the destroy handler runs.
  if (Exists())
    Destroy();
}

bool Form1::CreateHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  MainWindowFace& face = *MainFace();
  statusBar = face.FindStatusBar();
  if (statusBar)
    statusBar->Show();

  openItem = face.FindMenuItem(openId);
  saveItem = face.FindMenuItem(saveId);
  sortItem = face.FindMenuItem(sortId);
  exitItem = face.FindMenuItem(exitId);
  aboutItem = face.FindMenuItem(aboutId);
  Attach(openItem, openTable, *this);
  Attach(saveItem, saveTable, *this);
  Attach(sortItem, sortTable, *this);
  Attach(exitItem, exitTable, *this);
  Attach(aboutItem, aboutTable, *this);
  if (openItem)
    openItem->SetHint(texts::openHint);
  if (saveItem)
    saveItem->SetHint(texts::saveHint);
  if (exitItem)
    exitItem->SetHint(texts::exitHint);

  BindEditAndRecentItems(face);

  toolb_Main = face.FindToolBar();
  Attach(ButtonOf(toolb_Main, openButton), openRelayTable, *this);
  Attach(ButtonOf(toolb_Main, saveButton), saveRelayTable, *this);
  Attach(ButtonOf(toolb_Main, sortButton), sortRelayTable, *this);

  lb_1 = face.FindListBox(listId);
  pictbttn_Up = face.FindButton(upButtonId);
  pictbttn_Dn = face.FindButton(downButtonId);

  fileDialog.existingFilesOnly = true;
  fileDialog.title = texts::openDialogTitle;

  listMirror_.Show(lb_1);

  AttachFormTables();
  // This also refreshes the enabled state of the commands, so it comes after the items and buttons
  // have been found. The result is false, which lets the create chain go on.
  const bool result = FindProjectsDirectory();
  if (settings_) {
    if (const std::optional<WindowSize> size = RememberedSize(*settings_))
      face.SetSize(*size);
  }
  // Centred once menu and status bar have given the window its final size.
  face.Show();
  return result;
}

void Form1::BindEditAndRecentItems(MainWindowFace& face) {
  undoItem = face.FindMenuItem(undoId);
  redoItem = face.FindMenuItem(redoId);
  showChangesItem = face.FindMenuItem(showChangesId);
  Attach(undoItem, undoTable, *this);
  Attach(redoItem, redoTable, *this);
  Attach(showChangesItem, showChangesTable, *this);
  recentSeparator = face.FindMenuItem(recentSeparatorId);
  // The ids must run on from recentFirstId without a gap: the entry at index 2 is looked up as
  // recentFirstId + 2. An entry's place in recentItems is also the place of its file in
  // recent_.Files(), which RecentCommand and ShowRecentFiles rely on.
  for (int index = 0; index < recentCount; ++index) {
    MenuItem* item = face.FindMenuItem(recentFirstId + index);
    recentItems[static_cast<std::size_t>(index)] = item;
    Attach(item, recentTable, *this);
  }
  // The toolkit may have no settings, so each use of settings_ tests it for null. The recent files
  // then last only as long as this object.
  settings_ = GetToolkit().Settings();
  if (settings_)
    recent_.Load(*settings_);
  ShowRecentFiles();
}

void Form1::DetachEditAndRecentItems() {
  Detach(undoItem, undoTable);
  Detach(redoItem, redoTable);
  Detach(showChangesItem, showChangesTable);
  // The loop variable is a reference to the pointer, so setting it to null clears the slot in the
  // array and not a copy.
  for (MenuItem*& item : recentItems) {
    Detach(item, recentTable);
    item = nullptr;
  }
  undoItem = redoItem = showChangesItem = recentSeparator = nullptr;
}

// The order matters: the size is read while the window still has its face, and the tables are
// detached while the pointers still lead to the controls. ButtonOf needs toolb_Main for the same
// reason, so the pointers become null only at the end. A drag under way is given up, and the
// mirror lets go of the list box before lb_1 is cleared.
bool Form1::DestroyHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  if (settings_ && MainFace())
    RememberSize(*settings_, MainFace()->Size());
  DetachFormTables();
  DetachEditAndRecentItems();
  listDrag_.Cancel();
  listMirror_.Show(nullptr);
  Detach(openItem, openTable);
  Detach(saveItem, saveTable);
  Detach(sortItem, sortTable);
  Detach(exitItem, exitTable);
  Detach(aboutItem, aboutTable);
  Detach(ButtonOf(toolb_Main, openButton), openRelayTable);
  Detach(ButtonOf(toolb_Main, saveButton), saveRelayTable);
  Detach(ButtonOf(toolb_Main, sortButton), sortRelayTable);
  openItem = saveItem = sortItem = exitItem = aboutItem = nullptr;
  toolb_Main = nullptr;
  statusBar = nullptr;
  lb_1 = nullptr;
  pictbttn_Up = pictbttn_Dn = nullptr;
  return false;
}

void Form1::AttachFormTables() {
  // Attaching the tables twice would register each handler twice, and one click on the up button
  // would then call MoveUpHandler two times.
  if (formTablesAttached_)
    return;
  AttachHandlerTable(formTable, *this);
  Attach(pictbttn_Up, upButtonTable, *this);
  Attach(pictbttn_Dn, downButtonTable, *this);
  Attach(lb_1, listTable, *this);
  formTablesAttached_ = true;
}

void Form1::DetachFormTables() {
  if (!formTablesAttached_)
    return;
  DetachHandlerTable(formTable);
  Detach(pictbttn_Up, upButtonTable);
  Detach(pictbttn_Dn, downButtonTable);
  Detach(lb_1, listTable);
  formTablesAttached_ = false;
}

bool Form1::FormCloseHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  // True ends the close chain: the window stays.
  if (!MayDropTheOrder())
    return true;
  // Reached only when the order may go, so a cancelled question or a failed save leaves the list
  // as it was. The false below passes the close on to BaseClose.
  document.ClearList();
  return false;
}

// The cast relies on droppedFiles being raised with DroppedFilesData.
bool Form1::DropHandler(EventGenerator& /*source*/, EventData& data) {
  OpenFiles(static_cast<DroppedFilesData&>(data).names);
  return false;
}

// The checks run from cheapest to most intrusive: the user is asked about the present order only
// once the drop is known to be one form file. An empty list gets the same message as two files do.
void Form1::OpenFiles(const std::vector<std::filesystem::path>& names) {
  if (names.size() != 1) {
    ShowError(std::string(texts::severalFiles));
    return;
  }
  if (!IsFormFileName(Utf8(names.front().filename()))) {
    ShowError(std::string(texts::notAFormFile));
    return;
  }
  if (!MayDropTheOrder())
    return;
  // A drop keeps sort mode: dropped while it is on, the file loads sorted.
  LoadAndRemember(names.front());
}

void Form1::OpenCommandLine(const CommandLine& arguments) {
  if (!arguments.unknownOption.empty()) {
    ShowError(std::string(texts::unknownOptionBefore) + arguments.unknownOption +
              std::string(texts::unknownOptionAfter));
    return;
  }
  // Without this test a start with no file would reach OpenFiles and be refused as a wrong number
  // of files.
  if (!arguments.files.empty())
    OpenFiles(arguments.files);
}

// Whether an entry moved is read off the selection, which goes along with it: a change from 3 to 2
// is recorded, while 0 before and 0 after leaves no step. MoveDownHandler works the same way.
bool Form1::MoveUpHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  const int from = document.List().Selected();
  document.MoveUp();
  Moved(from, document.List().Selected());
  return false;
}

bool Form1::MoveDownHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  const int from = document.List().Selected();
  document.MoveDown();
  Moved(from, document.List().Selected());
  return false;
}

// Records a move the document has already made and moves nothing itself. A negative from means
// that nothing was selected, and equal positions mean that nothing moved; neither becomes a step,
// since Undo would then seem to do nothing.
void Form1::Moved(int from, int to) {
  if (from < 0 || from == to)
    return;
  OrderStep step;
  step.from = from;
  step.to = to;
  history_.Record(std::move(step));
  UpdateCommands();
}

bool Form1::OpenCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  if (!Exists())
    return false;
  fileDialog.filterDescription = texts::openFilterDescription;
  fileDialog.filterPattern = texts::openFilterPattern;
  fileDialog.otherFilterDescription = texts::allFilesDescription;
  fileDialog.otherFilterPattern = texts::allFilesPattern;
  fileDialog.initialDirectory = StartFolder();
  const std::optional<std::filesystem::path> chosen =
      GetToolkit().ChooseFileToOpen(Face(), fileDialog);
  // The window may have gone while the dialog was open, so Exists is asked again. The question
  // about the order comes after the choice, so a cancelled dialog does not lead to it.
  if (!chosen || !Exists() || !MayDropTheOrder())
    return false;
  // Unlike a drop, opening through the dialog leaves sort mode. It has to be off before the load,
  // which follows the mode.
  SetSortMode(false);
  LoadAndRemember(*chosen);
  return false;
}

bool Form1::SaveCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  SaveAndSay();
  return false;
}

bool Form1::SortCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  // Taken before the reload replaces the list, so that undoing the sort can bring back moves made
  // by hand.
  const OrderSnapshot before = TakeSnapshot(document);
  SetSortMode(!document.SortMode());
  if (document.FilePath().empty())
    return false;
  // A load that fails gives no order to put in the step's after, so the history is emptied
  // instead.
  if (!document.LoadFile(document.FilePath())) {
    history_.Clear();
    UpdateCommands();
    return false;
  }
  OrderStep step;
  step.kind = OrderStep::Kind::sort;
  step.sortOn = document.SortMode();
  step.before = before;
  step.after = TakeSnapshot(document);
  // A file changed on disk since holds other functions: nothing before the
  // reload can be taken back.
  if (SameFunctions(step.before, step.after))
    history_.Record(std::move(step));
  else
    history_.Clear();
  UpdateCommands();
  return false;
}

bool Form1::UndoCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  if (const OrderStep* step = history_.Undo())
    TakeStep(*step, false);
  UpdateCommands();
  return false;
}

bool Form1::RedoCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  if (const OrderStep* step = history_.Redo())
    TakeStep(*step, true);
  UpdateCommands();
  return false;
}

// Replays a step forward for Redo or backward for Undo. A move from 4 to 1 is undone as a move
// from 1 to 4. It calls MoveEntry without Moved, since recording the replay would add a new step
// to the history being walked.
void Form1::TakeStep(const OrderStep& step, bool forward) {
  if (step.kind == OrderStep::Kind::move) {
    if (forward)
      document.MoveEntry(step.from, step.to);
    else
      document.MoveEntry(step.to, step.from);
    return;
  }
  // The file is not loaded again for a sort step: the mode is set, then the stored snapshot
  // supplies the order. Undoing a step that turned sorting on turns it off.
  SetSortMode(forward ? step.sortOn : !step.sortOn);
  // The history handed out step by pointer, so step must not be read any more once Clear has run.
  if (!ArrangeTo(document, forward ? step.after : step.before))
    history_.Clear();
}

bool Form1::ShowChangesCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  if (!document.SaveOffered())
    return false;
  const SaveChanges changes = ChangesOfSave(document, Utf8(document.FilePath()));
  switch (changes.kind) {
    case SaveChanges::Kind::diff:
      GetToolkit().ShowText(Face(), texts::changesCaption, changes.diff);
      break;
    case SaveChanges::Kind::none:
      GetToolkit().ShowText(Face(), texts::changesCaption, texts::noChanges);
      break;
    case SaveChanges::Kind::tooLarge:
      GetToolkit().ShowText(Face(), texts::changesCaption, texts::tooLargeToShow);
      break;
    case SaveChanges::Kind::failed:
      break;
  }
  // Reading the texts may have shown an error box in which the user asked for a reload. The
  // document call is over by now, so it can be carried out.
  ReloadIfAsked();
  return false;
}

bool Form1::RecentCommand(EventGenerator& source, EventData& /*data*/) {
  std::size_t index = 0;
  while (index < recentItems.size() && recentItems[index] != &source)
    ++index;
  // An entry with no file behind it ends here, before the user is asked anything.
  if (index >= recent_.Files().size() || !MayDropTheOrder())
    return false;
  // This must be a copy: LoadAndRemember adds to recent_, and Remove below takes from it, while
  // the path is still in use.
  const std::filesystem::path path = recent_.Files()[index];
  SetSortMode(false);
  LoadAndRemember(path);
  if (document.FileLoaded())
    return false;
  // One that is gone was said (the open message) and leaves the menu.
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    recent_.Remove(path);
    if (settings_)
      recent_.Store(*settings_);
    ShowRecentFiles();
  }
  return false;
}

bool Form1::MayDropTheOrder() {
  // With no save on offer, or with the functions in ascending file order, there is nothing to lose
  // and no question is shown.
  if (!document.SaveOffered() || !OrderDiffersFromFile(document))
    return true;
  const std::string question =
      std::string(texts::askSaveBefore) + FileName() + std::string(texts::askSaveAfter);
  switch (GetToolkit().AskToSave(Face(), texts::askCaption, question)) {
    case Toolkit::SaveAnswer::save:
      // A save that finds nothing to write counts as done. A failed one answers false, which stops
      // the close or load that asked and keeps the order.
      return SaveAndSay();
    case Toolkit::SaveAnswer::dontSave:
      return true;
    case Toolkit::SaveAnswer::cancel:
      break;
  }
  return false;
}

bool Form1::SaveAndSay() {
  // ShowNote fills this while SaveIfChanged runs. Cleared first, it cannot carry a note from an
  // earlier save into this one's message.
  saveNote_.clear();
  const SaveResult result = SaveIfChanged(document);
  switch (result) {
    case SaveResult::saved: {
      history_.Clear();
      const std::filesystem::path backup = BackupPathFor(document.FilePath());
      // This text replaces the line ShowNote may have put in the status bar, so the note is added
      // again at its end.
      SayInStatusBar(std::string(texts::savedBefore) + FileName() +
                     std::string(texts::savedBetween) + Utf8(backup.filename()) +
                     (saveNote_.empty() ? "" : " " + saveNote_));
      break;
    }
    case SaveResult::nothingToSave:
      SayInStatusBar(texts::nothingToSave);
      break;
    case SaveResult::failed:
      break;
  }
  UpdateCommands();
  // Comes last because a reload clears the status bar and the history. The answer returned is
  // still that of the save, whatever the reload does.
  ReloadIfAsked();
  return result != SaveResult::failed;
}

void Form1::LoadAndRemember(const std::filesystem::path& path) {
  SayInStatusBar({});
  document.LoadFile(path);
  // The steps hold positions and lines of the list as it was before the load, so they are dropped
  // whether or not the load succeeded.
  history_.Clear();
  UpdateCommands();
  if (!document.FileLoaded())
    return;
  recent_.Add(document.FilePath());
  if (settings_) {
    recent_.Store(*settings_);
    RememberFolder(*settings_, document.FilePath().parent_path());
  }
  ShowRecentFiles();
}

// Does not ask about the present order: the user chose the reload in an error box, so moves not
// yet saved are given up.
void Form1::Reload() {
  if (!Exists() || document.FilePath().empty())
    return;
  SayInStatusBar({});
  document.LoadFile(document.FilePath());
  history_.Clear();
  UpdateCommands();
}

void Form1::ReloadIfAsked() {
  if (!reloadAsked_)
    return;
  // Lowered before the reload, so that a request noted during the reload is not wiped out
  // afterwards.
  reloadAsked_ = false;
  Reload();
}

void Form1::ShowRecentFiles() {
  const std::vector<std::filesystem::path>& files = recent_.Files();
  // With three files, entries 0 to 2 get their text and are shown, and the rest are hidden. With
  // none, the separator is hidden too.
  for (std::size_t index = 0; index < recentItems.size(); ++index) {
    MenuItem* item = recentItems[index];
    if (!item)
      continue;
    if (index < files.size())
      item->SetText(RecentFiles::MenuText(index, files[index]));
    item->SetVisible(index < files.size());
  }
  if (recentSeparator)
    recentSeparator->SetVisible(!files.empty());
}

void Form1::SayInStatusBar(std::string_view text) {
  if (statusBar)
    statusBar->SetText(text);
}

// Tries the remembered folder, then the projects directory, then the current directory, and gives
// an empty path if even that cannot be had. The first two are tested each time, as a folder may
// have been deleted since it was stored.
std::filesystem::path Form1::StartFolder() const {
  if (settings_) {
    const std::filesystem::path folder = RememberedFolder(*settings_);
    if (IsFolder(folder))
      return folder;
  }
  if (IsFolder(projectsDirectory_))
    return projectsDirectory_;
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::filesystem::path() : current;
}

std::string Form1::FileName() const {
  return Utf8(document.FilePath().filename());
}

bool Form1::ExitCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  // Once the menu is done with the command: closing deletes the menu.
  GetToolkit().Post([this, alive = std::weak_ptr<bool>(alive_)] {
    // The task holds this as a bare pointer, so the test must come before any use of the object.
    if (!alive.expired())
      Close();
  });
  return false;
}

bool Form1::AboutCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  RunAboutBox(GetToolkit(), *this);
  return false;
}

// Raises the menu item's click instead of calling OpenCommand, so button and menu take the same
// path. If the template lacks the item, the button does nothing. SaveRelay and SortRelay follow
// the same rule.
bool Form1::OpenRelay(EventGenerator& /*source*/, EventData& /*data*/) {
  if (openItem)
    openItem->Raise(Event::click);
  return false;
}

bool Form1::SaveRelay(EventGenerator& /*source*/, EventData& /*data*/) {
  if (saveItem)
    saveItem->Raise(Event::click);
  return false;
}

bool Form1::SortRelay(EventGenerator& /*source*/, EventData& /*data*/) {
  if (sortItem)
    sortItem->Raise(Event::click);
  return false;
}

// Carries the list box's selection into the document's list, where MoveUpHandler and
// MoveDownHandler read it.
bool Form1::SelectionHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  if (lb_1)
    document.List().SetSelected(lb_1->Selected());
  return false;
}

// The answer travels back in drag.accepted; the return value only says whether the handler chain
// ends. The three drag handlers that read data need it to be a ListDragData.
bool Form1::BeginDragHandler(EventGenerator& /*source*/, EventData& data) {
  auto& drag = static_cast<ListDragData&>(data);
  drag.accepted = listDrag_.Begin(drag.index, document.List().Count());
  return false;
}

bool Form1::DraggingHandler(EventGenerator& /*source*/, EventData& data) {
  auto& drag = static_cast<ListDragData&>(data);
  drag.accepted = listDrag_.MovesAt(drag.index);
  return false;
}

bool Form1::DroppedHandler(EventGenerator& /*source*/, EventData& data) {
  const auto& drag = static_cast<ListDragData&>(data);
  // Without a move, neither the document nor the history is touched. Moved gets the same pair as
  // MoveEntry, which is what lets TakeStep reverse it by swapping the two.
  if (const std::optional<ListDrag::Move> move = listDrag_.Drop(drag.index)) {
    document.MoveEntry(move->from, move->to);
    Moved(move->from, move->to);
  }
  return false;
}

bool Form1::DragCancelledHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  listDrag_.Cancel();
  return false;
}

// Methods that record, walk or clear the history call this afterwards, as Undo and Redo get their
// enabled state only here. Both also need a save to be on offer, so steps left in the history do
// not enable them by themselves. The call does nothing while no window stands.
void Form1::UpdateCommands() {
  if (!Exists())
    return;
  const bool loaded = document.FileLoaded();
  const bool saveOffered = document.SaveOffered();
  if (sortItem)
    sortItem->SetEnabled(loaded);
  if (saveItem)
    saveItem->SetEnabled(saveOffered);
  if (undoItem)
    undoItem->SetEnabled(saveOffered && history_.CanUndo());
  if (redoItem)
    redoItem->SetEnabled(saveOffered && history_.CanRedo());
  if (showChangesItem)
    showChangesItem->SetEnabled(saveOffered);
  if (ToolBarButton* button = ButtonOf(toolb_Main, saveButton))
    button->SetEnabled(saveOffered);
  if (ToolBarButton* button = ButtonOf(toolb_Main, sortButton))
    button->SetEnabled(loaded);
}

// Sets the mode and its check marks only. For a loaded file the callers then bring the list into
// order, by a load or, in TakeStep, by ArrangeTo.
void Form1::SetSortMode(bool on) {
  document.SetSortMode(on);
  if (sortItem)
    sortItem->SetChecked(on);
  if (ToolBarButton* button = ButtonOf(toolb_Main, sortButton))
    button->SetChecked(on);
}

bool Form1::FindProjectsDirectory() {
  const std::string directory = LookUpProjectsDirectory(registry_);
  // Kept for StartFolder, which falls back on it when the remembered folder is not there.
  projectsDirectory_ = registry_.LocalPath(directory);
  fileDialog.initialDirectory = projectsDirectory_;
  UpdateCommands();
  return false;
}

void Form1::SetCaption(const std::string& caption) {
  // A caption set while there is no window is dropped.
  if (WindowFace* face = Face())
    face->SetCaption(caption);
}

void Form1::ShowError(const std::string& message) {
  GetToolkit().ShowErrorBox(Face(), texts::errorCaption, message);
}

void Form1::ShowError(const Outcome& outcome) {
  // A read that failed is why no function was found: the message says
  // what that means.
  const std::error_code reason =
      outcome.step == Step::noUserFunctions ? std::error_code() : outcome.reason;
  const std::string shown = messages::MessageOf(outcome, ReasonText(reason));
  // Loading again makes sense only for a file that is loaded and was changed on disk, so every
  // other failure gets the plain box.
  if (outcome.step != Step::changed || !document.FileLoaded()) {
    GetToolkit().ShowErrorBox(Face(), texts::errorCaption, shown);
    return;
  }
  // Loaded once the document is done with the call that refused.
  if (GetToolkit().ShowErrorBoxWithReload(Face(), texts::errorCaption, shown))
    reloadAsked_ = true;
}

// One line in the status bar, after what the save says of itself: the
// line break before the file name is a blank there.
void Form1::ShowNote(const Outcome& outcome) {
  const std::string note = messages::NoteOf(outcome);
  std::string line;
  // A line feed followed by a carriage return gives one blank, because the index skips to the
  // second character before the blank is written. Either character alone gives one blank as well.
  for (std::size_t index = 0; index < note.size(); ++index) {
    if (note[index] == '\n' && index + 1 < note.size() && note[index + 1] == '\r')
      ++index;
    line.push_back(note[index] == '\n' || note[index] == '\r' ? ' ' : note[index]);
  }
  // Kept as well as shown, because SaveAndSay writes its own text over this line and needs the
  // note for it.
  saveNote_ = line;
  SayInStatusBar(line);
}

}  // namespace dravik
