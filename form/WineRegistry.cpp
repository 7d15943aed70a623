// SPDX-License-Identifier: BSD-2-Clause
#include "WineRegistry.h"

#include "WinePaths.h"
#include "WineRegistryFile.h"

#include <cstdint>
#include <fstream>
#include <system_error>
#include <utility>

namespace dravik {
namespace {

// Folded: where a 32-bit program's view of HKLM\Software lives in a 64-bit
// prefix.
constexpr std::string_view softwareRoot = "software\\";
constexpr std::string_view softwareRoot32 = "software\\wow6432node\\";

// The whole file, or nothing when it is missing, not a regular file (a
// directory, or a pipe that would block start-up) or cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return {};
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return {};
  std::string text;
  if (const std::uintmax_t size = std::filesystem::file_size(path, error); !error)
    text.reserve(static_cast<std::size_t>(size));
  char buffer[64 * 1024];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
  if (file.bad())
    return {};
  return text;
}

}  // namespace

WineRegistry::WineRegistry(std::filesystem::path prefix) : prefix_(std::move(prefix)) {
  if (prefix_.empty())
    return;
  text_ = ReadWholeFile(prefix_ / "system.reg");
  std::string_view rest = text_;
  if (TakeLine(rest) != wineRegistryHeader) {
    text_.clear();
    return;
  }
  while (!rest.empty() && !rest.starts_with('[')) {
    if (TakeLine(rest) == win64Option)
      win64_ = true;
  }
  keyLinesStart_ = text_.size() - rest.size();
}

WineRegistry::FoundKey WineRegistry::FindKey(std::string_view keyPath) const {
  std::string wanted = Folded(keyPath);
  if (win64_ && wanted.starts_with(softwareRoot) && !wanted.starts_with(softwareRoot32))
    wanted.replace(0, softwareRoot.size(), softwareRoot32);
  const std::string below = wanted + '\\';

  FoundKey found;
  bool inKey = false;
  for (std::string_view rest = std::string_view(text_).substr(keyLinesStart_); !rest.empty();) {
    const std::string_view line = TakeLine(rest);
    if (!line.starts_with('[')) {
      if (inKey)
        found.valueLines.push_back(line);
      continue;
    }
    // A broken key line ends the key before it and starts none.
    const std::optional<std::string> path = KeyLinePath(line);
    inKey = path == wanted;
    // A key with subkeys but no values has no line of its own, yet it exists.
    if (inKey || (path && path->starts_with(below)))
      found.exists = true;
  }
  return found;
}

bool WineRegistry::HasKey(std::string_view keyPath) const {
  return FindKey(keyPath).exists;
}

std::optional<std::string> WineRegistry::StringValue(std::string_view keyPath,
                                                     std::string_view valueName) const {
  const std::string wanted = Folded(valueName);
  // As when the file is loaded into a registry, a later line of the same
  // name replaces an earlier one, whatever its type.
  std::optional<std::string> found;
  for (const std::string_view line : FindKey(keyPath).valueLines) {
    std::optional<ValueLine> value = ParseValueLine(line);
    if (value && value->name == wanted)
      found = std::move(value->text);
  }
  return found;
}

std::filesystem::path WineRegistry::LocalPath(std::string_view windowsPath) const {
  return WinePathToLocal(prefix_, windowsPath);
}

}  // namespace dravik
