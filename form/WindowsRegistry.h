// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "ProjectsDirectory.h"

namespace dravik {

// HKEY_LOCAL_MACHINE of the Windows registry, in the 32-bit view that a
// 32-bit Power++ writes to. Keys are opened for reading only, so an ordinary
// user can read them; a key that does not open counts as missing, a value
// that is absent or not a plain string reads as nullopt. Owns no handle
// between calls. Built on Windows only.
class WindowsRegistry final : public RegistryKeyStore {
 public:
  bool HasKey(std::string_view keyPath) const override;
  std::optional<std::string> StringValue(std::string_view keyPath,
                                         std::string_view valueName) const override;
  // Windows paths are this system's paths.
  std::filesystem::path LocalPath(std::string_view windowsPath) const override;
};

}  // namespace dravik
