// SPDX-License-Identifier: BSD-2-Clause
#include "WinePaths.h"

#include "WineRegistryFile.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace dravik {
namespace {

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The components after the drive, with "." dropped and ".." applied.
std::vector<std::string_view> Components(std::string_view rest) {
  std::vector<std::string_view> names;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\\/");
    const std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (name.empty() || name == ".")
      continue;
    if (name == "..") {
      if (!names.empty())
        names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  return names;
}

// The entry of directory whose name folds to wanted; empty when none.
std::filesystem::path EntryFolded(const std::filesystem::path& directory,
                                  const std::string& wanted) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::u8string name = entry->path().filename().u8string();
    if (Folded(std::string_view(reinterpret_cast<const char*>(name.data()), name.size())) == wanted)
      return entry->path();
  }
  return {};
}

// The drive letter of "X:...", folded to lower case; none without one.
std::optional<char> DriveLetter(std::string_view windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != ':')
    return std::nullopt;
  const char drive = Folded(windowsPath.substr(0, 1))[0];
  if (drive < 'a' || drive > 'z')
    return std::nullopt;
  return drive;
}

// Where the prefix keeps a drive: dosdevices/<letter>:, and for C: the
// prefix's drive_c when that link is missing.
std::filesystem::path DriveDirectory(const std::filesystem::path& prefix, char drive) {
  std::filesystem::path local = prefix / "dosdevices" / std::string{drive, ':'};
  std::error_code error;
  if (drive == 'c' && !std::filesystem::exists(local, error))
    return prefix / "drive_c";
  return local;
}

// Windows names ignore letter case, the disk's do not: each name is taken
// as the directory spells it, as long as the directories exist; the rest
// as written.
std::filesystem::path WithCaseOnDisk(std::filesystem::path local,
                                     const std::vector<std::string_view>& names) {
  bool onDisk = true;
  std::error_code error;
  for (const std::string_view name : names) {
    const std::filesystem::path asWritten = PathFromUtf8(name);
    if (onDisk && !std::filesystem::exists(local / asWritten, error)) {
      const std::filesystem::path found = EntryFolded(local, Folded(name));
      onDisk = !found.empty();
      if (onDisk) {
        local = found;
        continue;
      }
    }
    local /= asWritten;
  }
  return local;
}

}  // namespace

std::filesystem::path WinePathToLocal(const std::filesystem::path& prefix,
                                      std::string_view windowsPath) {
  const std::optional<char> drive = DriveLetter(windowsPath);
  if (prefix.empty() || !drive)
    return PathFromUtf8(windowsPath);
  return WithCaseOnDisk(DriveDirectory(prefix, *drive), Components(windowsPath.substr(2)));
}

}  // namespace dravik
