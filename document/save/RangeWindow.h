// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "AlignedBuffer.h"
#include "load/TextReader.h"
#include "save/TextWriter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace dravik {

// The raw bytes of the ranges a copy takes in turn, read a window at a time
// in the order they lie in the file. A save in sorted order walks the backup
// at random, and one small read per range costs more than copying it; here
// the ranges of a window are read with a few large reads, gaps of a few
// kilobytes read through. Memory stays bounded whatever the file's size.
//
// A range larger than one read, or whose read fails, is not held: whoever
// copies it reads it another way (and reports a failure there).
class RangeWindow {
 public:
  struct Extent {
    std::int64_t offset = 0;
    std::size_t length = 0;  // 0: not to be held
  };
  struct Limits {
    std::size_t windowBytes = 16 * 1024 * 1024;  // held at a time
    std::size_t readBytes = 256 * 1024;          // one read at most
    std::size_t gapBytes = 8 * 1024;             // read through rather than around
  };

  // extents in the order they will be asked for.
  RangeWindow(TextReader& source, std::vector<Extent> extents, Limits limits);
  RangeWindow(TextReader& source, std::vector<Extent> extents)
      : RangeWindow(source, std::move(extents), Limits{}) {}

  // The bytes of extents[index], reading the window from there on when it
  // does not hold them yet; nullopt where they are not held. Valid until
  // the next call.
  std::optional<std::string_view> BytesOf(std::size_t index);

 private:
  static constexpr std::size_t notHeld = static_cast<std::size_t>(-1);

  void ReadFrom(std::size_t first);
  bool Holdable(const Extent& extent) const {
    return extent.length > 0 && extent.length <= limits_.readBytes;
  }

  TextReader& source_;
  std::vector<Extent> extents_;
  Limits limits_;
  std::unique_ptr<char[]> window_;  // the held bytes, in the order asked for
  std::vector<std::size_t> slots_;  // per index from first_: where in window_, or notHeld
  std::size_t first_ = 0;
  std::size_t end_ = 0;      // one past the last index the window covers
  std::size_t filling_ = 0;  // bytes the next window may hold, up to windowBytes
  AlignedBuffer staging_;    // reads land here first
};

}  // namespace dravik
