// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Outcome.h"
#include "save/FormWriter.h"

#include <cstddef>
#include <string>

namespace dravik {

// The largest file whose changes are shown as a diff: both texts are held
// in memory, and the diff of a larger one would be too long to read.
inline constexpr std::size_t diffSizeLimit = 4 * 1024 * 1024;

// The file's bytes as they stand and the bytes a save would write, both in
// memory, for showing the changes of a save (UnifiedDiff). tooLarge for a
// file beyond diffSizeLimit (nothing said); failed when a read or the copy
// failed, failure saying what.
struct SaveTexts {
  enum class Kind { read, tooLarge, failed };
  Kind kind = Kind::failed;
  Outcome failure;
  std::string before;
  std::string after;
};
SaveTexts ReadSaveTexts(FormWriter& writer);

}  // namespace dravik
