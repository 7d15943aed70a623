// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <filesystem>
#include <string_view>

namespace dravik {

// A Windows path (UTF-8) as a path of this system inside the Wine prefix:
// "C:\..." through the prefix's dosdevices/c: (drive_c when that link is
// missing), any other drive through dosdevices/<letter>:; each component
// takes the letter case found on disk, as far as the directories exist.
// A path without a drive, or an empty prefix, gives the path as it is.
std::filesystem::path WinePathToLocal(const std::filesystem::path& prefix,
                                      std::string_view windowsPath);

}  // namespace dravik
