// SPDX-License-Identifier: BSD-2-Clause
// How long the Win32 window takes to show a large form, and to show it
// again for each Sort toggle: list-speed.exe FILE.wxf. Each figure runs from
// the command to the list painted, in the program's own process (the
// command line's figure to compare with is a whole run of dravik-cli.exe
// list, start of the process included; tests/win32/list-speed prints both).

#include "Form1.h"
#include "ProjectsDirectory.h"
#include "Win32Faces.h"
#include "Win32TestSupport.h"
#include "Win32Toolkit.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

using namespace dravik;
using namespace dravik::win32;

namespace {

class NoRegistry final : public RegistryKeyStore {
 public:
  bool HasKey(std::string_view /*keyPath*/) const override { return false; }
  std::optional<std::string> StringValue(std::string_view /*keyPath*/,
                                         std::string_view /*valueName*/) const override {
    return std::nullopt;
  }
  std::filesystem::path LocalPath(std::string_view windowsPath) const override {
    return std::filesystem::path(std::u8string(windowsPath.begin(), windowsPath.end()));
  }
};

// Seconds from the command to the list painted, its queued messages done.
double Timed(HWND list, const std::function<void()>& command) {
  const auto start = std::chrono::steady_clock::now();
  command();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  UpdateWindow(list);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: list-speed.exe FILE.wxf\n", stderr);
    return 2;
  }
  const std::filesystem::path file = argv[1];
  Win32Toolkit toolkit;
  NoRegistry registry;
  toolkit.StartUp(0, nullptr);
  auto form = std::make_unique<Form1>(toolkit, registry);
  if (!form->Create())
    return 1;
  auto* face = dynamic_cast<Win32MainWindow*>(form->MainFace());
  HWND window = face->Handle();
  HWND list = GetDlgItem(window, 105);
  const double shown = Timed(list, [&] {
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(harness::MakeDrop({file})), 0);
  });
  const int count = face->List()->Count();
  const auto sort = [&] { SendMessageW(window, WM_COMMAND, MAKEWPARAM(1003, 0), 0); };
  const double sortedOn = Timed(list, sort);
  const double sortedOff = Timed(list, sort);
  std::printf("entries %d\nshown %.3f s\nsort on %.3f s\nsort off %.3f s\n", count, shown, sortedOn,
              sortedOff);
  form.reset();
  toolkit.ShutDown();
  return count > 0 ? 0 : 1;
}
