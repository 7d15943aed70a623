// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <mutex>

namespace dravik {

// A file (or an empty directory) that a signal ending the program removes
// first: SIGINT, SIGTERM, SIGHUP and SIGQUIT on POSIX, where their action is
// the default one (a SIGHUP that nohup ignores stays ignored); Ctrl+C, Ctrl+
// Break and closing the console on Windows. The program then ends with the
// signal's own status. Held for as long as the file is a temporary one:
// destroyed, it forgets the name.
//
// A file set aside under a temporary name (Kind::movedBack) goes back to
// the name backTo instead, over whatever stands there.
//
// The signal handler only calls what is safe in one (unlinkat and renameat
// on a directory descriptor kept here, then the default action), so names
// live in a small fixed table; where it is full, a name is simply left.
class RemovedOnSignal {
 public:
  enum class Kind { file, directory, movedBack };
  RemovedOnSignal(const Directory& directory, const std::filesystem::path& name,
                  Kind kind = Kind::file, const std::filesystem::path& backTo = {});
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

 private:
  int slot_ = -1;
};

// Removes every name held now, as an ending signal would: for a program
// that ends at once of its own accord, with no destructor run.
void RemoveHeldNames();

// The fixed table behind RemovedOnSignal, one per platform: slots are
// taken and given back under a lock, and read by the handler without one
// (each slot's atomic held flag, set last, says it is complete).
template <typename Entry, std::size_t count>
struct SignalTable {
  std::array<Entry, count> entries;
  std::mutex registering;

  // Under the lock: install() (the handler, once), then the first free
  // slot, filled by fill(entry); its index, or -1 where the table is full.
  template <typename Install, typename Fill>
  int Claim(const Install& install, const Fill& fill) {
    const std::lock_guard<std::mutex> lock(registering);
    install();
    for (std::size_t index = 0; index < entries.size(); ++index) {
      Entry& entry = entries[index];
      if (entry.held.load(std::memory_order_relaxed))
        continue;
      fill(entry);
      entry.held.store(true, std::memory_order_release);
      return static_cast<int>(index);
    }
    return -1;
  }
  // Calls act(entry) for each slot held, the newest first: the handler's
  // walk, which takes no lock.
  template <typename Act>
  void ForEachHeld(const Act& act) {
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      if (entry->held.load(std::memory_order_acquire))
        act(*entry);
    }
  }
  void Release(int slot) {
    if (slot < 0)
      return;
    const std::lock_guard<std::mutex> lock(registering);
    entries[static_cast<std::size_t>(slot)].held.store(false, std::memory_order_release);
  }
};

// While one lives, SIGPIPE and SIGXFSZ end nothing (POSIX; where their
// action is the default one): a write to a closed pipe or past the file
// size limit fails with its error (EPIPE, EFBIG), which the save reports
// after its clean-up, instead of ending the program before it. Nested and
// concurrent holders share one hold.
class WriteSignalsHeldOff {
 public:
  WriteSignalsHeldOff();
  ~WriteSignalsHeldOff();
  WriteSignalsHeldOff(const WriteSignalsHeldOff&) = delete;
  WriteSignalsHeldOff& operator=(const WriteSignalsHeldOff&) = delete;
};

}  // namespace dravik
