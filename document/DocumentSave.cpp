// SPDX-License-Identifier: BSD-2-Clause
// Saving: the refusals, the copy into a new file, and the switch of the
// file's name to it, undone when anything fails on the way.
#include "Document.h"

#include "Grammar.h"
#include "Messages.h"
#include "PathText.h"

#include <cctype>
#include <random>

namespace dravik {
namespace {

bool IsBackupExtension(const std::filesystem::path& path) {
  const std::string extension = ExtensionPart(path);
  return extension.size() == 4 && extension[0] == '.' &&
         std::tolower(static_cast<unsigned char>(extension[1])) == 'b' &&
         std::tolower(static_cast<unsigned char>(extension[2])) == 'a' &&
         std::tolower(static_cast<unsigned char>(extension[3])) == 'k';
}

std::string Shown(std::string_view format, const std::filesystem::path& path) {
  return messages::Format(format, {NamePart(path), ExtensionPart(path)});
}

// A name beside target that shows what it is and that nobody guesses:
// ".Form1.wxf.dravik-k3x9qa".
std::filesystem::path TemporaryNameFor(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::u8string name = u8".";
  name += target.filename().u8string();
  name += u8".dravik-";
  for (int count = 0; count < 6; ++count)
    name.push_back(static_cast<char8_t>(letters[random() % letters.size()]));
  return std::filesystem::path(name);
}

}  // namespace

// What a save has done so far, so that a failure undoes exactly that.
struct Document::Switch {
  Directory& directory;
  std::filesystem::path target;  // names in directory
  std::filesystem::path backup;
  std::filesystem::path temporary;  // empty until created
  bool linked = false;              // the backup name was added to the file
  bool renamed = false;             // the file was renamed to the backup name
};

std::optional<std::string> Document::Refusal(const std::filesystem::path& target) const {
  const std::string shown = NamePart(filePath);
  const std::string extension = ExtensionPart(filePath);
  if (IsBackupExtension(filePath) || IsBackupExtension(target))
    return messages::Format(messages::backupFileRefused, {shown, extension});
  if (saveWithdrawn_)
    return messages::Format(messages::saveWithdrawn, {shown, extension});
  if (loadedFingerprint_ && loadedFingerprint_->innerEndOfFileMark)
    return messages::Format(messages::endOfFileMarkRefused, {shown, extension});
  return std::nullopt;
}

// The file, read through the open original, must be the file the ranges
// describe, and (for a save) target must still name that open file.
std::optional<std::string> Document::CheckUnchanged(File& original, Directory* directory,
                                                    const std::filesystem::path& target) {
  const std::string shown = NamePart(filePath);
  const std::string extension = ExtensionPart(filePath);
  // The copy's reader: what it reads is fingerprinted, and where lines
  // start remembered for the ranges copied line by line.
  saveParts_ = std::make_unique<SaveParts>();
  inputFile = std::make_unique<TextReader>(
      original, TextFormat::defaultBlockSize,
      TextReader::Parts{&saveParts_->fingerprint, &saveParts_->lineStarts});
  const std::optional<FileFingerprint> current =
      CompleteFingerprint(*inputFile, saveParts_->fingerprint);
  if (!current)
    return messages::Format(messages::cannotCheck, {shown, extension});
  const auto same = [&] {
    const Result<bool> answer = fileSystem_.SameFile(original, *directory, target.filename());
    return answer && *answer;
  };
  if (!loadedFingerprint_ || *current != *loadedFingerprint_ || (directory && !same())) {
    return messages::Format(messages::changedOnDisk, {shown, extension});
  }
  inputFile->Seek(0);  // the copy reads from the start
  return std::nullopt;
}

// Through a symbolic link the save works on the file it points to, so the
// link keeps pointing at the reordered file.
std::optional<std::filesystem::path> Document::Target() {
  Result<std::filesystem::path> resolved = fileSystem_.ResolveLinks(filePath);
  if (!resolved) {
    host_.ShowFailure(Shown(messages::linkNotFollowed, filePath), resolved.Error());
    return std::nullopt;
  }
  return std::move(*resolved);
}

// Opened once and kept open: the check, the copy and the switch all work on
// this one file, whatever comes to stand at its name meanwhile; a save's
// names go through the one directory opened first. Null, and the user
// told, when the save is refused.
std::unique_ptr<File> Document::OpenChecked(const std::filesystem::path& target,
                                            std::unique_ptr<Directory>* directory) {
  if (std::optional<std::string> refusal = Refusal(target)) {
    host_.ShowError(*refusal);
    return nullptr;
  }
  Result<std::unique_ptr<File>> original = OpenOriginal(target, directory);
  if (!original)
    return nullptr;
  if (directory) {
    if (const std::error_code locked = fileSystem_.Lock(**original)) {
      host_.ShowFailure(Shown(messages::saveInProgress, filePath), locked);
      return nullptr;
    }
  }
  if (std::optional<std::string> changed =
          CheckUnchanged(**original, directory ? directory->get() : nullptr, target)) {
    inputFile.reset();
    host_.ShowFailure(*changed, (*original)->Error());
    return nullptr;
  }
  return std::move(*original);
}

// For a save, through the directory (opened into *directory); for a copy,
// by the path alone. The user told when it fails.
Result<std::unique_ptr<File>> Document::OpenOriginal(const std::filesystem::path& target,
                                                     std::unique_ptr<Directory>* directory) {
  if (!directory) {
    Result<std::unique_ptr<File>> file = fileSystem_.OpenForReading(target);
    if (!file) {
      // A file that is gone has changed; one that is there but unreadable may not have.
      host_.ShowFailure(
          Shown(NamesNothing(file.Error()) ? messages::changedOnDisk : messages::cannotCheck,
                filePath),
          file.Error());
    }
    return file;
  }
  Result<std::unique_ptr<Directory>> opened = fileSystem_.OpenDirectory(target.parent_path());
  if (!opened) {
    host_.ShowFailure(Shown(messages::cannotCheck, filePath), opened.Error());
    return opened.Error();
  }
  *directory = std::move(*opened);
  Result<std::unique_ptr<File>> file = fileSystem_.OpenForSaving(**directory, target.filename());
  if (!file) {
    // A file that is gone has changed; one that is there but unreadable may not have.
    const Result<bool> exists = fileSystem_.Exists(**directory, target.filename());
    host_.ShowFailure(
        Shown(!exists || *exists ? messages::cannotCheck : messages::changedOnDisk, filePath),
        file.Error());
  }
  return file;
}

bool Document::SaveFile() {
  if (!fileLoaded)
    return false;
  const std::optional<std::filesystem::path> target = Target();
  if (!target)
    return false;
  std::unique_ptr<Directory> directory;
  std::unique_ptr<File> original = OpenChecked(*target, &directory);
  if (!original)
    return false;
  const bool saved = Replace(*original, *directory, target->filename());
  inputFile.reset();
  return saved;
}

std::optional<RangeCopy::Result> Document::CopyTo(File& sink) {
  if (!fileLoaded)
    return std::nullopt;
  const std::optional<std::filesystem::path> target = Target();
  if (!target)
    return std::nullopt;
  std::unique_ptr<File> original = OpenChecked(*target, nullptr);
  if (!original)
    return std::nullopt;
  TextWriter writer(sink);
  WrittenLayout layout;
  RangeCopy::Result result = Copy(writer, layout);
  if (!writer.Close() && result == RangeCopy::Result::copied)
    result = RangeCopy::Result::writeFailed;
  inputFile.reset();
  return result;
}

bool Document::WriteTo(File& sink) {
  const std::optional<RangeCopy::Result> result = CopyTo(sink);
  if (!result)
    return false;
  const std::filesystem::path target = fileSystem_.ResolveLinks(filePath).ValueOr(filePath);
  const std::string failure = CopyFailure(*result, target);
  if (!failure.empty())
    host_.ShowError(failure);
  return failure.empty();
}

RangeCopy::Result Document::Copy(TextWriter& writer, WrittenLayout& layout) {
  const CopySource source{*inputFile,  list_,         firstFunctionLine, lastFunctionLine,
                          rangeBytes_, trailerStart_, readAhead};
  RangeCopy copy(source, writer);
  const RangeCopy::Result result = copy.Run();
  layout = copy.TakeLayout();
  return result;
}

// What failed in a copy, for the user; empty when nothing did.
std::string Document::CopyFailure(RangeCopy::Result result, const std::filesystem::path& target) {
  switch (result) {
    case RangeCopy::Result::copied:
      break;
    case RangeCopy::Result::readFailed:
      return Shown(messages::readFailed, target);
    case RangeCopy::Result::writeFailed:
      return Shown(messages::writeFailed, target);
  }
  return {};
}

// The new content into a new file beside target, then the switch: the old
// file takes the backup name beside its own, and one rename puts the new
// file at target. Every name is one in directory.
bool Document::Replace(File& original, Directory& directory, const std::filesystem::path& target) {
  Switch step{directory, target, BackupPathFor(target), {}};

  // Created exclusively, never through a link; a name someone else took is
  // tried again under another.
  Result<std::unique_ptr<File>> created = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < 8 && !created; ++attempt) {
    step.temporary = TemporaryNameFor(target);
    created = fileSystem_.CreateExclusive(directory, step.temporary);
    if (!created && created.Error() != std::errc::file_exists)
      break;
  }
  if (!created) {
    step.temporary.clear();
    host_.ShowFailure(Shown(messages::createFailed, target), created.Error());
    return false;
  }
  File& written = **created;

  TextWriter writer(written);
  WrittenLayout layout;
  RangeCopy::Result result = Copy(writer, layout);
  if (result != RangeCopy::Result::copied) {
    const std::error_code reason =
        result == RangeCopy::Result::readFailed ? original.Error() : written.Error();
    writer.Close();
    return Fail(step, {CopyFailure(result, target), reason}, true);
  }
  if (const std::error_code error = fileSystem_.CopyAttributes(original, written)) {
    writer.Close();
    return Fail(step, {Shown(messages::attributesFailed, target), error}, true);
  }
  // A buffered write that fails only at the flush or the close is the
  // classic truncated file on a full disk: both count.
  const bool synced = writer.Sync();
  const std::error_code syncError = written.Error();
  const std::optional<FileFingerprint> fingerprint = writer.WrittenFingerprint();
  const bool closed = writer.Close();
  if (!synced || !closed) {
    return Fail(step, {Shown(messages::writeFailed, target), synced ? written.Error() : syncError},
                true);
  }
  if (!SwitchNames(original, step))
    return false;
  step.temporary.clear();
  // The renames survive a power loss only once the directory is flushed;
  // where that fails the old file goes back to its name.
  if (const std::error_code error = fileSystem_.SyncDirectory(directory)) {
    const std::string failure = Shown(messages::syncDirectoryFailed, target);
    if (!fileSystem_.RenameReplacing(directory, step.backup, target)) {
      (void)fileSystem_.SyncDirectory(directory);
      host_.ShowFailure(failure + std::string(messages::fileRestored), error);
      return false;
    }
    return FailUnrestored({failure, error}, step.backup);
  }
  AdoptWrittenLayout(target, std::move(layout), fingerprint);
  return true;
}

// The old backup goes, the file takes the backup name beside its own, and
// the new file takes its name; false, and undone, where anything fails.
bool Document::SwitchNames(File& original, Switch& step) {
  Directory& directory = step.directory;
  const Result<bool> backupExists = fileSystem_.Exists(directory, step.backup);
  if (backupExists && *backupExists) {
    if (const std::error_code error = fileSystem_.Remove(directory, step.backup))
      return Fail(step, {Shown(messages::deleteBackupFailed, step.backup), error}, false);
  }

  // One call does the backup name and the switch where the system has it.
  const std::string changed = Shown(messages::changedOnDisk, filePath);
  if (!NamesOpenFile(original, directory, step.target))
    return Fail(step, {changed, {}}, false);
  const std::error_code replaced =
      fileSystem_.ReplaceWithBackup(directory, step.temporary, step.target, step.backup);
  if (!replaced)
    return true;
  if (replaced != std::errc::not_supported)
    return Fail(step, {Shown(messages::replaceFailed, step.target), replaced}, true);
  // The backup name beside the file's own; where the file system has no
  // hard links, instead of it.
  if (!fileSystem_.Link(directory, step.target, step.backup)) {
    step.linked = true;
  } else if (const std::error_code error =
                 fileSystem_.RenameNoReplace(directory, step.target, step.backup)) {
    return Fail(step, {Shown(messages::renameToBackupFailed, step.target), error}, false);
  } else {
    step.renamed = true;
  }
  if (!NamesOpenFile(original, directory, step.renamed ? step.backup : step.target))
    return Fail(step, {changed, {}}, true);
  if (const std::error_code error =
          fileSystem_.RenameReplacing(directory, step.temporary, step.target)) {
    return Fail(step, {Shown(messages::replaceFailed, step.target), error}, true);
  }
  return true;
}

bool Document::NamesOpenFile(File& original, Directory& directory,
                             const std::filesystem::path& name) {
  const Result<bool> same = fileSystem_.SameFile(original, directory, name);
  return same && *same;
}

// Undoes what the save did to the names, removes the new file and tells
// the user, saying that the file was put back where the failure came after
// the file's names were touched or the new file begun. Always false.
bool Document::Fail(Switch& step, const Failure& failure, bool sayRestored) {
  if (!step.temporary.empty())
    (void)fileSystem_.Remove(step.directory, step.temporary);
  bool putBack = true;
  if (step.linked)
    (void)fileSystem_.Remove(step.directory, step.backup);
  if (step.renamed)
    putBack = !fileSystem_.RenameNoReplace(step.directory, step.backup, step.target);
  if (putBack) {
    host_.ShowFailure(
        sayRestored ? failure.message + std::string(messages::fileRestored) : failure.message,
        failure.reason);
    return false;
  }
  return FailUnrestored(failure, step.backup);
}

// The old file stayed under its backup name: the user is told where, and
// the only whole copy is the backup now, so no further save may touch it.
// Always false.
bool Document::FailUnrestored(const Failure& failure, const std::filesystem::path& backup) {
  host_.ShowFailure(
      failure.message + messages::Format(messages::fileNotRestored, {NamePart(backup), ".bak"}),
      failure.reason);
  saveWithdrawn_ = true;
  host_.UpdateCommands();
  return false;
}

// Whether a load of the file written in list order finds the same entries.
// Each range still holds its own end line and prototype block; what can
// change is what follows a range: a function without a prototype block that
// is now followed by a prototype block would take it, and a range that ran
// to the end of the file for want of an end line would swallow what follows.
bool Document::ListDescribesWrittenOrder() const {
  for (int index = 0; index + 1 < list_.Count(); ++index) {
    const FunctionRange& range = list_.RangeAt(index);
    if (unterminatedRangeLine_ != 0 && range.firstLine == unterminatedRangeLine_)
      return false;
    if (range.noPrototype && IsPrototypeName(list_.NameAt(index + 1)))
      return false;
  }
  return true;
}

void Document::AdoptWrittenLayout(const std::filesystem::path& target, WrittenLayout layout,
                                  const std::optional<FileFingerprint>& written) {
  if (!written || !ListDescribesWrittenOrder()) {
    WithdrawSave(messages::saveWithdrawn, target);
    return;
  }
  for (int index = 0; index < list_.Count(); ++index)
    list_.RangeAt(index) = layout.ranges[static_cast<std::size_t>(index)];
  firstFunctionLine = layout.firstFunctionLine;
  lastFunctionLine = layout.lastFunctionLine;
  IndexWrittenBytes(layout.bytes);
  trailerStart_ = layout.trailerStart;
  // Whatever range lacked an end line is last now, and stays the one.
  if (unterminatedRangeLine_ != 0 && list_.Count() > 0)
    unterminatedRangeLine_ = list_.RangeAt(list_.Count() - 1).firstLine;
  loadedFingerprint_ = written;
}

// The written ranges' bytes, each at its record's place.
void Document::IndexWrittenBytes(const std::vector<RangeBytes>& bytes) {
  for (int index = 0; index < list_.Count(); ++index) {
    const std::int64_t loaded = list_.LoadedIndexOf(list_.RangeAt(index));
    if (loaded >= 0 && static_cast<std::size_t>(loaded) < rangeBytes_.size())
      rangeBytes_[static_cast<std::size_t>(loaded)] = bytes[static_cast<std::size_t>(index)];
  }
}

void Document::WithdrawSave(std::string_view reason, const std::filesystem::path& target) {
  saveWithdrawn_ = true;
  host_.ShowError(messages::Format(reason, {NamePart(target), ExtensionPart(target)}));
  host_.UpdateCommands();
}

}  // namespace dravik
