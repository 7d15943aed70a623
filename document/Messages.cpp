// SPDX-License-Identifier: BSD-2-Clause
#include "Messages.h"

#include "PathText.h"

#include <string>

namespace dravik::messages {
namespace {

// The message of a step that names the file by name and extension.
std::string_view StepFormat(Step step) {
  // No default label, so a compiler that checks enum switches can point out a Step added without a
  // text.
  switch (step) {
    case Step::backupFile:
      return backupFileRefused;
    case Step::endOfFileMark:
      return endOfFileMarkRefused;
    case Step::withdrawn:
    case Step::dividesDifferently:
      return saveWithdrawn;
    case Step::followLink:
      return linkNotFollowed;
    case Step::openCurrent:
      return openFailedOnSave;
    case Step::compareRead:
      return compareReadFailed;
    case Step::lock:
      return saveInProgress;
    case Step::create:
      return createFailed;
    case Step::read:
      return readFailed;
    case Step::write:
      return writeFailed;
    case Step::attributes:
      return attributesFailed;
    case Step::readOnly:
      return readOnlyRefused;
    case Step::cannotCheck:
      return cannotCheck;
    case Step::changed:
      return changedOnDisk;
    case Step::removeBackup:
      return deleteBackupFailed;
    case Step::backupName:
      return renameToBackupFailed;
    case Step::replace:
      return replaceFailed;
    case Step::syncDirectory:
      return syncDirectoryFailed;
    case Step::withoutLock:
      return savedWithoutLock;
    // StepText handles these before it calls StepFormat. A note with one of them gets an empty
    // format, and so an empty text.
    case Step::none:
    case Step::open:
    case Step::noUserFunctions:
    case Step::tooManyLines:
      break;
  }
  return {};
}

std::string StepText(const Outcome& outcome) {
  switch (outcome.step) {
    case Step::none:
      return {};
    case Step::open:
      return Format(openFailedOnLoad, {NamePart(outcome.path)});
    case Step::noUserFunctions:
      return std::string(noUserFunctions);
    case Step::tooManyLines:
      // The limit fills the first %s and the name the second. The temporary strings live until
      // Format returns, so the views of them in the list stay valid.
      return Format(tooManyLines, {std::to_string(outcome.limit), NamePart(outcome.path)});
    default:
      return Format(StepFormat(outcome.step),
                    {NamePart(outcome.path), ExtensionPart(outcome.path)});
  }
}

}  // namespace

// Joins up to three parts in a fixed order: the step's text, the system's reason, and what became
// of the file. Left::untouched adds nothing.
std::string MessageOf(const Outcome& outcome, std::string_view reason) {
  std::string message = StepText(outcome);
  if (!reason.empty()) {
    message += "\n\r";
    message += reason;
  }
  if (outcome.left == Left::restored)
    message += fileRestored;
  // The extension is written out, not taken from the path: a backup "main.bak" gives "main" and
  // then ".bak".
  if (outcome.left == Left::onlyInBackup)
    message += Format(fileNotRestored, {NamePart(outcome.backup), ".bak"});
  return message;
}

std::string NoteOf(const Outcome& outcome) {
  if (outcome.note == Step::none)
    return {};
  return Format(StepFormat(outcome.note),
                {NamePart(outcome.notePath), ExtensionPart(outcome.notePath)});
}

// Copies format in one pass and never rescans an inserted argument, so a file name that contains
// "%s" appears as it is. Arguments beyond the last %s are ignored.
std::string Format(std::string_view format, std::initializer_list<std::string_view> arguments) {
  std::string text;
  text.reserve(format.size() + 64);
  auto argument = arguments.begin();
  for (std::size_t index = 0; index < format.size(); ++index) {
    // A '%' at the very end, or before a character other than 's', is copied as ordinary text.
    if (format[index] == '%' && index + 1 < format.size() && format[index + 1] == 's') {
      if (argument != arguments.end())
        text.append(*argument++);
      ++index;
      continue;
    }
    text.push_back(format[index]);
  }
  return text;
}

}  // namespace dravik::messages
