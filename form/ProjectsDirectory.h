// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// Read-only string values under HKEY_LOCAL_MACHINE: the Windows registry,
// the registry file of a Wine prefix, or a fake in tests. Never writes.
class RegistryKeyStore {
 public:
  virtual ~RegistryKeyStore() = default;
  // Whether the key (a path like "SOFTWARE\\Powersoft\\Optima\\CurrentVersion")
  // exists and can be opened for reading.
  virtual bool HasKey(std::string_view keyPath) const = 0;
  // The string value of an existing key, UTF-8; nullopt when absent.
  virtual std::optional<std::string> StringValue(std::string_view keyPath,
                                                 std::string_view valueName) const = 0;
  // A Windows path of this store as a path of the running system (Wine: the
  // prefix's drive mapping); the Windows registry returns it unchanged.
  virtual std::filesystem::path LocalPath(std::string_view windowsPath) const = 0;
};

// The registry of this system: the Windows registry on Windows, the Wine
// prefix's registry file elsewhere. Never null.
std::unique_ptr<RegistryKeyStore> OpenSystemRegistry();

// The Power++ projects directory, as a Windows path: the "installdir" of the
// first key that opens, "Projects" joined on directly, else the default.
std::string LookUpProjectsDirectory(const RegistryKeyStore& registry);

}  // namespace dravik
