// SPDX-License-Identifier: BSD-2-Clause
#include "save/SignalCleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace dravik {
namespace {

struct Entry {
  std::atomic<int> state{0};
  int directory = -1;
  int flags = 0;
  bool movedBack = false;
  std::array<char, 256> name{};
  std::array<char, 256> backTo{};
};

// SIGBUS too: the merge reads its sides through mappings, and a side that
// another program shortens meanwhile ends it with one.
constexpr std::array<int, 5> endingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGBUS};

SignalTable<Entry, RemovedOnSignal::capacity> table;
bool installed = false;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// What the handler does with one name: its removal, or the way back.
void Undo(const Entry& entry) {
  if (entry.movedBack)
    ::renameat(entry.directory, entry.name.data(), entry.directory, entry.backTo.data());
  else
    ::unlinkat(entry.directory, entry.name.data(), entry.flags);
}

// Runs with the signal's action back at the default (SA_RESETHAND) and the
// signal not blocked (SA_NODEFER): raising it again ends the program as the
// signal would have.
void RemoveAndEnd(int signal) {
  const int saved = errno;
  RemoveHeldNames();
  errno = saved;
  ::raise(signal);
}

// The caller holds registering, which guards the plain bool installed.
void InstallOnce() {
  if (installed)
    return;
  installed = true;
  for (const int signal : endingSignals) {
    struct sigaction current {};
    // A signal that is ignored, as SIGHUP is under nohup, or that already has a handler keeps its
    // action.
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

// Only what is safe in a signal handler: the handler calls it.
void RemoveHeldNames() {
  table.TakeAll(Undo);
}

RemovedOnSignal::RemovedOnSignal(const Directory& directory, const std::filesystem::path& name,
                                 Kind kind, const std::filesystem::path& backTo) {
  const std::string& text = name.native();
  const std::string& back = backTo.native();
  if (directory.NativeHandle() < 0 || text.size() >= Entry{}.name.size() ||
      back.size() >= Entry{}.backTo.size())
    return;
  slot_ = table.Claim(
      InstallOnce,
      [&](Entry& entry) {
        entry.directory = static_cast<int>(directory.NativeHandle());
        entry.flags = kind == Kind::directory ? AT_REMOVEDIR : 0;
        entry.movedBack = kind == Kind::movedBack;
        std::memcpy(entry.name.data(), text.c_str(), text.size() + 1);
        std::memcpy(entry.backTo.data(), back.c_str(), back.size() + 1);
      },
      Undo);
}

namespace {

constexpr std::array<int, 2> writeSignals = {SIGPIPE, SIGXFSZ};
std::mutex holding;
int holders = 0;
std::array<bool, writeSignals.size()> ignoredHere{};

}  // namespace

WriteSignalsHeldOff::WriteSignalsHeldOff() {
  const std::lock_guard<std::mutex> lock(holding);
  if (holders++ > 0)
    return;
  for (std::size_t index = 0; index < writeSignals.size(); ++index) {
    struct sigaction current {};
    ignoredHere[index] = ::sigaction(writeSignals[index], nullptr, &current) == 0 &&
                         current.sa_handler == SIG_DFL &&
                         ::signal(writeSignals[index], SIG_IGN) != SIG_ERR;
  }
}

WriteSignalsHeldOff::~WriteSignalsHeldOff() {
  const std::lock_guard<std::mutex> lock(holding);
  if (--holders > 0)
    return;
  for (std::size_t index = 0; index < writeSignals.size(); ++index) {
    if (ignoredHere[index])
      ::signal(writeSignals[index], SIG_DFL);
    ignoredHere[index] = false;
  }
}

RemovedOnSignal::~RemovedOnSignal() {
  table.Release(slot_);
}

}  // namespace dravik
