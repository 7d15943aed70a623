// SPDX-License-Identifier: BSD-2-Clause
#include "Display.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace dravik {
namespace {

// "wayland;xcb" or "xcb:option=value" as Qt reads it: a list of platform
// names, each possibly followed by its options.
std::vector<std::string> PlatformNames(std::string_view value) {
  std::vector<std::string> names;
  while (!value.empty()) {
    const std::size_t end = value.find(';');
    std::string_view entry = value.substr(0, end);
    entry = entry.substr(0, entry.find(':'));
    if (!entry.empty())
      names.emplace_back(entry);
    if (end == std::string_view::npos)
      break;
    value.remove_prefix(end + 1);
  }
  return names;
}

// The variable a platform needs set; null for one that needs none.
const char* DisplayVariableOf(std::string_view platform) {
  if (platform == "xcb")
    return "DISPLAY";
  if (platform.starts_with("wayland"))
    return "WAYLAND_DISPLAY";
  return nullptr;
}

}  // namespace

std::string WhyNoDisplay(const std::function<std::string(const char*)>& environment) {
  std::vector<std::string> platforms = PlatformNames(environment("QT_QPA_PLATFORM"));
  if (platforms.empty()) {
    // Qt's own choice: Wayland in a Wayland session, else X11.
    if (!environment("WAYLAND_DISPLAY").empty() || !environment("DISPLAY").empty())
      return {};
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  std::vector<std::string_view> unset;
  for (const std::string& platform : platforms) {
    const char* variable = DisplayVariableOf(platform);
    if (!variable || !environment(variable).empty())
      return {};
    if (std::find(unset.begin(), unset.end(), variable) == unset.end())
      unset.emplace_back(variable);
  }
  if (unset.size() == 1)
    return std::string(unset.front()) + " is not set";
  // Only two variables exist: DISPLAY and WAYLAND_DISPLAY.
  return "neither " + std::string(unset[0]) + " nor " + std::string(unset[1]) + " is set";
}

}  // namespace dravik
