/*
 * Builds the main window's controls in the create handler, wires their events to member functions
 * and takes them down again in the destroy handler. Open, Save, Sort, the arrow buttons and
 * dropped files lead to calls on the one document, for which the form is also the host that
 * updates commands, caption and error box. Tool bar buttons only raise the click of the matching
 * menu item, so one handler serves both. The control pointers are null outside the span from
 * create to destroy, so several methods test them first.
 */
#include "Form1.h"

#include "Application.h"
#include "FunctionListModel.h"
#include "ModalParts.h"
#include "Paths.h"
#include "ProjectsDirectory.h"
#include "Resources.h"

namespace dravik {
namespace {

constexpr HandlerTableEntry<Form1> baseTable[] = {
    {Event::create, &Form1::CreateHandler},
    {Event::close, &Form1::BaseClose},
    {Event::destroy, &Form1::DestroyHandler},
};

// Attached only while the controls exist. Close stands in both tables: here it empties the
// document's list, in baseTable it goes on to BaseCloseHandler.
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

// Item 100 is the first tool bar button.
constexpr ToolBarClickEntry<Form1> toolBarClickTable[] = {
    {100, &Form1::OpenRelay},
    {101, &Form1::SaveRelay},
    {102, &Form1::SortRelay},
};

enum MenuId { openId = 1001, saveId = 1002, sortId = 1003, exitId = 1005, aboutId = 1006 };
enum ControlId { listId = 105, upButtonId = 106, downButtonId = 107 };
enum IconId { upArrowIcon = 102, downArrowIcon = 103 };
// Each value is the button's id in toolBarClickTable less 100: 101 gives 1 for Save, 102 gives 2
// for Sort. The two must change together.
enum ToolBarButton { saveButton = 1, sortButton = 2 };

}  // namespace

// --- __Form1_Base ------------------------------------------------------------------

__Form1_Base::__Form1_Base() {
  AttachHandlerTable(baseTable, *this);
}

// When ~Form1 has already destroyed the window, Exists() is false and only the detaching is left
// to do.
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

Form1::Form1(RegistryKeyStore& registry, ModalParts& modalParts)
    : document(*this),
      registry_(registry),
      modalParts_(modalParts),
      listModel_(std::make_unique<FunctionListModel>(document.List())) {}

// Destroying here also frees lb_1 before the members go, so the list control is gone before the
// model it shows, and the model before the document.
Form1::~Form1() {
  // While the handlers still exist, so the destroy handler runs.
  if (Exists())
    Destroy();
}

bool Form1::CreateHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  toolb_Main = std::make_unique<ToolBar>();
  toolbarDescription = std::make_unique<ToolBarBuilder>(toolBarClickTable, *this, *toolb_Main);
  fileDialog = std::make_unique<OpenFileDialog>(modalParts_);
  lb_1 = std::make_unique<ListControl>();
  pictbttn_Up = std::make_unique<PictureButton>();
  pictbttn_Dn = std::make_unique<PictureButton>();

  SetStatusBar();
  SetFont(FontFromDescriptor(u"8.MS Sans Serif"));
  SetName(QStringLiteral("Form1"));

  menu = std::make_unique<MenuBar>(resources::Description(u"ID_Form1_menuMain"));
  // Wraps a member handler as a callable for a menu item. It captures this, which holds because
  // the destroy handler deletes the menu before the form goes.
  const auto command = [this](bool (Form1::*handler)(EventGenerator&, EventData&)) {
    return [this, handler](EventGenerator& source, EventData& data) {
      return (this->*handler)(source, data);
    };
  };
  // The item pointers point into menu and are good only as long as it is, so the destroy handler
  // nulls them along with it.
  openItem = &menu->GetItem(openId);
  openItem->SetEventHandler(Event::click, command(&Form1::OpenCommand));
  saveItem = &menu->GetItem(saveId);
  saveItem->SetEventHandler(Event::click, command(&Form1::SaveCommand));
  sortItem = &menu->GetItem(sortId);
  sortItem->SetEventHandler(Event::click, command(&Form1::SortCommand));
  exitItem = &menu->GetItem(exitId);
  exitItem->SetEventHandler(Event::click, command(&Form1::ExitCommand));
  aboutItem = &menu->GetItem(aboutId);
  aboutItem->SetEventHandler(Event::click, command(&Form1::AboutCommand));
  openItem->SetHintText(QStringLiteral("Open a \"wxf\" file and sort it"));
  saveItem->SetHintText(QStringLiteral("Save changes"));
  exitItem->SetHintText(QStringLiteral("Exit Dravik"));
  SetMenu(*menu);

  toolb_Main->Create(*this);
  toolbarDescription->BuildToolbar(resources::Description(u"ID_Form1_toolb_Main_data"));

  lb_1->Create(*this, listId);
  pictbttn_Up->Create(*this, upButtonId);
  pictbttn_Dn->Create(*this, downButtonId);

  toolb_Main->DockAtTop();
  toolb_Main->SetName(QStringLiteral("toolb_Main"));

  fileDialog->SetOwner(this);
  fileDialog->SetExistingFilesOnly(true);
  fileDialog->SetTitle(QStringLiteral("Select a wxf file to process"));

  lb_1->SetName(QStringLiteral("lb_1"));
  // The control shares the model's selection object, so a row picked in the list becomes the
  // document's selected entry, the one record of it.
  lb_1->SetModel(*listModel_, listModel_->Selection());

  pictbttn_Up->SetIcon(upArrowIcon);
  pictbttn_Up->SetPressed(false);
  pictbttn_Up->SetName(QStringLiteral("pictbttn_Up"));
  pictbttn_Dn->SetIcon(downArrowIcon);
  pictbttn_Dn->SetPressed(false);
  pictbttn_Dn->SetName(QStringLiteral("pictbttn_Dn"));

  // Both arrow buttons must exist by now: AttachFormTables skips a null button yet still marks the
  // tables as attached, so a later call would not make up for it.
  AttachFormTables();
  // This also runs UpdateCommands, so the menu items and the filled tool bar have to be in place
  // first.
  const bool result = FindProjectsDirectory();
  // Centred once menu and status bar have given the window its final size.
  Center();
  SetVisible(true);
  return result;
}

// The tables are detached first because that needs the buttons, and the menu bar is emptied before
// the menu whose actions it shows is deleted. Once menu is null, UpdateCommands returns at once,
// so a late call touches no freed control.
bool Form1::DestroyHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  DetachFormTables();
  ClearMenu();
  menu.reset();
  openItem = saveItem = sortItem = exitItem = aboutItem = nullptr;
  toolb_Main.reset();
  toolbarDescription.reset();
  fileDialog.reset();
  lb_1.reset();
  pictbttn_Up.reset();
  pictbttn_Dn.reset();
  return false;
}

// The flag makes a second call do nothing, so no handler is attached twice.
void Form1::AttachFormTables() {
  if (formTablesAttached_)
    return;
  AttachHandlerTable(formTable, *this);
  if (pictbttn_Up)
    pictbttn_Up->AttachHandlerTable(upButtonTable, *this);
  if (pictbttn_Dn)
    pictbttn_Dn->AttachHandlerTable(downButtonTable, *this);
  formTablesAttached_ = true;
}

void Form1::DetachFormTables() {
  if (!formTablesAttached_)
    return;
  DetachHandlerTable(formTable);
  if (pictbttn_Up)
    pictbttn_Up->DetachHandlerTable(upButtonTable);
  if (pictbttn_Dn)
    pictbttn_Dn->DetachHandlerTable(downButtonTable);
  formTablesAttached_ = false;
}

bool Form1::FormCloseHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  document.ClearList();
  return false;
}

// A refused drop returns before filePath is set, so the document in the window stays as it was.
bool Form1::DropHandler(EventGenerator& /*source*/, EventData& data) {
  const QStringList& names = static_cast<DroppedFilesData&>(data).names;
  if (names.size() != 1) {
    ShowError("Can only process one file at a time.");
    return false;
  }
  const std::filesystem::path path = ToPath(names.first());
  // Only the last extension counts: "a.b.WXF" gives ".WXF" and passes, while a file named just
  // ".wxf" has no extension by the rules of std::filesystem and is refused.
  const QString extension = FromPath(path.extension());
  if (extension.compare(QStringLiteral(".wxf"), Qt::CaseInsensitive) != 0) {
    ShowError("Can only process \".wxf\" files.");
    return false;
  }
  // A drop keeps sort mode: dropped while it is on, the file loads sorted.
  document.filePath = path;
  document.LoadFile();
  return false;
}

bool Form1::MoveUpHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  document.MoveUp();
  return false;
}

bool Form1::MoveDownHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  document.MoveDown();
  return false;
}

// Cancelling returns before anything changes, so sort mode, path and list stay as they were.
bool Form1::OpenCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  if (!fileDialog)
    return false;
  fileDialog->SetFilterList(QStringLiteral("Power++ WXF files (*.wxf)"), QStringLiteral("*.wxf"));
  if (!fileDialog->PromptForOpen())
    return false;
  // Off before the load, so an opened file, unlike a dropped one, does not take over the sort mode
  // in force.
  SetSortMode(false);
  document.filePath = ToPath(fileDialog->FilePath());
  document.LoadFile();
  return false;
}

bool Form1::SaveCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  document.SaveFile();
  return false;
}

// Flips the mode, then loads the same path again so that the list follows it. With no path yet,
// only the mode and its check marks change.
bool Form1::SortCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  SetSortMode(!document.sortMode);
  if (!document.filePath.empty())
    document.LoadFile();
  return false;
}

// Widget() is the context of the queued call, so Qt drops the call if the widget is deleted before
// the event loop reaches it.
bool Form1::ExitCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  // Once the menu is done with the command: closing deletes the menu.
  QMetaObject::invokeMethod(
      Widget(), [this] { Close(); }, Qt::QueuedConnection);
  return false;
}

bool Form1::AboutCommand(EventGenerator& /*source*/, EventData& /*data*/) {
  modalParts_.ShowAboutBox(*this);
  return false;
}

// Goes through the menu item, so the click runs OpenCommand just as the menu does.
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

// The one test of menu stands for the items and the tool bar too, since they are made and freed in
// the same handlers.
void Form1::UpdateCommands() {
  if (!menu)
    return;
  const bool loaded = document.fileLoaded;
  const bool saveOffered = document.SaveOffered();
  sortItem->SetEnabled(loaded);
  saveItem->SetEnabled(saveOffered);
  toolb_Main->SetEnabled(toolb_Main->Retrieve(saveButton), saveOffered);
  toolb_Main->SetEnabled(toolb_Main->Retrieve(sortButton), loaded);
}

// Only records and shows the mode; the list changes with the next LoadFile. The mode is kept even
// when no controls exist.
void Form1::SetSortMode(bool on) {
  document.sortMode = on;
  if (sortItem)
    sortItem->SetChecked(on);
  if (toolb_Main)
    toolb_Main->SetChecked(toolb_Main->Retrieve(sortButton), on);
}

// The false returned here becomes the result of the create handler.
bool Form1::FindProjectsDirectory() {
  const std::string directory = LookUpProjectsDirectory(registry_);
  if (fileDialog)
    fileDialog->SetInitialDirectory(FromPath(registry_.LocalPath(directory)));
  UpdateCommands();
  return false;
}

void Form1::SetCaption(const std::string& caption) {
  SetText(QString::fromStdString(caption));
}

// With the system's modal parts this returns only when the user has closed the box.
void Form1::ShowError(const std::string& message) {
  modalParts_.ShowStopMessage(Widget(), QStringLiteral("Error"), QString::fromStdString(message));
}

}  // namespace dravik
