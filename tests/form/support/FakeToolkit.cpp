// SPDX-License-Identifier: BSD-2-Clause
#include "FakeToolkit.h"

#include "CommandIds.h"
#include "order/MovePosition.h"

#include <algorithm>
#include <initializer_list>

namespace dravik::testing {

// --- Controls ------------------------------------------------------------------

FakeToolBar::FakeToolBar() {
  for (int index = 0; index < 3; ++index)
    buttons.push_back(std::make_unique<FakeToolBarButton>());
}

ToolBarButton* FakeToolBar::FindButton(int index) {
  // The range is checked before the cast, which would turn a negative index into a huge one.
  if (index < 0 || index >= static_cast<int>(buttons.size()))
    return nullptr;
  return buttons[static_cast<std::size_t>(index)].get();
}

void FakeListBox::InsertAt(int index, std::string_view name) {
  entries.insert(entries.begin() + index, std::string(name));
  // With entry 2 selected, an insert at 1 makes it 3. No selection is -1, below any valid index,
  // so it stays -1.
  if (selected >= index)
    ++selected;
  // Changes made between SetRedraw(false) and SetRedraw(true) are not counted, which is how a test
  // tells a load shown at once from one shown entry by entry.
  changesShown += redraw ? 1 : 0;
}

void FakeListBox::RemoveAt(int index) {
  entries.erase(entries.begin() + index);
  // Removing the selected entry leaves none selected; with 3 selected, removing 1 makes it 2.
  if (selected == index)
    selected = -1;
  else if (selected > index)
    --selected;
  changesShown += redraw ? 1 : 0;
}

void FakeListBox::RemoveAll() {
  entries.clear();
  selected = -1;
  changesShown += redraw ? 1 : 0;
}

void FakeListBox::MoveEntry(int from, int to) {
  MoveElement(entries.begin(), from, to);
  // Takes the same from and to as the move above, so that the selection stays with its entry.
  selected = PositionAfterMove(selected, from, to);
  changesShown += redraw ? 1 : 0;
}

void FakeListBox::SetSelected(int index) {
  // An index outside the list clears the selection. No event is raised here; Select adds that for
  // the user's act.
  selected = index >= 0 && index < Count() ? index : -1;
}

void FakeListBox::SetRedraw(bool on) {
  // Only a change from off to on counts, so turning it on twice adds one.
  if (on && !redraw)
    ++redraws;
  redraw = on;
}

void FakeListBox::Select(int index) {
  SetSelected(index);
  Raise(Event::selectionChanged);
}

FakeListBox::DragAnswers FakeListBox::Drag(int from, const std::vector<int>& over,
                                           std::optional<int> at) {
  DragAnswers answers;
  // A press on an entry selects it, as a list box does, before the drag.
  Select(from);
  // The handler answers by setting accepted in the data it is handed. Each event gets fresh data,
  // so an earlier answer can't pass for a later one.
  ListDragData begin;
  begin.index = from;
  Raise(Event::beginDrag, begin);
  answers.began = begin.accepted;
  // A refused drag ends here, with neither a drop nor a cancel raised.
  if (!answers.began)
    return answers;
  for (const int gap : over) {
    ListDragData moving;
    moving.index = gap;
    Raise(Event::dragging, moving);
    answers.moves.push_back(moving.accepted);
  }
  // Only nullopt cancels. A drop at -1 still raises dropped, and the handler has to deal with the
  // index.
  if (!at) {
    Raise(Event::dragCancelled);
    return answers;
  }
  ListDragData drop;
  drop.index = *at;
  Raise(Event::dropped, drop);
  return answers;
}

// --- Windows -------------------------------------------------------------------

FakeMainWindow::FakeMainWindow(FakeToolkit& toolkit, Window& owner)
    : toolkit_(toolkit), owner_(owner) {
  for (const int id : std::initializer_list<int>{openId, saveId, sortId, exitId, aboutId, undoId,
                                                 redoId, showChangesId, recentSeparatorId})
    menuItems[id] = std::make_unique<FakeMenuItem>();
  for (int index = 0; index < recentCount; ++index)
    menuItems[recentFirstId + index] = std::make_unique<FakeMenuItem>();
  for (const int id : {106, 107})
    buttons[id] = std::make_unique<FakeButton>();
  // Lets a test reach the window through the toolkit; the destructor sets it back to null so that
  // no dangling pointer stays behind.
  toolkit_.mainWindow = this;
  toolkit_.log.push_back("main window made");
}

FakeMainWindow::~FakeMainWindow() {
  toolkit_.mainWindow = nullptr;
  toolkit_.log.push_back("main window gone");
}

void FakeMainWindow::SetSize(WindowSize wanted) {
  // Each side is limited on its own: 100 by 400 becomes 317 by 400.
  size = {std::max(wanted.width, templateSize.width), std::max(wanted.height, templateSize.height)};
}

MenuItem* FakeMainWindow::FindMenuItem(int id) {
  const auto found = menuItems.find(id);
  return found == menuItems.end() ? nullptr : found->second.get();
}

Button* FakeMainWindow::FindButton(int controlId) {
  const auto found = buttons.find(controlId);
  return found == buttons.end() ? nullptr : found->second.get();
}

bool FakeMainWindow::PressKey(KeyModifier modifier, KeyName key) {
  for (const KeyBinding& binding : keyBindings) {
    if (binding.modifier != modifier || binding.key != key)
      continue;
    if (binding.target == KeyTarget::button) {
      ButtonWithId(binding.id).Press();
    } else if (Item(binding.id).enabled) {
      Item(binding.id).Choose();
    }
    // A binding that matches uses up the key even when its menu item is disabled, so false means
    // only that no binding matched.
    return true;
  }
  return false;
}

void FakeMainWindow::DropFiles(std::vector<std::filesystem::path> names) {
  DroppedFilesData data;
  data.names = std::move(names);
  // Raised on the owning Window, not on this face, so that is where the handler must be attached.
  owner_.Raise(Event::droppedFiles, data);
}

FakeDialog::FakeDialog(FakeToolkit& toolkit, Window& owner, WindowFace* parentFace)
    : parent(parentFace), toolkit_(toolkit), owner_(owner) {
  toolkit_.aboutBox = this;
  toolkit_.log.push_back("about box made");
}

FakeDialog::~FakeDialog() {
  toolkit_.aboutBox = nullptr;
  // Still running here means the box was deleted from within its own modal run, before End.
  toolkit_.log.push_back(running ? "about box deleted while running" : "about box gone");
}

void FakeDialog::RunModal() {
  toolkit_.log.push_back(shown ? "about box runs" : "about box runs unseen");
  // Set before the user acts, since End ignores a call while the box isn't running.
  running = true;
  if (toolkit_.aboutBoxUser)
    toolkit_.aboutBoxUser(*this);
  else
    PressOk();
  // A modal run lasts until End; a user who ended nothing would wait here.
  if (running)
    toolkit_.log.push_back("about box never ended");
  running = false;
}

void FakeDialog::End(int code) {
  // Only the first End of a run counts; a later one changes neither the result nor the log.
  if (!running)
    return;
  result = code;
  running = false;
  toolkit_.log.push_back("about box ended with " + std::to_string(code));
}

// --- Toolkit -------------------------------------------------------------------

void FakeToolkit::StartUp(int argc, char** argv) {
  // A null argument is recorded as "(null)", since a std::string can't be built from a null
  // pointer.
  for (int index = 0; index < argc; ++index)
    startUpArguments.emplace_back(argv[index] ? argv[index] : "(null)");
  started = true;
  log.push_back("start up");
}

void FakeToolkit::ShutDown() {
  started = false;
  log.push_back("shut down");
}

void FakeToolkit::RunMessageLoop() {
  loopRunning = true;
  // Cleared before whileRunning, which may itself quit; in that case no posted task runs.
  quit_ = false;
  if (whileRunning)
    whileRunning();
  while (!quit_ && !posted_.empty()) {
    // Taken off the queue before it runs, so a task that posts more or runs the queue itself
    // doesn't meet itself again.
    std::function<void()> task = std::move(posted_.front());
    posted_.pop_front();
    task();
  }
  if (!quit_)
    log.push_back("message loop left waiting");
  loopRunning = false;
  // Tasks still waiting after a quit are dropped and don't reach a later run.
  posted_.clear();
}

void FakeToolkit::QuitMessageLoop() {
  // Outside a running loop a quit has no effect, and it isn't kept for the next run.
  if (loopRunning)
    quit_ = true;
}

void FakeToolkit::Post(std::function<void()> task) {
  posted_.push_back(std::move(task));
}

void FakeToolkit::RunPosted() {
  // Goes on until the queue is empty, so tasks posted by these tasks run too. Unlike the message
  // loop, it doesn't stop at a quit.
  while (!posted_.empty()) {
    std::function<void()> task = std::move(posted_.front());
    posted_.pop_front();
    task();
  }
}

std::unique_ptr<MainWindowFace> FakeToolkit::CreateMainWindow(Window& owner) {
  // No window is built, so nothing is logged and mainWindow stays as it was.
  if (mainTemplateMissing)
    return nullptr;
  return std::make_unique<FakeMainWindow>(*this, owner);
}

std::unique_ptr<DialogFace> FakeToolkit::CreateAboutBox(Window& owner, WindowFace* parent) {
  if (aboutTemplateMissing)
    return nullptr;
  return std::make_unique<FakeDialog>(*this, owner, parent);
}

void FakeToolkit::ShowErrorBox(WindowFace* owner, std::string_view caption, std::string_view text) {
  errorBoxes.push_back({owner, std::string(caption), std::string(text)});
  log.push_back("error box: " + std::string(text));
}

std::optional<std::filesystem::path> FakeToolkit::ChooseFileToOpen(WindowFace* owner,
                                                                   const OpenFileRequest& request) {
  openDialogs.push_back({owner, request});
  log.push_back("open dialog");
  if (openAnswers.empty())
    return std::nullopt;
  // A queued nullopt cancels this one dialog and leaves the later answers in place.
  std::optional<std::filesystem::path> answer = openAnswers.front();
  openAnswers.pop_front();
  return answer;
}

Toolkit::SaveAnswer FakeToolkit::AskToSave(WindowFace* /*owner*/, std::string_view /*caption*/,
                                           std::string_view text) {
  questions.emplace_back(text);
  log.push_back("question: " + std::string(text));
  if (saveAnswers.empty())
    return SaveAnswer::cancel;
  const SaveAnswer answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}

bool FakeToolkit::ShowErrorBoxWithReload(WindowFace* owner, std::string_view caption,
                                         std::string_view text) {
  // The box is recorded as an ordinary error box as well, so ErrorTexts includes it; reloadBoxes
  // holds only those that offered Reload.
  ShowErrorBox(owner, caption, text);
  reloadBoxes.emplace_back(text);
  if (reloadAnswers.empty())
    return false;
  const bool reload = reloadAnswers.front();
  reloadAnswers.pop_front();
  return reload;
}

void FakeToolkit::ShowText(WindowFace* /*owner*/, std::string_view caption, std::string_view text) {
  textBoxes.push_back({std::string(caption), std::string(text)});
  log.push_back("text box: " + std::string(caption));
}

std::error_code FakeToolkit::WriteOutput(std::string_view text) {
  // A failing write adds nothing to output.
  if (outputFailure)
    return outputFailure;
  output += text;
  return {};
}

std::optional<std::string> FakeSettings::Value(std::string_view name) const {
  const auto found = values.find(name);
  if (found == values.end())
    return std::nullopt;
  return found->second;
}

void FakeSettings::SetValue(std::string_view name, std::string_view value) {
  values.insert_or_assign(std::string(name), std::string(value));
}

void FakeSettings::Remove(std::string_view name) {
  // Found first and erased by iterator, as std::map takes a string_view in erase only from C++23
  // on. A name that isn't there is ignored.
  if (const auto found = values.find(name); found != values.end())
    values.erase(found);
}

std::vector<std::string> FakeToolkit::ErrorTexts() const {
  std::vector<std::string> texts;
  for (const ErrorBox& box : errorBoxes)
    texts.push_back(box.text);
  return texts;
}

}  // namespace dravik::testing
