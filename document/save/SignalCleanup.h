// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <thread>

namespace dravik {

// A file (or an empty directory) that a signal ending the program removes
// first: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGBUS on POSIX, where their
// action is the default one (a SIGHUP that nohup ignores stays ignored); Ctrl+C, Ctrl+
// Break and closing the console on Windows. The program then ends with the
// signal's own status. Held for as long as the file is a temporary one:
// destroyed, it forgets the name.
//
// A file set aside under a temporary name (Kind::movedBack) goes back to
// the name backTo instead, over whatever stands there.
//
// The signal handler only calls what is safe in one (unlinkat and renameat
// on a directory descriptor kept here, then the default action), so names
// live in a fixed table of `capacity` names; where it is full, a name is
// simply left. Saves on several threads at once each hold their own.
class RemovedOnSignal {
 public:
  static constexpr int capacity = 160;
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

// The fixed table behind RemovedOnSignal, one per platform (its Entry has
// an atomic int `state`). A slot changes hands by compare-and-swap, so
// saves on many threads and the handler never meet in one: the handler
// takes each held slot it deals with, and a thread that gives back a slot
// the handler took, or fills one after the handler began, waits for the
// end (having dealt with its own name in the second case), so no file or
// folder descriptor the handler reads changes under it.
template <typename Entry, std::size_t count>
struct SignalTable {
  // nobody's, being filled in, a name to deal with, taken by the handler
  enum State : int { unused, filling, held, taken };

  std::array<Entry, count> entries;
  std::mutex installing;
  std::atomic<bool> ending{false};

  // install() (the handler, once) under a lock, then the first free slot,
  // filled by fill(entry); its index, or -1 where the table is full.
  // undo(entry) is what the handler does with a name.
  template <typename Install, typename Fill, typename Undo>
  int Claim(const Install& install, const Fill& fill, const Undo& undo) {
    {
      const std::lock_guard<std::mutex> lock(installing);
      install();
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
      Entry& entry = entries[index];
      int expected = unused;
      if (!entry.state.compare_exchange_strong(expected, filling))
        continue;
      fill(entry);
      entry.state.store(held);
      // The handler may have passed this slot already.
      if (ending.load()) {
        undo(entry);
        WaitForTheEnd();
      }
      return static_cast<int>(index);
    }
    return -1;
  }

  // The handler's side (signal-safe: atomics only, then undo).
  template <typename Undo>
  void TakeAll(const Undo& undo) {
    ending.store(true);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      int expected = held;
      if (entry->state.compare_exchange_strong(expected, taken))
        undo(*entry);
    }
  }

  void Release(int slot) {
    if (slot < 0)
      return;
    int expected = held;
    if (!entries[static_cast<std::size_t>(slot)].state.compare_exchange_strong(expected, unused))
      WaitForTheEnd();
  }

  // The program is ending (a handler, or an end of its own, is dealing with
  // the names): this thread goes no further.
  [[noreturn]] static void WaitForTheEnd() {
    for (;;)
      std::this_thread::sleep_for(std::chrono::hours(1));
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
