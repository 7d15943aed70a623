// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Settings.h"

#include <QString>

#include <memory>

class QSettings;

namespace dravik {

// The window's settings in a QSettings: the user's own for the program
// (~/.config/Dravik/Dravik.conf), or an INI file a test names.
class QtSettings final : public SettingsStore {
 public:
  explicit QtSettings(const QString& file = {});
  ~QtSettings() override;

  std::optional<std::string> Value(std::string_view name) const override;
  void SetValue(std::string_view name, std::string_view value) override;
  void Remove(std::string_view name) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace dravik
