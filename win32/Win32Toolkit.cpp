// SPDX-License-Identifier: BSD-2-Clause
#include "Win32Toolkit.h"

#include "TemplateWindow.h"
#include "Text.h"
#include "Win32Boxes.h"
#include "Win32Faces.h"
#include "Win32Settings.h"

#include <objbase.h>

#include <vector>

namespace dravik::win32 {
namespace {

// Where there is no handle to write to, nothing is lost: no one reads it.
std::error_code WriteToStandardHandle(DWORD which, std::string_view text) {
  // A process can start without standard handles. It then joins the console of its parent, if
  // there is one, and asks again, since attaching may have supplied the handle.
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    if (AttachConsole(ATTACH_PARENT_PROCESS) == FALSE)
      return {};
    handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
      return {};
  }
  DWORD written = 0;
  if (WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == FALSE)
    return {static_cast<int>(GetLastError()), std::system_category()};
  // WriteFile can succeed with fewer bytes than asked, say 60 of 100; that is reported as a full
  // disk, so no cut-off output passes for complete.
  if (written != text.size())
    return {ERROR_DISK_FULL, std::system_category()};
  return {};
}

}  // namespace

std::error_code Win32Toolkit::WriteOutput(std::string_view text) {
  return WriteToStandardHandle(STD_OUTPUT_HANDLE, text);
}

// The result is dropped, so a caller cannot learn that the write failed.
void Win32Toolkit::WriteError(std::string_view text) {
  WriteToStandardHandle(STD_ERROR_HANDLE, text);
}
namespace {

constexpr UINT runTasksMessage = WM_APP + 2;
constexpr wchar_t messageWindowClass[] = L"Dravik.Tasks";

// A cast across to another base of the same object: it works because the faces made here derive
// from Win32Face as well. A null face, or one of another kind, gives null, which the callers use
// as no owner.
HWND HandleOf(WindowFace* face) {
  auto* native = dynamic_cast<Win32Face*>(face);
  return native != nullptr ? native->Handle() : nullptr;
}

// The user data is null until StartUp sets it, so messages sent while the window is being created
// must not rely on it. Each runTasksMessage runs at most one task.
LRESULT CALLBACK MessageWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == runTasksMessage) {
    if (auto* toolkit = reinterpret_cast<Win32Toolkit*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
      toolkit->RunPostedTasks();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

Win32Toolkit::Win32Toolkit(std::wstring mainTemplate, std::wstring aboutTemplate,
                           std::wstring settingsKey)
    : mainTemplate_(std::move(mainTemplate)),
      aboutTemplate_(std::move(aboutTemplate)),
      settingsKey_(std::move(settingsKey)) {}

Win32Toolkit::~Win32Toolkit() {
  ShutDown();
}

// Must run before any window is made, since it registers the classes of the tool bar and the
// status bar. CoInitializeEx also succeeds when COM is already running on this thread in the same
// mode, and each success needs its own CoUninitialize, which comStarted_ remembers.
void Win32Toolkit::StartUp(int /*argc*/, char** /*argv*/) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  // The open dialog hosts shell parts that want a single-threaded apartment.
  comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

  // A second call keeps the window there is. It is a message-only window, never shown; since tasks
  // reach it by normal dispatch, they also run inside the loop of a modal dialog or message box.
  if (messageWindow_ == nullptr) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &MessageWindowProcedure;
    windowClass.hInstance = ProgramInstance();
    windowClass.lpszClassName = messageWindowClass;
    RegisterClassW(&windowClass);
    messageWindow_ = CreateWindowExW(0, messageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, ProgramInstance(), nullptr);
    // The window holds a bare pointer to this object, so ShutDown must destroy it before the
    // object goes.
    SetWindowLongPtrW(messageWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
}

// Tasks still waiting are dropped, not run, and COM ends last. The destructor calls this again, so
// the handle and the flag are reset to keep either from being released twice.
void Win32Toolkit::ShutDown() {
  tasks_.clear();
  DestroyWaitingWindows();
  if (messageWindow_ != nullptr) {
    DestroyWindow(messageWindow_);
    messageWindow_ = nullptr;
  }
  if (comStarted_) {
    CoUninitialize();
    comStarted_ = false;
  }
}

void Win32Toolkit::RunMessageLoop() {
  MSG msg{};
  for (;;) {
    // GetMessageW has three outcomes: 0 for WM_QUIT, -1 for an error and anything else for a
    // message. Testing only for nonzero would go on with an unfilled msg after an error.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1)
      break;
    // True means the message has been dealt with; dispatching it as well would handle it twice.
    if (RouteToDialogManager(msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // What was posted and not yet run is dropped with the loop.
  tasks_.clear();
  DestroyWaitingWindows();
}

void Win32Toolkit::QuitMessageLoop() {
  PostQuitMessage(0);
}

// Puts the task in the queue and posts one message for it. The queue has no lock, so this belongs
// on the thread that runs the message loop.
void Win32Toolkit::Post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  if (messageWindow_ != nullptr)
    PostMessageW(messageWindow_, runTasksMessage, 0, 0);
}

void Win32Toolkit::RunPostedTasks() {
  // One at a time: a task may post another, or run a modal loop.
  if (tasks_.empty())
    return;
  // The task leaves the queue before it runs, so a modal loop inside it finds the next task at the
  // front and not this one again.
  std::function<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  task();
}

std::unique_ptr<MainWindowFace> Win32Toolkit::CreateMainWindow(Window& owner) {
  return Win32MainWindow::Create(owner, mainTemplate_.c_str());
}

std::unique_ptr<DialogFace> Win32Toolkit::CreateAboutBox(Window& owner, WindowFace* parent) {
  return Win32AboutBox::Create(owner, HandleOf(parent), aboutTemplate_.c_str());
}

void Win32Toolkit::ShowErrorBox(WindowFace* owner, std::string_view caption,
                                std::string_view text) {
  MessageBoxW(HandleOf(owner), WidenUtf8(text).c_str(), WidenUtf8(caption).c_str(),
              MB_OK | MB_ICONSTOP);
}

std::optional<std::filesystem::path> Win32Toolkit::ChooseFileToOpen(
    WindowFace* owner, const OpenFileRequest& request) {
  // "Description\0pattern\0", once for each filter, then "\0".
  std::wstring filter;
  // The zeros are pushed one by one, because appending a literal "\0" would add nothing. "Text"
  // with "*.txt" becomes Text, zero, *.txt, zero; the extra zero after the last filter ends the
  // list.
  const auto addFilter = [&filter](const std::string& description, const std::string& pattern) {
    filter += WidenUtf8(description);
    filter.push_back(L'\0');
    filter += WidenUtf8(pattern);
    filter.push_back(L'\0');
  };
  addFilter(request.filterDescription, request.filterPattern);
  if (!request.otherFilterDescription.empty())
    addFilter(request.otherFilterDescription, request.otherFilterPattern);
  filter.push_back(L'\0');
  const std::wstring title = WidenUtf8(request.title);
  const std::wstring initialDirectory = WideFromPath(request.initialDirectory);
  // Room for the longest path the system allows; empty, so the name field
  // starts empty.
  std::vector<wchar_t> file(32768, L'\0');

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = HandleOf(owner);
  // The dialog gets bare pointers, so the strings behind them must live until GetOpenFileNameW
  // returns.
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  // Null leaves the choice of folder to the system, and a null title below gives its default one.
  dialog.lpstrInitialDir = initialDirectory.empty() ? nullptr : initialDirectory.c_str();
  dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
  // Explorer style, the path must exist, no read-only box; the file must
  // exist when asked.
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 (request.existingFilesOnly ? OFN_FILEMUSTEXIST : 0);
  // False for a cancelled dialog and for a failure alike; the caller sees nullopt in both cases.
  if (!GetOpenFileNameW(&dialog))
    return std::nullopt;
  return PathFromWide(file.data());
}

Toolkit::SaveAnswer Win32Toolkit::AskToSave(WindowFace* owner, std::string_view caption,
                                            std::string_view text) {
  // Any answer but yes or no, a closed box included, counts as cancel, so changes are given up
  // only on a plain no.
  switch (AskSaveBox(HandleOf(owner), WidenUtf8(caption), WidenUtf8(text))) {
    case IDYES:
      return SaveAnswer::save;
    case IDNO:
      return SaveAnswer::dontSave;
    default:
      return SaveAnswer::cancel;
  }
}

bool Win32Toolkit::ShowErrorBoxWithReload(WindowFace* owner, std::string_view caption,
                                          std::string_view text) {
  return ReloadBox(HandleOf(owner), WidenUtf8(caption), WidenUtf8(text)) == IDOK;
}

void Win32Toolkit::ShowText(WindowFace* owner, std::string_view caption, std::string_view text) {
  RunTextBox(HandleOf(owner), WidenUtf8(caption), TextBoxText(text));
}

// Made at the first call and kept, so later calls return the same object. The toolkit owns it; the
// pointer is good only as long as the toolkit lives.
SettingsStore* Win32Toolkit::Settings() {
  if (!settings_)
    settings_ = std::make_unique<RegistrySettings>(settingsKey_);
  return settings_.get();
}

}  // namespace dravik::win32
