// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// What the window remembers between runs: its size, the folder of the last
// open and the recent files. The store is the toolkit's (Qt: QSettings;
// Win32: HKEY_CURRENT_USER\Software\Dravik); what is kept under which name
// is decided here, once for both.

#include "Toolkit.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// Named texts (UTF-8) that outlive the program. A value that cannot be
// read counts as missing; a write that fails is lost without a word (the
// window works as well without).
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::optional<std::string> Value(std::string_view name) const = 0;
  virtual void SetValue(std::string_view name, std::string_view value) = 0;
  virtual void Remove(std::string_view name) = 0;
};

// The window's size as remembered; nullopt when none is, or what is kept
// is not a size.
std::optional<WindowSize> RememberedSize(const SettingsStore& store);
void RememberSize(SettingsStore& store, WindowSize size);

// The folder of the last file opened; empty when none is remembered.
std::filesystem::path RememberedFolder(const SettingsStore& store);
void RememberFolder(SettingsStore& store, const std::filesystem::path& folder);

// The files opened last, newest first, at most eight, each once.
class RecentFiles {
 public:
  static constexpr std::size_t maximum = 8;

  void Load(const SettingsStore& store);
  void Store(SettingsStore& store) const;
  // path goes first (from wherever it stood); the ninth is forgotten.
  void Add(const std::filesystem::path& path);
  void Remove(const std::filesystem::path& path);
  const std::vector<std::filesystem::path>& Files() const { return files_; }

  // The menu's text of entry index (0 first): "&1 " and the path, its &
  // doubled so that it shows.
  static std::string MenuText(std::size_t index, const std::filesystem::path& path);

 private:
  std::vector<std::filesystem::path> files_;
};

}  // namespace dravik
