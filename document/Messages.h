// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Outcome.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace dravik::messages {

// The texts the document shows the user. A %s is filled from the
// arguments in order; LF CR before a file name is the program's own style.
inline constexpr std::string_view openFailedOnLoad = "Error opening file:\n\r%s";
// Has no %s, so Format returns it unchanged whatever arguments it is given.
inline constexpr std::string_view noUserFunctions = "Could not find any user functions";
// The two %s touch, so their arguments are joined with nothing between: "notes" and ".c" give
// "notes.c". A separator has to come with the arguments.
inline constexpr std::string_view openFailedOnSave = "Error opening file:\n\r%s%s";

inline constexpr std::string_view backupFileRefused =
    "A \".bak\" file is not saved, so that it cannot become its own backup:\n\r%s%s";
inline constexpr std::string_view endOfFileMarkRefused =
    "The file holds an end-of-file mark (Ctrl-Z) before its end and cannot be saved "
    "safely:\n\r%s%s";
inline constexpr std::string_view changedOnDisk =
    "The file has changed on disk since it was loaded. Load it again before saving:\n\r%s%s";
inline constexpr std::string_view cannotCheck =
    "Could not read the file to check that it is unchanged, so nothing was saved:\n\r%s%s";
inline constexpr std::string_view saveWithdrawn =
    "The saved file divides into functions differently from the list. Load it again "
    "before saving:\n\r%s%s";
inline constexpr std::string_view deleteBackupFailed =
    "Could not set the old backup aside, so nothing was saved:\n\r%s%s";
inline constexpr std::string_view savedWithoutLock =
    "The file system offers no locks, so the file was saved without one:\n\r%s%s";
inline constexpr std::string_view renameToBackupFailed =
    "Could not rename the file to its backup name, so nothing was saved:\n\r%s%s";
inline constexpr std::string_view readFailed =
    "Error reading file (it is shorter than when it was loaded):\n\r%s%s";
inline constexpr std::string_view writeFailed = "Error writing file:\n\r%s%s";
inline constexpr std::string_view linkNotFollowed = "Could not follow the link:\n\r%s%s";
inline constexpr std::string_view compareReadFailed = "Error reading file:\n\r%s%s";
// The arguments differ here: the first %s takes the line limit, as text because Format accepts
// only strings, and the second is the one place left for the file name, so a name in two parts
// would lose its second.
inline constexpr std::string_view tooManyLines =
    "The file has more lines than can be counted (more than %s), so it was not loaded:\n\r%s";
inline constexpr std::string_view saveInProgress =
    "The file is being saved by another program at this moment, so nothing was saved:\n\r%s%s";
inline constexpr std::string_view createFailed =
    "Could not create the new file in the file's folder, so nothing was saved:\n\r%s%s";
inline constexpr std::string_view readOnlyRefused =
    "The file is read-only, so nothing was saved:\n\r%s%s";
// Unlike createFailed, this names only the failed step and does not say what became of the file;
// fileRestored or fileNotRestored can add that.
inline constexpr std::string_view attributesFailed =
    "Could not give the new file the permissions, owner and attributes of the file:\n\r%s%s";
inline constexpr std::string_view replaceFailed =
    "Could not put the new file in place of the file:\n\r%s%s";
inline constexpr std::string_view syncDirectoryFailed =
    "Could not force the renamed files to the disk:\n\r%s%s";

// Added to a failure that came after the new file was begun.
inline constexpr std::string_view fileRestored = "\n\nThe file was left as it was before the save.";
// Brings two %s of its own. Format fills from the front of the text it is given, so if this is
// joined to a message before filling, its arguments follow that message's: after writeFailed, four
// in all. The leading line feeds set it apart from the message.
inline constexpr std::string_view fileNotRestored =
    "\n\nThe file could not be put back. Its content is kept only in:\n\r%s%s";

// The text of an outcome that did not succeed, as the error box shows it:
// the step's message, naming the file, and a note on what became of it.
// With reason (the system's text for it) on a line of its own under the
// step's message, before the note, as the window shows it.
std::string MessageOf(const Outcome& outcome, std::string_view reason = {});

// The text of an outcome's note (Outcome::note), empty where it has none.
std::string NoteOf(const Outcome& outcome);

// Fills each %s of format with the next argument; extra %s stay empty.
std::string Format(std::string_view format, std::initializer_list<std::string_view> arguments);

}  // namespace dravik::messages
