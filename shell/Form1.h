#pragma once

#include "Controls.h"
#include "Document.h"
#include "Windows.h"

#include <memory>

namespace dravik {

class FunctionListModel;
class ModalParts;
class RegistryKeyStore;

// The generated half of the main window: the pointers to its controls and
// the base handler table (create, close, destroy), attached for the whole
// life of the object. The controls exist from the create handler to the
// destroy handler; deleting the object destroys a window still standing.
class __Form1_Base : public ModelessWindow {
 public:
  __Form1_Base();
  ~__Form1_Base() override;

  std::unique_ptr<MenuBar> menu;
  MenuCommand* openItem = nullptr;
  MenuCommand* saveItem = nullptr;
  MenuCommand* sortItem = nullptr;
  MenuCommand* exitItem = nullptr;
  MenuCommand* aboutItem = nullptr;
  std::unique_ptr<ToolBar> toolb_Main;
  std::unique_ptr<ToolBarBuilder> toolbarDescription;
  std::unique_ptr<OpenFileDialog> fileDialog;
  std::unique_ptr<ListControl> lb_1;
  std::unique_ptr<PictureButton> pictbttn_Up;
  std::unique_ptr<PictureButton> pictbttn_Dn;

  // The base close handler of the base table.
  bool BaseClose(EventGenerator& source, EventData& data);
};

// The main window: the loaded document and its commands. The list lb_1 is a
// view of the document's function list. Every failure of a load or a save
// is shown in the window's error box; nothing else is reported.
class Form1 final : public __Form1_Base, public DocumentHost {
 public:
  // registry is where the projects directory is looked up; modalParts shows
  // the error box, the open dialog and the about box. Both must outlive the
  // window.
  Form1(RegistryKeyStore& registry, ModalParts& modalParts);
  ~Form1() override;

  Document document;

  // DocumentHost: Save is offered while the document offers it, Sort while
  // a file is loaded.
  void UpdateCommands() override;
  void SetCaption(const std::string& caption) override;
  void ShowError(const std::string& message) override;

  // Sets sort mode and checks the Sort item and tool bar button with it.
  void SetSortMode(bool on);
  // Points the open dialog at the Power++ projects directory; false.
  bool FindProjectsDirectory();

  FunctionListModel& ListModel() { return *listModel_; }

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
  bool OpenRelay(EventGenerator& source, EventData& data);
  bool SaveRelay(EventGenerator& source, EventData& data);
  bool SortRelay(EventGenerator& source, EventData& data);

 private:
  void AttachFormTables();
  void DetachFormTables();
  void LoadPath(const QString& path);

  RegistryKeyStore& registry_;
  ModalParts& modalParts_;
  // After the document, so it detaches from the list first.
  std::unique_ptr<FunctionListModel> listModel_;
  bool formTablesAttached_ = false;
};

}  // namespace dravik
