// SPDX-License-Identifier: BSD-2-Clause
#include "save/SignalCleanup.h"

#include <array>
#include <atomic>
#include <cstring>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace dravik {
namespace {

struct Entry {
  std::atomic<int> state{0};
  bool isDirectory = false;
  bool movedBack = false;
  std::array<wchar_t, 1024> path{};
  std::array<wchar_t, 1024> backTo{};
};

SignalTable<Entry, RemovedOnSignal::capacity> table;
bool installed = false;

// What the handler does with one name: its removal, or the way back.
void Undo(const Entry& entry) {
  if (entry.movedBack)
    MoveFileExW(entry.path.data(), entry.backTo.data(), MOVEFILE_REPLACE_EXISTING);
  else if (entry.isDirectory)
    RemoveDirectoryW(entry.path.data());
  else
    DeleteFileW(entry.path.data());
}

// Runs on a thread of its own; answering FALSE lets the default handler
// end the program.
BOOL WINAPI RemoveAndEnd(DWORD /*event*/) {
  RemoveHeldNames();
  return FALSE;
}

}  // namespace

void RemoveHeldNames() {
  table.TakeAll(Undo);
}

RemovedOnSignal::RemovedOnSignal(const Directory& directory, const std::filesystem::path& name,
                                 Kind kind, const std::filesystem::path& backTo) {
  const std::filesystem::path full = directory.Path().empty() ? name : directory.Path() / name;
  const std::filesystem::path back = directory.Path().empty() ? backTo : directory.Path() / backTo;
  const std::wstring& text = full.native();
  if (text.size() >= Entry{}.path.size() || back.native().size() >= Entry{}.backTo.size())
    return;
  const auto install = [] {
    if (!installed)
      installed = SetConsoleCtrlHandler(RemoveAndEnd, TRUE) != 0;
  };
  slot_ = table.Claim(
      install,
      [&](Entry& entry) {
        entry.isDirectory = kind == Kind::directory;
        entry.movedBack = kind == Kind::movedBack;
        std::memcpy(entry.path.data(), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        std::memcpy(entry.backTo.data(), back.c_str(),
                    (back.native().size() + 1) * sizeof(wchar_t));
      },
      Undo);
}

RemovedOnSignal::~RemovedOnSignal() {
  table.Release(slot_);
}

// Windows has neither signal: a write to a closed pipe or a full disk fails
// with its error.
WriteSignalsHeldOff::WriteSignalsHeldOff() = default;
WriteSignalsHeldOff::~WriteSignalsHeldOff() = default;

}  // namespace dravik
