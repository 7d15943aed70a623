// SPDX-License-Identifier: BSD-2-Clause
// Saving: the refusals, the checks of the opened file, the copy into a new
// file and the save's transaction, whose failures become messages here.
#include "Document.h"

#include "Messages.h"
#include "PathText.h"
#include "load/Grammar.h"
#include "save/SaveTransaction.h"

#include <algorithm>
#include <array>
#include <cctype>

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

using Step = SaveTransaction::Step;

// Locked against other saves; a file system without locks (NFS without its
// lock manager) is no other save: the save goes ahead, every other check
// standing, and says so.
bool Locked(FileSystem& fileSystem, File& file, DocumentHost& host,
            const std::filesystem::path& shown) {
  const std::error_code locked = fileSystem.Lock(file);
  if (!locked)
    return true;
  if (locked != std::errc::no_lock_available) {
    host.ShowFailure(Shown(messages::saveInProgress, shown), locked);
    return false;
  }
  host.ShowNote(Shown(messages::savedWithoutLock, shown));
  return true;
}

// The message of each step of a save that can fail, in the order of Step.
constexpr std::array<std::string_view, 10> stepMessages = {
    messages::createFailed,       messages::readFailed,           messages::writeFailed,
    messages::attributesFailed,   messages::cannotCheck,          messages::changedOnDisk,
    messages::deleteBackupFailed, messages::renameToBackupFailed, messages::replaceFailed,
    messages::syncDirectoryFailed};

}  // namespace

// What a save or a copy works on: the original, opened once and kept open
// (the check, the copy and the switch all read this one file, whatever
// comes to stand at its name meanwhile); for a save also the directory all
// its names go through and the state the check found.
struct Document::Original {
  std::unique_ptr<Directory> directory;  // null for a copy
  std::unique_ptr<File> file;
  FileStatus status;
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
// describe, and (for a save) its name must still name that open file.
std::optional<Document::Failure> Document::CheckUnchanged(Original& original,
                                                          const std::filesystem::path& target) {
  const std::string changed = Shown(messages::changedOnDisk, filePath);
  // The copy's reader: what it reads is fingerprinted, and where lines
  // start remembered for the ranges copied line by line.
  saveParts_ = std::make_unique<SaveParts>();
  inputFile = std::make_unique<TextReader>(
      *original.file, TextFormat::defaultBlockSize,
      TextReader::Parts{&saveParts_->fingerprint, &saveParts_->lineStarts});
  const std::optional<FileFingerprint> current =
      CompleteFingerprint(*inputFile, saveParts_->fingerprint);
  if (!current)
    return Failure{Shown(messages::cannotCheck, filePath), original.file->Error()};
  if (!loadedFingerprint_ || *current != *loadedFingerprint_)
    return Failure{changed, {}};
  if (std::optional<Failure> failure = CheckName(original, target))
    return failure;
  inputFile->Seek(0);  // the copy reads from the start
  return std::nullopt;
}

// For a save: the name must still name the open file.
std::optional<Document::Failure> Document::CheckName(Original& original,
                                                     const std::filesystem::path& target) {
  if (!original.directory)
    return std::nullopt;
  const Result<bool> same =
      fileSystem_.SameFile(*original.file, *original.directory, target.filename());
  if (!same || !*same)
    return Failure{Shown(messages::changedOnDisk, filePath), same.Error()};
  return std::nullopt;
}

std::optional<std::vector<RangeGather::Piece>> Document::CopiedPieces() const {
  const auto count = static_cast<std::size_t>(list_.Count());
  if (!headerPlain_ || !trailerPlain_ || saveWithdrawn_ || count == 0 ||
      count != rangeBytes_.size() || !loadedFingerprint_)
    return std::nullopt;
  std::vector<RangeGather::Piece> pieces;
  pieces.reserve(count + 2);
  pieces.emplace_back();  // the header, up to the first range in the file
  std::int64_t headerEnd = loadedFingerprint_->size;
  std::int64_t trailerStart = 0;
  for (int index = 0; index < list_.Count(); ++index) {
    const std::int64_t loaded = list_.LoadedIndexOf(list_.RangeAt(index));
    if (loaded < 0 || static_cast<std::size_t>(loaded) >= count)
      return std::nullopt;
    const RangeBytes& bytes = rangeBytes_[static_cast<std::size_t>(loaded)];
    if (!bytes.plain)
      return std::nullopt;
    pieces.push_back({bytes.beginOffset, bytes.endOffset - bytes.beginOffset});
    headerEnd = std::min(headerEnd, bytes.beginOffset);
    trailerStart = std::max(trailerStart, bytes.endOffset);
  }
  pieces.front().length = headerEnd;
  pieces.push_back({trailerStart, loadedFingerprint_->size - trailerStart});
  return pieces;
}

std::optional<Document::Failure> Document::GatherChecked(Original& original,
                                                         const std::filesystem::path& target,
                                                         std::vector<RangeGather::Piece> pieces) {
  auto gathered = std::make_unique<Gathered>();
  gathered->pieces = std::move(pieces);
  const RangeGather::Result result =
      heldBytes_.size() > 0
          ? gathered->gather.RunOnHeld(*original.file, gathered->pieces, std::move(heldBytes_))
          : gathered->gather.Run(*original.file, gathered->pieces, *loadedFingerprint_);
  switch (result) {
    case RangeGather::Result::readFailed:
      return Failure{Shown(messages::cannotCheck, filePath), original.file->Error()};
    case RangeGather::Result::changed:
      return Failure{Shown(messages::changedOnDisk, filePath), {}};
    case RangeGather::Result::gathered:
      break;
  }
  // A header whose last line has no line end joins the range after it in
  // the file; any other range there gets a line end of its own, which the
  // line copy writes.
  const std::span<const char> bytes = gathered->gather.Output().front();
  const std::int64_t headerLength = gathered->pieces.front().length;
  if (headerLength > 0 && bytes[static_cast<std::size_t>(headerLength - 1)] != '\n' &&
      gathered->pieces[1].offset != headerLength)
    return CheckUnchanged(original, target);
  if (std::optional<Failure> failure = CheckName(original, target))
    return failure;
  gathered_ = std::move(gathered);
  return std::nullopt;
}

// Where the gathered parts stand in the written file.
WrittenLayout Document::GatheredLayout() const {
  const std::vector<RangeGather::Piece>& pieces = gathered_->pieces;
  WrittenLayout layout;
  layout.ranges.reserve(static_cast<std::size_t>(list_.Count()));
  layout.bytes.reserve(static_cast<std::size_t>(list_.Count()));
  std::int64_t offset = pieces.front().length;
  std::int64_t line = firstFunctionLine - 1;  // the header's lines
  for (int index = 0; index < list_.Count(); ++index) {
    FunctionRange placed = list_.RangeAt(index);
    const std::int64_t lines = placed.lastLine - placed.firstLine + 1;
    placed.firstLine = static_cast<std::int32_t>(line + 1);
    line += lines;
    placed.lastLine = static_cast<std::int32_t>(line);
    layout.ranges.push_back(placed);
    const std::int64_t length = pieces[static_cast<std::size_t>(index) + 1].length;
    layout.bytes.push_back(RangeBytes{offset, offset + length, true});
    offset += length;
  }
  layout.firstFunctionLine = layout.ranges.front().firstLine;
  layout.lastFunctionLine = layout.ranges.back().lastLine;
  if (pieces.back().length > 0)
    layout.trailerStart = LineOffset{layout.lastFunctionLine + 1, offset};
  return layout;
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

// Refused, opened, checked; nullopt, and the user told, when any of it fails.
std::optional<Document::Original> Document::OpenChecked(const std::filesystem::path& target,
                                                        bool saving) {
  if (std::optional<std::string> refusal = Refusal(target)) {
    host_.ShowError(*refusal);
    return std::nullopt;
  }
  std::optional<Original> original = saving ? OpenForSave(target) : OpenForCopy(target);
  if (!original)
    return std::nullopt;
  std::optional<std::vector<RangeGather::Piece>> pieces = CopiedPieces();
  const bool gathering = pieces && loadedFingerprint_->size <= RangeGather::maximumBytes;
  if (std::optional<Failure> failure = gathering
                                           ? GatherChecked(*original, target, std::move(*pieces))
                                           : CheckUnchanged(*original, target)) {
    inputFile.reset();
    gathered_.reset();
    host_.ShowFailure(failure->message, failure->reason);
    return std::nullopt;
  }
  return original;
}

// A copy touches no name: the file by its path is enough.
std::optional<Document::Original> Document::OpenForCopy(const std::filesystem::path& target) {
  Result<std::unique_ptr<File>> file = fileSystem_.OpenForReading(target);
  if (!file) {
    // A file that is gone has changed; one that is there but unreadable may not have.
    host_.ShowFailure(
        Shown(NamesNothing(file.Error()) ? messages::changedOnDisk : messages::cannotCheck,
              filePath),
        file.Error());
    return std::nullopt;
  }
  return Original{nullptr, std::move(*file), {}};
}

// The directory first, then the file through it, locked; it must be the
// very file the load read, at the path the load resolved.
std::optional<Document::Original> Document::OpenForSave(const std::filesystem::path& target) {
  const std::string changed = Shown(messages::changedOnDisk, filePath);
  if (loadedTarget_ && *loadedTarget_ != target) {
    host_.ShowError(changed);
    return std::nullopt;
  }
  Result<std::unique_ptr<Directory>> directory = fileSystem_.OpenDirectory(target.parent_path());
  if (!directory) {
    host_.ShowFailure(Shown(messages::cannotCheck, filePath), directory.Error());
    return std::nullopt;
  }
  Result<std::unique_ptr<File>> file = fileSystem_.OpenForSaving(**directory, target.filename());
  if (!file) {
    // Gone, or a link now, it has changed; there but unreadable, it may not have.
    const Result<bool> exists = fileSystem_.Exists(**directory, target.filename());
    const bool gone =
        (exists && !*exists) || file.Error() == std::errc::too_many_symbolic_link_levels;
    host_.ShowFailure(Shown(gone ? messages::changedOnDisk : messages::cannotCheck, filePath),
                      file.Error());
    return std::nullopt;
  }
  if (!Locked(fileSystem_, **file, host_, filePath))
    return std::nullopt;
  const Result<FileStatus> status = fileSystem_.Status(**file);
  if (!status || (loadedStatus_ && !status->SameFileAs(*loadedStatus_))) {
    host_.ShowFailure(status ? changed : Shown(messages::cannotCheck, filePath), status.Error());
    return std::nullopt;
  }
  return Original{std::move(*directory), std::move(*file), *status};
}

bool Document::SaveFile() {
  if (!fileLoaded)
    return false;
  const std::optional<std::filesystem::path> target = Target();
  if (!target)
    return false;
  std::optional<Original> original = OpenChecked(*target, true);
  if (!original)
    return false;
  const bool saved = Replace(*original, *target);
  inputFile.reset();
  gathered_.reset();
  return saved;
}

std::optional<RangeCopy::Result> Document::CopyTo(File& sink) {
  if (!fileLoaded)
    return std::nullopt;
  const std::optional<std::filesystem::path> target = Target();
  if (!target)
    return std::nullopt;
  std::optional<Original> original = OpenChecked(*target, false);
  if (!original)
    return std::nullopt;
  TextWriter writer(sink);
  WrittenLayout layout;
  RangeCopy::Result result = Copy(writer, layout);
  if (!writer.Close() && result == RangeCopy::Result::copied)
    result = RangeCopy::Result::writeFailed;
  inputFile.reset();
  gathered_.reset();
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
  if (gathered_) {
    const bool written = writer.PutRawPieces(gathered_->gather.Output());
    GiveBackAside(gathered_->gather.TakeMemory());
    layout = GatheredLayout();
    return written ? RangeCopy::Result::copied : RangeCopy::Result::writeFailed;
  }
  const CopySource source{*inputFile,  list_,         firstFunctionLine, lastFunctionLine,
                          rangeBytes_, trailerStart_, readAhead};
  RangeCopy copy(source, writer);
  const RangeCopy::Result result = copy.Run();
  layout = copy.TakeLayout();
  return result;
}

// Given back on a second core while the new file is flushed and named;
// here, where no thread can be had.
void Document::GiveBackAside(AlignedBuffer memory) {
  try {
    releaser_ = std::jthread([held = std::move(memory)]() mutable { held = AlignedBuffer(); });
  } catch (const std::system_error&) {
    // The thread's function, and the memory with it, is gone already.
  }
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

// The new content into the save's new file beside target, then its switch.
bool Document::Replace(Original& original, const std::filesystem::path& target) {
  const WriteSignalsHeldOff heldOff;
  const std::filesystem::path name = target.filename();
  SaveTransaction save(fileSystem_, *original.directory, *original.file, name, BackupPathFor(name),
                       original.status);
  if (loadedFingerprint_)
    save.CompareContentWith(*loadedFingerprint_);
  // The message comes once the new files are gone and the older backup is
  // back: a signal the message meets ends nothing half done.
  const auto failed = [&](const SaveTransaction::Failure& failure) {
    save.Abandon();
    return Report(failure, target);
  };
  if (std::optional<SaveTransaction::Failure> failure = save.Begin())
    return failed(*failure);
  TextWriter writer(save.Sink());
  WrittenLayout layout;
  const RangeCopy::Result result = Copy(writer, layout);
  if (result != RangeCopy::Result::copied) {
    const bool readFailed = result == RangeCopy::Result::readFailed;
    const std::error_code reason = readFailed ? original.file->Error() : save.Sink().Error();
    writer.Close();
    return failed({readFailed ? Step::read : Step::write, reason, SaveTransaction::Left::restored});
  }
  std::optional<FileFingerprint> written;
  if (std::optional<SaveTransaction::Failure> failure = save.Finish(writer, written))
    return failed(*failure);
  if (std::optional<SaveTransaction::Failure> failure = save.Commit())
    return failed(*failure);
  AdoptWrittenLayout(target, std::move(layout), written);
  loadedStatus_ = save.Written();
  return true;
}

// A failed step of a save, told the user: what failed, the system's reason,
// and what became of the file. Where its content lies under the backup name
// alone, no further save may touch that backup. Always false.
bool Document::Report(const SaveTransaction::Failure& failure,
                      const std::filesystem::path& target) {
  const std::filesystem::path backup = BackupPathFor(target);
  std::string_view format = stepMessages[static_cast<std::size_t>(failure.step)];
  SaveTransaction::Left left = failure.left;
  // A read-only file is refused as such; nothing of it was touched.
  if (failure.step == Step::attributes && failure.reason == FileError::readOnly) {
    format = messages::readOnlyRefused;
    left = SaveTransaction::Left::untouched;
  }
  const bool aboutTheLoadedFile =
      failure.step == Step::changed || failure.step == Step::cannotCheck;
  std::string message = Shown(format, failure.step == Step::removeBackup ? backup
                                      : aboutTheLoadedFile               ? filePath
                                                                         : target);
  if (left == SaveTransaction::Left::restored)
    message += messages::fileRestored;
  if (left == SaveTransaction::Left::onlyInBackup)
    message += messages::Format(messages::fileNotRestored, {NamePart(backup), ".bak"});
  host_.ShowFailure(message, failure.reason);
  if (left == SaveTransaction::Left::onlyInBackup) {
    saveWithdrawn_ = true;
    host_.UpdateCommands();
  }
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
  // Bytes held from the load are the old file's, whichever way it was copied.
  heldBytes_ = AlignedBuffer();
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
  copiesAsItStands_ = false;  // not known of the written file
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
