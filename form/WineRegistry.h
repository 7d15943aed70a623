// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "ProjectsDirectory.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// HKEY_LOCAL_MACHINE of a Wine prefix, read from the prefix's system.reg
// (WineRegistryFile.h has its lines). The file is read whole when the store
// is made (once, at start-up) and kept as text: each question goes through
// its lines.
// On a 64-bit prefix the keys of a 32-bit program are looked up under
// Software\Wow6432Node, as a 32-bit program sees them. A missing,
// unreadable or malformed file, or an empty prefix, holds no keys; nothing
// here throws or writes.
class WineRegistry final : public RegistryKeyStore {
 public:
  explicit WineRegistry(std::filesystem::path prefix);

  bool HasKey(std::string_view keyPath) const override;
  std::optional<std::string> StringValue(std::string_view keyPath,
                                         std::string_view valueName) const override;
  // Through the prefix's drive mapping (WinePaths.h).
  std::filesystem::path LocalPath(std::string_view windowsPath) const override;

 private:
  struct FoundKey {
    bool exists = false;
    // The lines under each of the key's own key lines, in file order; none
    // for a key that is only there as the parent of others.
    std::vector<std::string_view> valueLines;
  };

  FoundKey FindKey(std::string_view keyPath) const;

  std::filesystem::path prefix_;
  std::string text_;
  // Where the first key line starts.
  std::size_t keyLinesStart_ = 0;
  bool win64_ = false;
};

}  // namespace dravik
