// SPDX-License-Identifier: BSD-2-Clause
#include "FakeRegistry.h"

namespace dravik::testing {

// Answers registry reads from a nested map: key paths and value names must match exactly, case
// included, a missing key or value gives nullopt, and LocalPath joins localRoot and the Windows
// path without adding a separator or changing backslashes.
bool FakeRegistry::HasKey(std::string_view keyPath) const {
  return keys.contains(std::string(keyPath));
}

std::optional<std::string> FakeRegistry::StringValue(std::string_view keyPath,
                                                     std::string_view valueName) const {
  const auto key = keys.find(std::string(keyPath));
  if (key == keys.end())
    return std::nullopt;
  const auto value = key->second.find(std::string(valueName));
  if (value == key->second.end())
    return std::nullopt;
  return value->second;
}

std::filesystem::path FakeRegistry::LocalPath(std::string_view windowsPath) const {
  return std::filesystem::path(localRoot + std::string(windowsPath));
}

}  // namespace dravik::testing
