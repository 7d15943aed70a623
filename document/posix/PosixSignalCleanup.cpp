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
  std::atomic<bool> held{false};
  int directory = -1;
  int flags = 0;
  std::array<char, 256> name{};
};

constexpr std::array<int, 4> endingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

SignalTable<Entry, 16> table;
bool installed = false;

// Runs with the signal's action back at the default (SA_RESETHAND) and the
// signal not blocked (SA_NODEFER): raising it again ends the program as the
// signal would have.
void RemoveAndEnd(int signal) {
  const int saved = errno;
  RemoveHeldNames();
  errno = saved;
  ::raise(signal);
}

void InstallOnce() {
  if (installed)
    return;
  installed = true;
  for (const int signal : endingSignals) {
    struct sigaction current {};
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
  for (auto entry = table.entries.rbegin(); entry != table.entries.rend(); ++entry) {
    if (entry->held.load(std::memory_order_acquire))
      ::unlinkat(entry->directory, entry->name.data(), entry->flags);
  }
}

RemovedOnSignal::RemovedOnSignal(const Directory& directory, const std::filesystem::path& name,
                                 Kind kind) {
  const std::string& text = name.native();
  if (directory.NativeHandle() < 0 || text.size() >= Entry{}.name.size())
    return;
  slot_ = table.Claim(InstallOnce, [&](Entry& entry) {
    entry.directory = static_cast<int>(directory.NativeHandle());
    entry.flags = kind == Kind::directory ? AT_REMOVEDIR : 0;
    std::memcpy(entry.name.data(), text.c_str(), text.size() + 1);
  });
}

RemovedOnSignal::~RemovedOnSignal() {
  table.Release(slot_);
}

}  // namespace dravik
