// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

namespace dravik::merge {

struct ReplaceFailure {
  enum class Step {
    open,           // the file or its folder could not be opened
    create,         // the new file could not be created beside it
    write,          // the new file could not be written, flushed or closed
    attributes,     // the new file could not be given the file's attributes
    replace,        // the new file could not be put at the name
    syncDirectory,  // the rename could not be forced to the disk (the name holds the new file)
  };
  Step step;
  std::error_code reason;
};

// Puts pieces (one after another) at path as a save replaces a file, with
// no backup: a new file created exclusively beside it (its links
// followed), written, given the file's attributes, flushed and closed,
// then renamed over the name in one step and the folder flushed. Any
// failure before the rename removes the new file and leaves the file as it
// was, byte for byte; a signal that ends the program removes it too, and a
// kill leaves at most the new file beside it.
std::optional<ReplaceFailure> ReplaceFile(FileSystem& fileSystem, const std::filesystem::path& path,
                                          std::span<const std::string_view> pieces);

}  // namespace dravik::merge
