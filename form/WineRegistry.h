#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ProjectsDirectory.h"

namespace dravik {

// HKEY_LOCAL_MACHINE of a Wine prefix, read from the prefix's system.reg.
// The file is read whole, once, when a key is first asked for, and its text
// is all that is kept: each question scans the key lines and decodes only
// the values of the key asked for. On a 64-bit prefix the keys of a 32-bit
// program are looked up under Software\Wow6432Node, as a 32-bit program sees
// them. A missing, unreadable or malformed file, or an empty prefix, holds
// no keys; nothing here throws or writes.
class WineRegistry final : public RegistryKeyStore {
 public:
  explicit WineRegistry(std::filesystem::path prefix);

  bool HasKey(std::string_view keyPath) const override;
  std::optional<std::string> StringValue(std::string_view keyPath,
                                         std::string_view valueName) const override;
  // "C:\..." through the prefix's dosdevices/c: (drive_c when that link is
  // missing), any other drive through dosdevices/<letter>:; each component
  // takes the letter case found on disk. A path without a drive is returned
  // as it is.
  std::filesystem::path LocalPath(std::string_view windowsPath) const override;

 private:
  struct Contents {
    std::string text;
    // From the first key line on.
    std::string_view keyLines;
    bool win64 = false;
  };
  struct FoundKey {
    bool exists = false;
    // The lines after each of the key's own key lines; none for a key that
    // is only there as the parent of others.
    std::vector<std::string_view> sections;
  };

  const Contents& Loaded() const;
  FoundKey FindKey(std::string_view keyPath) const;

  std::filesystem::path prefix;
  mutable std::once_flag loadOnce;
  mutable Contents contents;
};

}  // namespace dravik
