// SPDX-License-Identifier: BSD-2-Clause
#include "save/SaveTransaction.h"

#include <utility>
#include <vector>

#include "load/Fingerprint.h"

namespace dravik {
namespace {

using Failure = SaveTransaction::Failure;
using Left = SaveTransaction::Left;
using Step = SaveTransaction::Step;

std::optional<Failure> Failed(Step step, std::error_code reason, Left left = Left::untouched) {
  return Failure{step, reason, left};
}

}  // namespace

SaveTransaction::SaveTransaction(FileSystem& fileSystem, Directory& directory, File& original,
                                 std::filesystem::path name, std::filesystem::path backup,
                                 const FileStatus& checked)
    : fileSystem_(fileSystem),
      directory_(directory),
      original_(original),
      name_(std::move(name)),
      backup_(std::move(backup)),
      checked_(checked),
      temporaryName_(name_) {}

SaveTransaction::~SaveTransaction() {
  if (!committed_)
    Discard();
}

std::optional<Failure> SaveTransaction::Begin() {
  RemoveStale();
  if (std::optional<Failure> failure = Create(created_, temporary_))
    return failure;
  removedOnSignal_.emplace(directory_, temporary_);
  // Where the system grants it, any open of the original for writing from
  // now to the look after the switch is seen. Without it the checks of
  // size, times and (where times are coarse) content stand alone.
  watched_ = !fileSystem_.WatchWrites(original_);
  return std::nullopt;
}

// A killed save leaves its new files behind; under the lock no other save
// of this file is under way, so every file of the pattern that this user's
// save can have made is such a leftover. Nothing here fails a save.
void SaveTransaction::RemoveStale() {
  Result<std::vector<std::filesystem::path>> names = fileSystem_.Names(directory_);
  if (!names)
    return;
  bool linkRemoved = false;
  for (const std::filesystem::path& name : *names) {
    if (!temporaryName_.Matches(name))
      continue;
    const Leftover leftover = IsLeftover(name);
    if (leftover != Leftover::none && !fileSystem_.Remove(directory_, name))
      linkRemoved = linkRemoved || leftover == Leftover::linkToTheFile;
  }
  // A name of the file itself that went moved its change time, and only
  // that: the check keeps comparing the rest.
  if (!linkRemoved)
    return;
  const Result<FileStatus> now = fileSystem_.Status(original_);
  if (now && now->SameFileAs(checked_) && now->size == checked_.size &&
      now->modified == checked_.modified) {
    checked_.changed = now->changed;
    checked_.links = now->links;
  }
}

// A regular file (opened never through a link) of this user with no other
// name, or a second name of the file itself (a killed save's backup under
// its temporary name): never another user's file, nor one whose bytes
// another name shares.
SaveTransaction::Leftover SaveTransaction::IsLeftover(const std::filesystem::path& name) {
  Result<std::unique_ptr<File>> stale = fileSystem_.OpenForSaving(directory_, name);
  if (!stale)
    return Leftover::none;
  const Result<FileStatus> status = fileSystem_.Status(**stale);
  const Result<bool> stillNamed = fileSystem_.SameFile(**stale, directory_, name);
  (*stale)->Close();
  if (!status || !stillNamed || !*stillNamed)
    return Leftover::none;
  if (status->SameFileAs(checked_))
    return Leftover::linkToTheFile;
  return status->links == 1 && status->ownedBySaver ? Leftover::ownFile : Leftover::none;
}

// Created exclusively, never through a link; a name someone else took is
// tried again under another.
std::optional<Failure> SaveTransaction::Create(std::unique_ptr<File>& file,
                                               std::filesystem::path& name) {
  Result<std::unique_ptr<File>> created = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < 8 && !created; ++attempt) {
    name = temporaryName_.Fresh();
    created = fileSystem_.CreateExclusive(directory_, name);
    if (!created && created.Error() != std::errc::file_exists)
      break;
  }
  if (!created) {
    name.clear();
    return Failed(Step::create, created.Error());
  }
  file = std::move(*created);
  return std::nullopt;
}

std::optional<Failure> SaveTransaction::Finish(TextWriter& writer,
                                               std::optional<FileFingerprint>& written) {
  if (const std::error_code error = fileSystem_.CopyAttributes(original_, *created_)) {
    writer.Close();
    return Failed(Step::attributes, error, Left::restored);
  }
  // A buffered write that fails only at the flush or the close is the
  // classic truncated file on a full disk: both count.
  const bool synced = writer.Sync();
  const std::error_code syncError = created_->Error();
  written = writer.WrittenFingerprint();
  // Which file it is, for the next save's check that it finds this one.
  const Result<FileStatus> status = fileSystem_.Status(*created_);
  const bool closed = writer.Close();
  if (!synced || !closed)
    return Failed(Step::write, synced ? created_->Error() : syncError, Left::restored);
  if (!status)
    return Failed(Step::cannotCheck, status.Error());
  createdStatus_ = *status;
  return std::nullopt;
}

// The backup under a name of its own first; the older backup is set aside
// and the new one named only right before the switch, so a save that fails
// anywhere leaves the older backup where it was.
std::optional<Failure> SaveTransaction::Commit() {
  if (std::optional<Failure> failure = VerifyStatus())
    return failure;
  if (std::optional<Failure> failure = InspectBackupName())
    return failure;
  if (std::optional<Failure> failure = MakeBackup())
    return failure;
  if (std::optional<Failure> failure = VerifyName(name_, Left::restored))
    return failure;
  if (std::optional<Failure> failure = SetOlderBackupAside())
    return failure;
  if (std::optional<Failure> failure = NameBackup())
    return failure;
  if (std::optional<Failure> failure = Switch())
    return failure;
  temporary_.clear();
  removedOnSignal_.reset();
  if (std::optional<Failure> failure = VerifyAfterSwitch())
    return failure;
  if (std::optional<Failure> failure = SyncDirectory())
    return failure;
  committed_ = true;
  // The older backup served its last purpose.
  if (!olderBackupAside_.empty())
    (void)fileSystem_.Remove(directory_, olderBackupAside_);
  olderBackupAside_.clear();
  return std::nullopt;
}

// The file as the check found it: the same size, modification and change
// time, so no other program wrote it since (its edit would reach only the
// backup).
std::optional<Failure> SaveTransaction::VerifyStatus() {
  const Result<FileStatus> now = fileSystem_.Status(original_);
  if (!now)
    return Failed(Step::cannotCheck, now.Error());
  if (!now->SameStateAs(checked_) || (watched_ && fileSystem_.WritesSeen(original_)))
    return Failed(Step::changed, {});
  return std::nullopt;
}

// The last look before the switch, after the backup name was given: a
// write since the check shows in the size or the modification time (the
// change time moved with the link), in an open for writing that broke the
// watch, and where times are coarse in the bytes. The folder must still be
// the one at the file's path.
std::optional<Failure> SaveTransaction::VerifySizeAndTime() {
  const Result<FileStatus> now = fileSystem_.Status(original_);
  if (!now)
    return Failed(Step::cannotCheck, now.Error());
  if (now->size != checked_.size || now->modified != checked_.modified ||
      (watched_ && fileSystem_.WritesSeen(original_)))
    return Failed(Step::changed, {}, Left::restored);
  const Result<bool> atItsPath = fileSystem_.AtItsPath(directory_);
  if (!atItsPath || !*atItsPath)
    return Failed(Step::changed, atItsPath.Error(), Left::restored);
  return VerifyContent(Left::restored);
}

// Read once more through the open original where the file system's times
// could hide a same-size edit.
std::optional<Failure> SaveTransaction::VerifyContent(Left left) {
  if (!loaded_ || !checked_.CoarseTimes())
    return std::nullopt;
  if (!original_.SeekTo(0))
    return Failed(Step::cannotCheck, original_.Error(), left);
  FingerprintBuilder builder;
  std::vector<char> block(1 << 20);
  for (;;) {
    const std::int64_t count = original_.Read(block);
    if (count < 0)
      return Failed(Step::cannotCheck, original_.Error(), left);
    if (count == 0)
      break;
    builder.Add(std::span<const char>(block.data(), static_cast<std::size_t>(count)));
  }
  if (builder.Finish() != *loaded_)
    return Failed(Step::changed, {}, left);
  return std::nullopt;
}

// What stands at the backup name: nothing, an older backup, or the file
// itself (a save whose clean-up another program kept from removing its
// link: the backup this save gives; Windows would not take that name away
// while the file is open). A directory there is refused.
std::optional<Failure> SaveTransaction::InspectBackupName() {
  const Result<EntryKind> kind = fileSystem_.KindOf(directory_, backup_);
  if (!kind)
    return Failed(Step::removeBackup, kind.Error());
  if (*kind == EntryKind::directory)
    return Failed(Step::removeBackup, std::make_error_code(std::errc::is_a_directory));
  if (*kind == EntryKind::none)
    return std::nullopt;
  const Result<bool> itself = fileSystem_.SameFile(original_, directory_, backup_);
  backupIsOriginal_ = itself && *itself;
  olderBackup_ = !backupIsOriginal_;
  return std::nullopt;
}

std::optional<Failure> SaveTransaction::VerifyName(const std::filesystem::path& name, Left left) {
  const Result<bool> same = fileSystem_.SameFile(original_, directory_, name);
  if (!same || !*same)
    return Failed(Step::changed, same.Error(), left);
  return std::nullopt;
}

// A hard link where the file system has them; else a copy. Either under a
// temporary name of the pattern until it is named.
std::optional<Failure> SaveTransaction::MakeBackup() {
  if (backupIsOriginal_)
    return std::nullopt;
  std::error_code linked = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < 8 && linked == std::errc::file_exists; ++attempt) {
    backupTemporary_ = temporaryName_.Fresh();
    linked = fileSystem_.Link(directory_, name_, backupTemporary_);
  }
  if (!linked) {
    backupTemporaryRemovedOnSignal_.emplace(directory_, backupTemporary_);
    return std::nullopt;
  }
  backupTemporary_.clear();
  if (linked == std::errc::file_exists)
    return Failed(Step::backupName, linked);
  return CopyBackup();
}

// The original's bytes and attributes into a second new file, flushed.
std::optional<Failure> SaveTransaction::CopyBackup() {
  std::unique_ptr<File> copy;
  if (std::optional<Failure> failure = Create(copy, backupTemporary_))
    return failure;
  backupTemporaryRemovedOnSignal_.emplace(directory_, backupTemporary_);
  if (std::optional<Failure> failure = FillCopy(*copy))
    return failure;
  backupCopied_ = true;
  return VerifyStatus();
}

// The original's bytes as they are now and its attributes, flushed and
// closed.
std::optional<Failure> SaveTransaction::FillCopy(File& copy) {
  if (std::optional<Failure> failure = CopyBytes(copy))
    return failure;
  if (const std::error_code error = fileSystem_.CopyAttributes(original_, copy))
    return Failed(Step::attributes, error, Left::restored);
  if (!copy.Sync() || !copy.Close())
    return Failed(Step::write, copy.Error(), Left::restored);
  return std::nullopt;
}

std::optional<Failure> SaveTransaction::CopyBytes(File& to) {
  if (!original_.SeekTo(0))
    return Failed(Step::read, original_.Error(), Left::restored);
  std::vector<char> block(1 << 20);
  for (;;) {
    const std::int64_t count = original_.Read(block);
    if (count < 0)
      return Failed(Step::read, original_.Error(), Left::restored);
    if (count == 0)
      return std::nullopt;
    if (!to.Write(std::span<const char>(block.data(), static_cast<std::size_t>(count))))
      return Failed(Step::write, to.Error(), Left::restored);
  }
}

// Only the name moves, never what a link there points to; it comes back
// when the save fails, and goes once the save is done.
std::optional<Failure> SaveTransaction::SetOlderBackupAside() {
  if (!olderBackup_)
    return std::nullopt;
  // The way back is recorded before the move, so that no signal, on this
  // thread or another (-j, a console handler), finds the older backup
  // aside without it; one before the move finds nothing to move back.
  std::error_code error = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < 8 && error == std::errc::file_exists; ++attempt) {
    olderBackupAside_ = temporaryName_.Fresh();
    olderBackupAsideOnSignal_.emplace(directory_, olderBackupAside_,
                                      RemovedOnSignal::Kind::movedBack, backup_);
    error = RenameOntoFreeName(backup_, olderBackupAside_);
  }
  if (error) {
    olderBackupAsideOnSignal_.reset();
    olderBackupAside_.clear();
    return Failed(Step::removeBackup, error, Left::restored);
  }
  return std::nullopt;
}

std::optional<Failure> SaveTransaction::NameBackup() {
  if (backupIsOriginal_) {
    backupGiven_ = true;
    return std::nullopt;
  }
  if (const std::error_code error = RenameOntoFreeName(backupTemporary_, backup_))
    return Failed(Step::backupName, error, Left::restored);
  backupTemporary_.clear();
  backupTemporaryRemovedOnSignal_.reset();
  backupGiven_ = true;
  return std::nullopt;
}

// Never over a file that stands at `to`. Where the file system renames only
// by replacing, the name is seen to be free first.
std::error_code SaveTransaction::RenameOntoFreeName(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) {
  const std::error_code renamed = fileSystem_.RenameNoReplace(directory_, from, to);
  if (renamed != std::errc::not_supported)
    return renamed;
  const Result<bool> exists = fileSystem_.Exists(directory_, to);
  if (!exists || *exists)
    return exists ? std::make_error_code(std::errc::file_exists) : exists.Error();
  return fileSystem_.RenameReplacing(directory_, from, to);
}

// The last checks, then one replacing rename of the new file over the
// name: Windows' ReplaceFile where the system has it, for it keeps the old
// file's attributes and access list.
std::optional<Failure> SaveTransaction::Switch() {
  if (std::optional<Failure> failure = VerifyName(name_, Left::restored))
    return failure;
  if (std::optional<Failure> failure = VerifySizeAndTime())
    return failure;
  // Where the system replaces no name an open file holds, the original
  // goes first; it has served every check by now.
  if (ClosesOriginal())
    original_.Close();
  // From the switch on the backup name holds the old file's only bytes
  // where the name holds the new: no signal may put the older one there.
  olderBackupAsideOnSignal_.reset();
  std::error_code error = fileSystem_.ReplaceKeepingAttributes(directory_, temporary_, name_);
  if (error == std::errc::not_supported)
    error = fileSystem_.RenameReplacing(directory_, temporary_, name_);
  if (error)
    return SwitchFailed(error);
  return std::nullopt;
}

bool SaveTransaction::ClosesOriginal() const {
  return !RenamesOverOpenFiles();
}

// A failed switch leaves the original at its name, unless ReplaceFile took
// the name away before it failed (it may): then the backup name holds the
// file alone and stays, and the file goes back to its name from there.
std::optional<Failure> SaveTransaction::SwitchFailed(std::error_code error) {
  if (OriginalAtName())
    return Failed(Step::replace, error, Left::restored);
  backupGiven_ = false;
  if (fileSystem_.RenameNoReplace(directory_, backup_, name_)) {
    olderBackupAside_.clear();
    return Failed(Step::replace, error, Left::onlyInBackup);
  }
  return Failed(Step::replace, error, Left::restored);
}

// Whether the name still names the original, open or closed before the
// switch.
bool SaveTransaction::OriginalAtName() {
  if (!ClosesOriginal()) {
    const Result<bool> same = fileSystem_.SameFile(original_, directory_, name_);
    return same && *same;
  }
  Result<std::unique_ptr<File>> named = fileSystem_.OpenForSaving(directory_, name_);
  if (!named)
    return false;
  const Result<FileStatus> status = fileSystem_.Status(**named);
  (*named)->Close();
  return status && status->SameFileAs(checked_);
}

// An edit of the old file in the instant before the switch, or the folder
// moved meanwhile: the switch is undone, the edit stays at the name.
std::optional<Failure> SaveTransaction::VerifyAfterSwitch() {
  const Result<bool> atItsPath = fileSystem_.AtItsPath(directory_);
  const bool folderKept = atItsPath && *atItsPath;
  if (folderKept && OldFileUnchangedAfterSwitch())
    return std::nullopt;
  return PutOriginalBack(Step::changed, {});
}

bool SaveTransaction::OldFileUnchangedAfterSwitch() {
  const bool seen = watched_ && fileSystem_.WritesSeen(original_);
  if (watched_)
    fileSystem_.EndWatch(original_);
  watched_ = false;
  if (seen)
    return false;
  if (ClosesOriginal())
    return OldFileUnchangedAtBackupName();
  const Result<FileStatus> now = fileSystem_.Status(original_);
  if (!now || now->size != checked_.size || now->modified != checked_.modified)
    return false;
  return !VerifyContent(Left::restored);
}

// Closed for the switch: where the backup is the old file's other name, it
// is looked at there; a copy cannot tell.
bool SaveTransaction::OldFileUnchangedAtBackupName() {
  if (backupCopied_)
    return true;
  Result<std::unique_ptr<File>> old = fileSystem_.OpenForSaving(directory_, backup_);
  if (!old)
    return false;
  const Result<FileStatus> status = fileSystem_.Status(**old);
  (*old)->Close();
  return status && status->SameFileAs(checked_) && status->size == checked_.size &&
         status->modified == checked_.modified;
}

// After the switch: the old file back at its name, with whatever was
// written to it. Where the backup is its other name, one replacing rename;
// where the backup is a copy, the open old file copied anew. Then the older
// backup goes back to the backup name (Discard).
std::optional<Failure> SaveTransaction::PutOriginalBack(Step step, std::error_code reason) {
  const std::error_code error = backupCopied_ && !ClosesOriginal()
                                    ? CopyOriginalToName()
                                    : fileSystem_.RenameReplacing(directory_, backup_, name_);
  if (error) {
    // The old content lies under the backup name alone: it stays there.
    backupGiven_ = false;
    olderBackupAside_.clear();
    committed_ = true;
    return Failed(step, reason, Left::onlyInBackup);
  }
  if (!backupCopied_)
    backupGiven_ = false;  // the backup name went back to the file
  (void)fileSystem_.SyncDirectory(directory_);
  return Failed(step, reason, Left::restored);
}

// The old file's bytes as they are now into a new file with its
// attributes, renamed over the name.
std::error_code SaveTransaction::CopyOriginalToName() {
  const auto reason = [](const Failure& failure) {
    return failure.reason ? failure.reason : std::make_error_code(std::errc::io_error);
  };
  std::unique_ptr<File> copy;
  std::filesystem::path copyName;
  if (std::optional<Failure> failure = Create(copy, copyName))
    return reason(*failure);
  const RemovedOnSignal removed(directory_, copyName);
  const std::optional<Failure> failure = FillCopy(*copy);
  const std::error_code error =
      failure ? reason(*failure) : fileSystem_.RenameReplacing(directory_, copyName, name_);
  if (error)
    (void)fileSystem_.Remove(directory_, copyName);
  return error;
}

// The renames survive a power loss only once the directory is flushed;
// where that fails the old file goes back to its name.
std::optional<Failure> SaveTransaction::SyncDirectory() {
  const std::error_code error = fileSystem_.SyncDirectory(directory_);
  if (!error)
    return std::nullopt;
  return PutOriginalBack(Step::syncDirectory, error);
}

// The older backup back at the backup name, which this save no longer
// holds; its record goes only after the move, as it came before the move
// aside.
void SaveTransaction::RestoreOlderBackup() {
  if (!olderBackupAside_.empty() && !RenameOntoFreeName(olderBackupAside_, backup_))
    olderBackupAside_.clear();
  olderBackupAsideOnSignal_.reset();
}

// Everything this save made goes; the original never left its name, or is
// back at it.
void SaveTransaction::Discard() {
  // The original holds its name again (a failed switch dropped the older
  // backup's way back): a signal from here on puts that back too.
  if (!olderBackupAside_.empty() && !olderBackupAsideOnSignal_)
    olderBackupAsideOnSignal_.emplace(directory_, olderBackupAside_,
                                      RemovedOnSignal::Kind::movedBack, backup_);
  if (watched_)
    fileSystem_.EndWatch(original_);
  watched_ = false;
  if (created_)
    created_->Close();
  if (!temporary_.empty())
    (void)fileSystem_.Remove(directory_, temporary_);
  temporary_.clear();
  removedOnSignal_.reset();
  if (!backupTemporary_.empty())
    (void)fileSystem_.Remove(directory_, backupTemporary_);
  backupTemporary_.clear();
  backupTemporaryRemovedOnSignal_.reset();
  // Windows keeps the name of a removed file that is still open (the
  // original, where the backup is its link) until it is closed: the save
  // is over, so the original is closed before its names are touched. The
  // older backup then goes straight over this save's.
  if (ClosesOriginal())
    original_.Close();
  if (backupGiven_ && !olderBackupAside_.empty() &&
      !fileSystem_.RenameReplacing(directory_, olderBackupAside_, backup_)) {
    olderBackupAside_.clear();
    backupGiven_ = false;
  }
  if (backupGiven_)
    (void)fileSystem_.Remove(directory_, backup_);
  backupGiven_ = false;
  RestoreOlderBackup();
}

}  // namespace dravik
