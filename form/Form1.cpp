// SPDX-License-Identifier: BSD-2-Clause
#include "Form1.h"

#include "AboutBox.h"
#include "Application.h"
#include "CommandIds.h"
#include "CommandLine.h"
#include "ProjectsDirectory.h"
#include "WindowTexts.h"

#include <string>

namespace dravik {
namespace {

// Attached in the base constructor, before formTable, so for close the BaseClose row runs after
// FormCloseHandler.
constexpr HandlerTableEntry<Form1> baseTable[] = {
    {Event::create, &Form1::CreateHandler},
    {Event::close, &Form1::BaseClose},
    {Event::destroy, &Form1::DestroyHandler},
};

// Attached only while the controls exist, from the create handler to the destroy handler.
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

// One table for each control: Attach adds every row to its control, so a shared table would run
// all the commands on one click.
constexpr HandlerTableEntry<Form1> openTable[] = {{Event::click, &Form1::OpenCommand}};
constexpr HandlerTableEntry<Form1> saveTable[] = {{Event::click, &Form1::SaveCommand}};
constexpr HandlerTableEntry<Form1> sortTable[] = {{Event::click, &Form1::SortCommand}};
constexpr HandlerTableEntry<Form1> exitTable[] = {{Event::click, &Form1::ExitCommand}};
constexpr HandlerTableEntry<Form1> aboutTable[] = {{Event::click, &Form1::AboutCommand}};

// The tool bar buttons, first to last, relay to the menu commands.
constexpr HandlerTableEntry<Form1> openRelayTable[] = {{Event::click, &Form1::OpenRelay}};
constexpr HandlerTableEntry<Form1> saveRelayTable[] = {{Event::click, &Form1::SaveRelay}};
constexpr HandlerTableEntry<Form1> sortRelayTable[] = {{Event::click, &Form1::SortRelay}};

// Positions in the tool bar, counted from 0; they must follow the order of its buttons.
enum ToolBarButtonIndex { openButton = 0, saveButton = 1, sortButton = 2 };

template <class Control>
void Attach(Control* control, std::span<const HandlerTableEntry<Form1>> table, Form1& form) {
  // A template may lack a control; its pointer is then null and there is nothing to attach.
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

// The extension test ignores letter case, as the comparison of file names
// does on Windows: "FORM.WXF" is a form file too.
bool HasFormExtension(const std::filesystem::path& path) {
  // A file named just ".wxf" has no extension by the rules of std::filesystem, so it is refused;
  // "a.b.wxf" yields ".wxf" and passes.
  const std::u8string extension = path.extension().u8string();
  const std::string_view wanted = ".wxf";
  if (extension.size() != wanted.size())
    return false;
  for (std::size_t index = 0; index < wanted.size(); ++index) {
    char c = static_cast<char>(extension[index]);
    // Only ASCII letters are folded, which is enough because the wanted text is ASCII.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != wanted[index])
      return false;
  }
  return true;
}

}  // namespace

// --- __Form1_Base ------------------------------------------------------------------

__Form1_Base::__Form1_Base(Toolkit& toolkit) : MainWindow(toolkit) {
  // The rows name members of Form1, which is not constructed yet; no event of this table may be
  // raised before it is.
  AttachHandlerTable(baseTable, *this);
}

__Form1_Base::~__Form1_Base() {
  // Form1's handlers are gone by now; a window still standing goes quietly.
  DetachHandlerTable(baseTable);
  if (Exists())
    Destroy();
}

bool __Form1_Base::BaseClose(EventGenerator& /*source*/, EventData& /*data*/) {
  return BaseCloseHandler(*this);
}

// --- Form1 ---------------------------------------------------------------------------

Form1::Form1(Toolkit& toolkit, RegistryKeyStore& registry)
    : __Form1_Base(toolkit), document(*this), registry_(registry), listMirror_(document.List()) {}

Form1::~Form1() {
  // While the handlers still exist, so the destroy handler runs.
  if (Exists())
    Destroy();
}

// Fetches the controls from the new face, binds their handlers, fills the list and shows the
// window last. The order matters: the attach calls need the pointers set before them, and a
// control the template lacks stays null and is skipped.
bool Form1::CreateHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  // Dereferenced without a test, so create must be raised only once the window has its face.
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

  toolb_Main = face.FindToolBar();
  Attach(ButtonOf(toolb_Main, openButton), openRelayTable, *this);
  Attach(ButtonOf(toolb_Main, saveButton), saveRelayTable, *this);
  Attach(ButtonOf(toolb_Main, sortButton), sortRelayTable, *this);

  lb_1 = face.FindListBox(listId);
  pictbttn_Up = face.FindButton(upButtonId);
  pictbttn_Dn = face.FindButton(downButtonId);

  fileDialog.existingFilesOnly = true;
  fileDialog.title = texts::openDialogTitle;

  // Filled before AttachFormTables, so a selection event raised by the filling would not reach
  // SelectionHandler and write back into the document.
  listMirror_.Show(lb_1);

  AttachFormTables();
  // Also runs UpdateCommands, so the commands have their enabled state before the window appears.
  // The result is false, which lets the create chain go on.
  const bool result = FindProjectsDirectory();
  // Centred once menu and status bar have given the window its final size.
  face.Show();
  return result;
}

// Undoes CreateHandler. The handlers are detached while the pointers still lead to their controls,
// and the pointers are cleared last; clearing toolb_Main earlier would make ButtonOf find no
// button to detach from.
bool Form1::DestroyHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  DetachFormTables();
  // Forgets a drag still going on, so its entry index is not carried over to a later window.
  listDrag_.Cancel();
  // The mirror lets go of the list box while the box still exists.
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

// The flag makes a second call harmless. Attached twice, a table would run its handlers twice for
// one event, and one click on the up button would call MoveUp two times.
void Form1::AttachFormTables() {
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
  // This runs inside the destroy event, which is fine: Raise walks its own snapshot, not the
  // registrations changed here.
  DetachHandlerTable(formTable);
  Detach(pictbttn_Up, upButtonTable);
  Detach(pictbttn_Dn, downButtonTable);
  Detach(lb_1, listTable);
  formTablesAttached_ = false;
}

// Runs ahead of BaseClose, so the list is emptied while the window still stands; answering false
// passes the event on to BaseClose, which destroys the window.
bool Form1::FormCloseHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  document.ClearList();
  return false;
}

bool Form1::DropHandler(EventGenerator& /*source*/, EventData& data) {
  // The cast is unchecked: whoever raises droppedFiles must pass a DroppedFilesData.
  OpenFiles(static_cast<DroppedFilesData&>(data).names);
  return false;
}

// Shared by drops and the command line. Both tests come before filePath is set, so refused names
// leave the loaded document and its path as they were.
void Form1::OpenFiles(const std::vector<std::filesystem::path>& names) {
  // An empty list is refused too, with the same message as several files.
  if (names.size() != 1) {
    ShowError(std::string(texts::severalFiles));
    return;
  }
  if (!HasFormExtension(names.front())) {
    ShowError(std::string(texts::notAFormFile));
    return;
  }
  // A drop keeps sort mode: dropped while it is on, the file loads sorted.
  document.filePath = names.front();
  document.LoadFile();
}

// Called with the parsed arguments. An unknown option wins over files: with "--foo a.wxf" the
// message appears and a.wxf is not opened.
void Form1::OpenCommandLine(const CommandLine& arguments) {
  if (!arguments.unknownOption.empty()) {
    ShowError(std::string(texts::unknownOptionBefore) + arguments.unknownOption +
              std::string(texts::unknownOptionAfter));
    return;
  }
  // OpenFiles would answer an empty list with its error message, so a start without files must not
  // reach it.
  if (!arguments.files.empty())
    OpenFiles(arguments.files);
}

bool Form1::MoveUpHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  document.MoveUp();
  return false;
}

bool Form1::MoveDownHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  document.MoveDown();
  return false;
}

// Asks for a file, then loads it unsorted. The dialog remembers nothing here but fileDialog, whose
// filter is set anew on each call.
bool Form1::OpenCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  if (!Exists())
    return false;
  fileDialog.filterDescription = texts::openFilterDescription;
  fileDialog.filterPattern = texts::openFilterPattern;
  const std::optional<std::filesystem::path> chosen =
      GetToolkit().ChooseFileToOpen(Face(), fileDialog);
  // A cancelled dialog changes neither sort mode nor the document.
  if (!chosen)
    return false;
  // Must precede LoadFile, so that the load already sees sort mode off. A drop, by contrast, keeps
  // the mode.
  SetSortMode(false);
  document.filePath = *chosen;
  document.LoadFile();
  return false;
}

bool Form1::SaveCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  document.SaveFile();
  return false;
}

// Flips the mode first, then loads the file again from filePath so the list is built under the new
// mode. With no path, only the mode and its check marks change.
bool Form1::SortCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  SetSortMode(!document.sortMode);
  if (!document.filePath.empty())
    document.LoadFile();
  return false;
}

bool Form1::ExitCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  // Once the menu is done with the command: closing deletes the menu.
  GetToolkit().Post([this, alive = std::weak_ptr<bool>(alive_)] {
    // The weak pointer is tested before this is touched: alive_ goes with the form, so a task that
    // runs after its deletion does nothing.
    if (!alive.expired())
      Close();
  });
  return false;
}

bool Form1::AboutCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  RunAboutBox(GetToolkit(), *this);
  return false;
}

// Raising click on the menu item runs the handlers attached there, so the button needs no copy of
// the command.
bool Form1::OpenRelay(EventGenerator& /*source*/, EventData& /*data*/) {
  if (openItem)
    openItem->Raise(Event::click);
  return false;
}

// Raise does not look at whether the item is enabled; UpdateCommands keeps the button and the item
// in step.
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

// Copies the selection from the box into the document's list, which holds the record that the move
// commands work from.
bool Form1::SelectionHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  if (lb_1)
    document.List().SetSelected(lb_1->Selected());
  return false;
}

bool Form1::BeginDragHandler(EventGenerator& /*source*/, EventData& data) {
  auto& drag = static_cast<ListDragData&>(data);
  // Here index is the entry under the pointer. The count is taken once, at the start of the drag,
  // and bounds the gaps that are accepted later.
  drag.accepted = listDrag_.Begin(drag.index, document.List().Count());
  return false;
}

bool Form1::DraggingHandler(EventGenerator& /*source*/, EventData& data) {
  auto& drag = static_cast<ListDragData&>(data);
  // Here index is a gap, not an entry. The answer goes back through accepted and nothing moves
  // yet, so this may run any number of times in one drag.
  drag.accepted = listDrag_.MovesAt(drag.index);
  return false;
}

bool Form1::DroppedHandler(EventGenerator& /*source*/, EventData& data) {
  const auto& drag = static_cast<ListDragData&>(data);
  // Drop ends the drag even when it yields no move. The to it gives is the entry's final index,
  // already corrected for the entry's removal from its old place.
  if (const std::optional<ListDrag::Move> move = listDrag_.Drop(drag.index))
    document.MoveEntry(move->from, move->to);
  return false;
}

bool Form1::DragCancelledHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  listDrag_.Cancel();
  return false;
}

// Brings menu items and tool bar buttons in line with the document. Without a window it returns,
// since there are no controls to set.
void Form1::UpdateCommands() {
  if (!Exists())
    return;
  const bool loaded = document.fileLoaded;
  const bool saveOffered = document.SaveOffered();
  if (sortItem)
    sortItem->SetEnabled(loaded);
  if (saveItem)
    saveItem->SetEnabled(saveOffered);
  if (ToolBarButton* button = ButtonOf(toolb_Main, saveButton))
    button->SetEnabled(saveOffered);
  if (ToolBarButton* button = ButtonOf(toolb_Main, sortButton))
    button->SetEnabled(loaded);
}

// Only records and shows the mode; the list is not rebuilt, so a caller that wants the change to
// take effect must load afterwards. Without controls the mode is still stored.
void Form1::SetSortMode(bool on) {
  document.sortMode = on;
  if (sortItem)
    sortItem->SetChecked(on);
  if (ToolBarButton* button = ButtonOf(toolb_Main, sortButton))
    button->SetChecked(on);
}

bool Form1::FindProjectsDirectory() {
  const std::string directory = LookUpProjectsDirectory(registry_);
  // The directory found is turned into a local path before the dialog gets it.
  fileDialog.initialDirectory = registry_.LocalPath(directory);
  UpdateCommands();
  return false;
}

// Without a face the caption is dropped, not kept for a later window.
void Form1::SetCaption(const std::string& caption) {
  if (WindowFace* face = Face())
    face->SetCaption(caption);
}

void Form1::ShowError(const std::string& message) {
  GetToolkit().ShowErrorBox(Face(), texts::errorCaption, message);
}

}  // namespace dravik
