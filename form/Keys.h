// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// The main window's keys, as data: each face turns the table into its own
// shortcuts (Qt) or accelerator table (Win32), so both windows offer the
// same keys. A key runs its command exactly as the menu item or button
// does, and only while that command is enabled.

#include "CommandIds.h"

#include <array>
#include <string_view>

namespace dravik {

enum class KeyModifier { control, controlShift, alt };
enum class KeyName { letterO, letterS, letterZ, letterY, letterD, up, down };

// What a key runs: a menu item by its MenuId, or a button by its ControlId.
enum class KeyTarget { menuItem, button };

struct KeyBinding {
  KeyModifier modifier;
  KeyName key;
  KeyTarget target;
  int id;
  // The key as the menus show it in their shortcut column.
  std::string_view text;
};

// A command with two keys has its first shown in the menu.
inline constexpr std::array<KeyBinding, 8> keyBindings{{
    {KeyModifier::control, KeyName::letterO, KeyTarget::menuItem, openId, "Ctrl+O"},
    {KeyModifier::control, KeyName::letterS, KeyTarget::menuItem, saveId, "Ctrl+S"},
    {KeyModifier::control, KeyName::letterZ, KeyTarget::menuItem, undoId, "Ctrl+Z"},
    {KeyModifier::control, KeyName::letterY, KeyTarget::menuItem, redoId, "Ctrl+Y"},
    {KeyModifier::controlShift, KeyName::letterZ, KeyTarget::menuItem, redoId, "Ctrl+Shift+Z"},
    {KeyModifier::control, KeyName::letterD, KeyTarget::menuItem, showChangesId, "Ctrl+D"},
    {KeyModifier::alt, KeyName::up, KeyTarget::button, upButtonId, "Alt+Up"},
    {KeyModifier::alt, KeyName::down, KeyTarget::button, downButtonId, "Alt+Down"},
}};

// The binding of a menu item or button; null when it has no key.
constexpr const KeyBinding* FindKeyBinding(KeyTarget target, int id) {
  for (const KeyBinding& binding : keyBindings) {
    if (binding.target == target && binding.id == id)
      return &binding;
  }
  return nullptr;
}

}  // namespace dravik
