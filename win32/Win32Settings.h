// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Settings.h"

#include <string>

namespace dravik::win32 {

// The window's settings as string values of one key under
// HKEY_CURRENT_USER (Software\Dravik), made when first written.
class RegistrySettings final : public SettingsStore {
 public:
  explicit RegistrySettings(std::wstring keyPath) : keyPath_(std::move(keyPath)) {}

  std::optional<std::string> Value(std::string_view name) const override;
  void SetValue(std::string_view name, std::string_view value) override;
  void Remove(std::string_view name) override;

 private:
  std::wstring keyPath_;
};

}  // namespace dravik::win32
