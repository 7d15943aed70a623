// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "AlignedBuffer.h"
#include "FileSystem.h"
#include "Outcome.h"
#include "load/Fingerprint.h"
#include "load/FormLayout.h"
#include "order/FunctionList.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace dravik {

struct LoadOptions {
  // The list's order: the first two functions without a prototype block
  // held back (the constructor and the destructor), the others by name.
  bool sorted = false;
  // The load holds the form's bytes where it has at most this many: it
  // reads the file into memory on a second core while it scans it. A
  // merge holds any form; copyFollows is the bound of a load told a copy
  // follows, which the save no longer needs (it reads the file itself, a
  // buffer at a time) and the tests still load both ways.
  static constexpr std::int64_t copyFollows = gatheredFormBytes;
  std::int64_t holdBytesUpTo = 0;
  // A file of more lines is refused: line numbers never wrap, even where a
  // save adds a line end at every seam. Tests make it small.
  static constexpr std::int32_t defaultMaximumLines = 1 << 30;
  std::int32_t maximumLines = defaultMaximumLines;
  // The fingerprint a save checks the file against. A load that no save
  // follows (the merge's division of a side) goes without it, and then
  // holds no bytes either.
  bool fingerprinted = true;
};

// A form as one load read it: which file (the path its links led to, and
// its identity), how it divides, its fingerprint and, where the load held
// them, its bytes. A save must find this very file, with these bytes.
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
  // Every byte of the file, where the load held them; else empty.
  AlignedBuffer heldBytes;

  // Where the load held the bytes: those of [begin, end), of the header
  // (before the first function), of the function at index in file order
  // (its prototype block with it) and of the trailer (after the last);
  // empty where they are not held.
  std::span<const char> HeldSpan(std::int64_t begin, std::int64_t end) const;
  std::span<const char> HeaderBytes() const;
  std::span<const char> FunctionBytes(std::size_t index) const;
  std::span<const char> TrailerBytes() const;
};

// Reads the form at path once: its list, its layout and its fingerprint.
// A failure names its step: open (the reason), noUserFunctions (with the
// reason of a read that failed, where one did; else the whole file was read
// and holds no function) or tooManyLines.
OutcomeOr<LoadedForm> Load(FileSystem& fileSystem, const std::filesystem::path& path,
                           const LoadOptions& options = {});

}  // namespace dravik
