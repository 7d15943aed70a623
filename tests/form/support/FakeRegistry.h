// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "ProjectsDirectory.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dravik::testing {

// A registry of fixed keys; LocalPath puts "/wine/" before the Windows path.
class FakeRegistry final : public RegistryKeyStore {
 public:
  // keyPath -> (value name -> value)
  std::map<std::string, std::map<std::string, std::string>> keys;
  // What LocalPath puts before a Windows path.
  std::string localRoot = "/wine/";

  bool HasKey(std::string_view keyPath) const override;
  std::optional<std::string> StringValue(std::string_view keyPath,
                                         std::string_view valueName) const override;
  std::filesystem::path LocalPath(std::string_view windowsPath) const override;
};

}  // namespace dravik::testing
