// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace dravik {

// The step of a load, a check, a copy or a save that an outcome is about.
// Each program makes its texts from it in one place (a switch over Step),
// so no caller ever looks at a message to learn what happened.
enum class Step {
  none,
  // The load.
  open,             // the file could not be opened to load it
  noUserFunctions,  // it holds no begin line (reason: a read that failed)
  tooManyLines,     // more lines than can be counted
  // What refuses a copy or a save before anything is read.
  backupFile,          // a ".bak" file, which cannot become its own backup
  endOfFileMark,       // a 0x1A before the end
  withdrawn,           // the list no longer describes the file
  dividesDifferently,  // the written file would divide into other functions
  followLink,          // a link on the way could not be followed
  // Reading the file as it stands.
  openCurrent,  // the file by its path could not be opened
  compareRead,  // a read of it failed
  // The steps of a save (and of the checks a copy shares).
  lock,           // another save holds the file
  create,         // a new file could not be created
  read,           // the original could not be read for a copy
  write,          // a new file could not be written, flushed or closed
  attributes,     // a new file could not be given the original's
  readOnly,       // the file is read-only, so it is not replaced
  cannotCheck,    // the original's state could not be read
  changed,        // the original is no longer as loaded, or not at its name
  removeBackup,   // the old backup could not be removed
  backupName,     // the original could not be given the backup name
  replace,        // the new file could not be put at the name
  syncDirectory,  // the renames could not be forced to the disk
  // What went another way and is told beside the result.
  withoutLock,  // the file system offers no locks: saved without one
};

// What a failed save left of the file: untouched, put back as it was, or
// its content under the backup name alone.
enum class Left { untouched, restored, onlyInBackup };

// What an operation did: done, or which step failed, about which file, and
// the system's reason where it gave one.
struct Outcome {
  enum class Kind { done, refused, failed };

  Kind kind = Kind::done;
  std::filesystem::path path;  // the file the step is about, as its text names it
  Step step = Step::none;
  std::error_code reason;
  Left left = Left::untouched;
  std::filesystem::path backup;  // where the content is kept, when Left::onlyInBackup
  std::int64_t limit = 0;        // the line limit, for Step::tooManyLines
  // Told beside the result, whatever it is: a step that went another way
  // (Step::withoutLock), about notePath.
  Step note = Step::none;
  std::filesystem::path notePath;

  bool Done() const { return kind == Kind::done; }

  static Outcome Success() { return {}; }
  static Outcome Of(Kind kind, Step step, std::filesystem::path path, std::error_code reason = {}) {
    Outcome outcome;
    outcome.kind = kind;
    outcome.path = std::move(path);
    outcome.step = step;
    outcome.reason = reason;
    return outcome;
  }
  static Outcome Refused(Step step, std::filesystem::path path, std::error_code reason = {}) {
    return Of(Kind::refused, step, std::move(path), reason);
  }
  static Outcome Failed(Step step, std::filesystem::path path, std::error_code reason = {}) {
    return Of(Kind::failed, step, std::move(path), reason);
  }
};

// A value, or the outcome that says why there is none.
template <typename T>
class [[nodiscard]] OutcomeOr {
 public:
  OutcomeOr(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  OutcomeOr(Outcome failure) : failure_(std::move(failure)) {}  // NOLINT

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const Outcome& Failure() const { return failure_; }

 private:
  std::optional<T> value_;
  Outcome failure_;
};

}  // namespace dravik
