// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"
#include "Outcome.h"
#include "load/Fingerprint.h"
#include "load/FormLayout.h"
#include "order/FunctionList.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace dravik {

struct LoadOptions {
  // The list's order: the first two functions without a prototype block
  // held back (the constructor and the destructor), the others by name.
  bool sorted = false;
  // A file of more lines is refused: line numbers never wrap, even where a
  // save adds a line end at every seam. Tests make it small.
  static constexpr std::int32_t defaultMaximumLines = 1 << 30;
  std::int32_t maximumLines = defaultMaximumLines;
  // The fingerprint a save checks the file against. A load that no save
  // follows (the merge's division of a side) goes without it.
  bool fingerprinted = true;
};

// A form as one load read it: which file (the path its links led to, and
// its identity), how it divides and its fingerprint. A save must find this
// very file, with these bytes.
struct LoadedForm {
  std::filesystem::path path;                   // as it was given
  std::optional<std::filesystem::path> target;  // its links followed, where they could be
  std::optional<FileStatus> identity;           // device, inode, size and times
  // The names and ranges in file order, and the list's order; a
  // FunctionList takes them (FunctionList::Assign).
  LoadedFunctions functions;
  // How many functions a sorted load held back (0 to 2): the first entries.
  std::int32_t heldBack = 0;
  FormLayout layout;
  std::optional<FileFingerprint> fingerprint;
};

// Reads the form at path once: its list, its layout and its fingerprint.
// A failure names its step: open (the reason), noUserFunctions (with the
// reason of a read that failed, where one did; else the whole file was read
// and holds no function) or tooManyLines.
OutcomeOr<LoadedForm> Load(FileSystem& fileSystem, const std::filesystem::path& path,
                           const LoadOptions& options = {});

}  // namespace dravik
