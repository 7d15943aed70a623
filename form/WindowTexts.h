// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// Every text the window logic shows or prints, in one place (the document's
// own messages are in Messages.h; the layouts hold the captions and menu
// texts of the templates).

#include "DravikVersion.h"

#include <string_view>

namespace dravik::texts {

// Status bar hints of the menu items.
inline constexpr std::string_view openHint = "Open a \"wxf\" file and sort it";
inline constexpr std::string_view saveHint = "Save changes";
inline constexpr std::string_view exitHint = "Exit Dravik";

// The open dialog.
inline constexpr std::string_view openDialogTitle = "Select a wxf file to process";
inline constexpr std::string_view openFilterDescription = "Power++ WXF files (*.wxf)";
inline constexpr std::string_view openFilterPattern = "*.wxf";

// The error box and the messages of a drop (or of files named on the
// command line, which open as a drop of them).
inline constexpr std::string_view errorCaption = "Error";
inline constexpr std::string_view severalFiles = "Can only process one file at a time.";
inline constexpr std::string_view notAFormFile = "Can only process \".wxf\" files.";
// Before the quoted option; then unknownOptionAfter.
inline constexpr std::string_view unknownOptionBefore = "Unknown option \"";
inline constexpr std::string_view unknownOptionAfter = "\". See dravik --help.";

// Printed by --help and --version.
inline constexpr std::string_view helpText =
    "Usage: dravik [FILE]\n"
    "Lists the user functions of a Power++ form file (.wxf) and puts them in\n"
    "a new order; a save keeps the old file as .bak. FILE opens as if it were\n"
    "dropped on the window.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         end of options: what follows is a file name\n"
    "\n"
    "Keys: Ctrl+O Open, Ctrl+S Save, Alt+Up Move Up, Alt+Down Move Down.\n";
inline constexpr std::string_view versionText = "dravik " DRAVIK_VERSION "\n";

// The one line printed when no window can be shown; then the reason.
inline constexpr std::string_view noDisplay = "dravik: no window can be shown: ";
// The reason where the display is named but cannot be opened.
inline constexpr std::string_view displayNotOpened = "the display could not be opened";

}  // namespace dravik::texts
