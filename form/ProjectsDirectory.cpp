// SPDX-License-Identifier: BSD-2-Clause
#include "ProjectsDirectory.h"

#include <cstdlib>

#ifdef _WIN32
#include "WindowsRegistry.h"
#else
#include "WineRegistry.h"
#endif

namespace dravik {
namespace {

constexpr std::string_view optimaKey = "SOFTWARE\\Powersoft\\Optima\\CurrentVersion";
constexpr std::string_view powerKey = "SOFTWARE\\Powersoft\\Power\\CurrentVersion";
constexpr std::string_view installDirectoryValue = "installdir";
constexpr std::string_view projectsName = "Projects";
constexpr std::string_view defaultProjectsDirectory =
    "C:\\Program Files\\Powersoft\\Power20\\Projects";

#ifndef _WIN32
// $WINEPREFIX, else ~/.wine, as Wine itself chooses; empty when neither is
// known, which leaves a registry without keys.
std::filesystem::path WinePrefix() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0')
    return prefix;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".wine";
  return {};
}
#endif

}  // namespace

std::unique_ptr<RegistryKeyStore> OpenSystemRegistry() {
#ifdef _WIN32
  return std::make_unique<WindowsRegistry>();
#else
  return std::make_unique<WineRegistry>(WinePrefix());
#endif
}

std::string LookUpProjectsDirectory(const RegistryKeyStore& registry) {
  std::string_view openedKey;
  if (registry.HasKey(optimaKey)) {
    openedKey = optimaKey;
  } else if (registry.HasKey(powerKey)) {
    openedKey = powerKey;
  }
  if (openedKey.empty())
    return std::string(defaultProjectsDirectory);
  // No separator: an installdir without a final backslash gives
  // "...PowerProjects", as the program always did.
  return registry.StringValue(openedKey, installDirectoryValue).value_or(std::string()) +
         std::string(projectsName);
}

}  // namespace dravik
