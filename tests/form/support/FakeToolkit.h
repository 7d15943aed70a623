// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Keys.h"
#include "Settings.h"
#include "Toolkit.h"
#include "Window.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravik::testing {

class FakeToolkit;

// Controls that keep what the logic set, and let a test act as the user.
class FakeButton final : public Button {
 public:
  void Press() { Raise(Event::click); }
};

class FakeMenuItem final : public MenuItem {
 public:
  bool enabled = true;
  bool checked = false;
  bool visible = true;
  std::string hint;
  std::string text;

  void SetEnabled(bool on) override { enabled = on; }
  void SetText(std::string_view shown) override { text = shown; }
  void SetVisible(bool on) override { visible = on; }
  void SetChecked(bool on) override { checked = on; }
  void SetHint(std::string_view text) override { hint = text; }
  void Choose() { Raise(Event::click); }
};

class FakeToolBarButton final : public ToolBarButton {
 public:
  bool enabled = true;
  bool checked = false;

  void SetEnabled(bool on) override { enabled = on; }
  void SetChecked(bool on) override { checked = on; }
  void Press() { Raise(Event::click); }
};

class FakeToolBar final : public ToolBar {
 public:
  FakeToolBar();
  std::vector<std::unique_ptr<FakeToolBarButton>> buttons;
  ToolBarButton* FindButton(int index) override;
};

class FakeStatusBar final : public StatusBar {
 public:
  bool shown = false;
  std::string text;
  void Show() override { shown = true; }
  void SetText(std::string_view said) override { text = said; }
};

// Settings in memory, as a store would keep them across runs.
class FakeSettings final : public SettingsStore {
 public:
  std::map<std::string, std::string, std::less<>> values;

  std::optional<std::string> Value(std::string_view name) const override;
  void SetValue(std::string_view name, std::string_view value) override;
  void Remove(std::string_view name) override;
};

// A list box as Toolkit.h asks: entries by index, the selection following
// its entry. It counts its redraws, so a test sees a load arrive at once.
class FakeListBox final : public ListBox {
 public:
  std::vector<std::string> entries;
  int selected = -1;
  bool redraw = true;
  // How often redraw was turned back on, and changes made while it was on.
  int redraws = 0;
  int changesShown = 0;

  int Count() const override { return static_cast<int>(entries.size()); }
  void InsertAt(int index, std::string_view name) override;
  void RemoveAt(int index) override;
  void RemoveAll() override;
  void MoveEntry(int from, int to) override;
  int Selected() const override { return selected; }
  void SetSelected(int index) override;
  void SetRedraw(bool on) override;

  // The user selects an entry.
  void Select(int index);
  // The user drags entry `from` over the gaps `over` (each a dragging
  // event), then drops at gap `at` (-1 outside the list) or, with nullopt,
  // presses Escape. Answers what the handlers answered: whether the drag
  // began, and for each gap whether a drop there would move the entry.
  struct DragAnswers {
    bool began = false;
    std::vector<bool> moves;
  };
  DragAnswers Drag(int from, const std::vector<int>& over, std::optional<int> at);
};

// The main window: its controls, and the user's acts on the window.
class FakeMainWindow final : public MainWindowFace {
 public:
  FakeMainWindow(FakeToolkit& toolkit, Window& owner);
  ~FakeMainWindow() override;

  // The template's size, which is also the smallest.
  static constexpr WindowSize templateSize{317, 282};

  std::string caption = "Dravik";
  bool shown = false;
  WindowSize size = templateSize;
  std::map<int, std::unique_ptr<FakeMenuItem>> menuItems;
  FakeToolBar toolBar;
  FakeStatusBar statusBar;
  FakeListBox list;
  std::map<int, std::unique_ptr<FakeButton>> buttons;

  void SetCaption(std::string_view text) override { caption = text; }
  void Show() override { shown = true; }
  WindowSize Size() const override { return size; }
  void SetSize(WindowSize wanted) override;
  MenuItem* FindMenuItem(int id) override;
  ToolBar* FindToolBar() override { return &toolBar; }
  StatusBar* FindStatusBar() override { return &statusBar; }
  ListBox* FindListBox(int controlId) override { return controlId == 105 ? &list : nullptr; }
  Button* FindButton(int controlId) override;

  FakeMenuItem& Item(int id) { return *menuItems.at(id); }
  FakeButton& ButtonWithId(int id) { return *buttons.at(id); }
  // The close box.
  void CloseBox() { owner_.Close(); }
  // Files dropped on the window from another program.
  void DropFiles(std::vector<std::filesystem::path> names);
  // A key of the key table pressed: it runs its menu item or button as a
  // click would, and a disabled menu item ignores it. False for a key the
  // table lacks.
  bool PressKey(KeyModifier modifier, KeyName key);

 private:
  FakeToolkit& toolkit_;
  Window& owner_;
};

// The about box; while it runs modally, the toolkit's aboutBoxUser acts.
class FakeDialog final : public DialogFace {
 public:
  FakeDialog(FakeToolkit& toolkit, Window& owner, WindowFace* parent);
  ~FakeDialog() override;

  WindowFace* parent;
  std::string caption = "About Dravik";
  bool shown = false;
  bool running = false;
  std::optional<int> result;
  FakeButton ok;

  void SetCaption(std::string_view text) override { caption = text; }
  void Show() override { shown = true; }
  Button* FindButton(int controlId) override { return controlId == 105 ? &ok : nullptr; }
  void RunModal() override;
  void End(int code) override;

  // The user: OK, Escape (which presses OK, the cancel button), the close box.
  void PressOk() { ok.Press(); }
  void Escape() { ok.Press(); }
  void CloseBox() { owner_.Close(); }

 private:
  FakeToolkit& toolkit_;
  Window& owner_;
};

// A toolkit with no window at all. It logs what a user would see happen
// (windows made, shown and gone, modal boxes), answers the open dialog from
// a queue (cancelled when empty), and runs posted tasks from its message
// loop, which ends when quit or when nothing is left to do.
class FakeToolkit final : public Toolkit {
 public:
  struct ErrorBox {
    WindowFace* owner;
    std::string caption;
    std::string text;
  };
  struct OpenDialog {
    WindowFace* owner;
    OpenFileRequest request;
  };
  struct TextBox {
    std::string caption;
    std::string text;
  };

  std::vector<std::string> log;
  std::vector<ErrorBox> errorBoxes;
  std::vector<OpenDialog> openDialogs;
  std::deque<std::optional<std::filesystem::path>> openAnswers;
  // The unsaved-order question: what was asked, and the answers (Cancel
  // when none is left).
  std::vector<std::string> questions;
  std::deque<SaveAnswer> saveAnswers;
  // Whether the user chooses Reload in an error box that offers it (OK
  // when none is left), and the texts of the boxes that offered it.
  std::deque<bool> reloadAnswers;
  std::vector<std::string> reloadBoxes;
  std::vector<TextBox> textBoxes;
  FakeSettings settings;
  bool withoutSettings = false;
  // What a write of standard output fails with; none when empty.
  std::error_code outputFailure;
  bool mainTemplateMissing = false;
  bool aboutTemplateMissing = false;
  // What the user does while the about box runs; presses OK when empty.
  std::function<void(FakeDialog&)> aboutBoxUser;
  // What the user does once the message loop runs.
  std::function<void()> whileRunning;
  // The main window while it stands; null otherwise.
  FakeMainWindow* mainWindow = nullptr;
  FakeDialog* aboutBox = nullptr;
  bool started = false;
  bool loopRunning = false;
  // What WhyNoWindows answers: empty while a window can be shown.
  std::string noWindowsReason;
  // What the program printed, and the argv StartUp was given.
  std::string output;
  std::string errorOutput;
  std::vector<std::string> startUpArguments;

  void StartUp(int argc, char** argv) override;
  void ShutDown() override;
  std::string WhyNoWindows() const override { return noWindowsReason; }
  std::error_code WriteOutput(std::string_view text) override;
  void WriteError(std::string_view text) override { errorOutput += text; }
  void RunMessageLoop() override;
  void QuitMessageLoop() override;
  void Post(std::function<void()> task) override;
  // Runs the tasks posted so far, as the message loop would.
  void RunPosted();

  std::unique_ptr<MainWindowFace> CreateMainWindow(Window& owner) override;
  std::unique_ptr<DialogFace> CreateAboutBox(Window& owner, WindowFace* parent) override;
  void ShowErrorBox(WindowFace* owner, std::string_view caption, std::string_view text) override;
  std::optional<std::filesystem::path> ChooseFileToOpen(WindowFace* owner,
                                                        const OpenFileRequest& request) override;
  SaveAnswer AskToSave(WindowFace* owner, std::string_view caption, std::string_view text) override;
  bool ShowErrorBoxWithReload(WindowFace* owner, std::string_view caption,
                              std::string_view text) override;
  void ShowText(WindowFace* owner, std::string_view caption, std::string_view text) override;
  SettingsStore* Settings() override { return withoutSettings ? nullptr : &settings; }

  std::vector<std::string> ErrorTexts() const;

 private:
  std::deque<std::function<void()>> posted_;
  bool quit_ = false;
};

}  // namespace dravik::testing
