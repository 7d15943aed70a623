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
inline constexpr std::string_view allFilesDescription = "All files (*.*)";
inline constexpr std::string_view allFilesPattern = "*.*";

// Before an unsaved order is dropped (close, open, drop); the file's name
// goes between the two.
inline constexpr std::string_view askCaption = "Dravik";
inline constexpr std::string_view askSaveBefore = "Save the new order of ";
inline constexpr std::string_view askSaveAfter = "?";

// The status bar after Save: "Saved FILE; the old file is FILE.bak", or
// that the file already holds this order.
inline constexpr std::string_view savedBefore = "Saved ";
inline constexpr std::string_view savedBetween = "; the old file is ";
inline constexpr std::string_view nothingToSave = "Nothing to save";

// Show Changes: the diff a save would write, or why there is none.
inline constexpr std::string_view changesCaption = "Show Changes";
inline constexpr std::string_view noChanges = "No changes";
inline constexpr std::string_view tooLargeToShow =
    "The file is too large to show its changes (more than 4 MiB).";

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
    "Keys: Ctrl+O Open, Ctrl+S Save, Alt+Up Move Up, Alt+Down Move Down,\n"
    "Ctrl+Z Undo, Ctrl+Y Redo, Ctrl+D Show Changes.\n";
inline constexpr std::string_view versionText = "dravik " DRAVIK_VERSION "\n";

// Before the reason --help or --version could not be printed.
inline constexpr std::string_view outputFailed = "dravik: Error writing standard output: ";

// The one line printed when no window can be shown; then the reason.
inline constexpr std::string_view noDisplay = "dravik: no window can be shown: ";
// The reason where the display is named but cannot be opened.
inline constexpr std::string_view displayNotOpened = "the display could not be opened";

}  // namespace dravik::texts
