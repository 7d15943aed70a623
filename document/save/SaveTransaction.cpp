// SPDX-License-Identifier: BSD-2-Clause
#include "save/SaveTransaction.h"

#include <utility>
#include <vector>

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
  return std::nullopt;
}

// A killed save leaves its new file behind; under the lock no other save of
// this file is under way, so every file of the pattern is such a leftover.
// Only regular files go, and only by their name. Nothing here fails a save.
void SaveTransaction::RemoveStale() {
  Result<std::vector<std::filesystem::path>> names = fileSystem_.Names(directory_);
  if (!names)
    return;
  for (const std::filesystem::path& name : *names) {
    if (!temporaryName_.Matches(name))
      continue;
    // Opened never through a link, and only when it is a regular file.
    Result<std::unique_ptr<File>> stale = fileSystem_.OpenForSaving(directory_, name);
    if (!stale)
      continue;
    (*stale)->Close();
    (void)fileSystem_.Remove(directory_, name);
  }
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

std::optional<Failure> SaveTransaction::Commit() {
  if (std::optional<Failure> failure = VerifyStatus())
    return failure;
  if (std::optional<Failure> failure = RemoveOldBackup())
    return failure;
  if (std::optional<Failure> failure = VerifyName(name_, Left::untouched))
    return failure;
  if (std::optional<Failure> failure = Switch())
    return failure;
  temporary_.clear();
  removedOnSignal_.reset();
  committed_ = true;
  return SyncDirectory();
}

// The file as the check found it: the same size, modification and change
// time, so no other program wrote it since (its edit would reach only the
// backup).
std::optional<Failure> SaveTransaction::VerifyStatus() {
  const Result<FileStatus> now = fileSystem_.Status(original_);
  if (!now)
    return Failed(Step::cannotCheck, now.Error());
  if (*now != checked_)
    return Failed(Step::changed, {});
  return std::nullopt;
}

// The last look before the switch, after the backup name was given: a
// write since the check shows in the size or the modification time (the
// change time moved with the link).
std::optional<Failure> SaveTransaction::VerifySizeAndTime() {
  const Result<FileStatus> now = fileSystem_.Status(original_);
  if (!now)
    return Failed(Step::cannotCheck, now.Error());
  if (now->size != checked_.size || now->modified != checked_.modified)
    return Failed(Step::changed, {}, Left::restored);
  return std::nullopt;
}

// Only the name goes, never what a link there points to; a directory there
// is refused.
std::optional<Failure> SaveTransaction::RemoveOldBackup() {
  const Result<bool> exists = fileSystem_.Exists(directory_, backup_);
  if (!exists || !*exists)
    return std::nullopt;
  // A backup name that names the file itself (a save whose clean-up another
  // program kept from removing its link) is the backup this save gives;
  // Windows would not take that name away while the file is open.
  const Result<bool> itself = fileSystem_.SameFile(original_, directory_, backup_);
  if (itself && *itself) {
    backupIsOriginal_ = true;
    return std::nullopt;
  }
  if (const std::error_code error = fileSystem_.Remove(directory_, backup_))
    return Failed(Step::removeBackup, error);
  return std::nullopt;
}

std::optional<Failure> SaveTransaction::VerifyName(const std::filesystem::path& name, Left left) {
  const Result<bool> same = fileSystem_.SameFile(original_, directory_, name);
  if (!same || !*same)
    return Failed(Step::changed, same.Error(), left);
  return std::nullopt;
}

// The backup name beside the file's own, then one replacing rename of the
// new file over the name: Windows' ReplaceFile where the system has it, for
// it keeps the old file's attributes and access list.
std::optional<Failure> SaveTransaction::Switch() {
  if (std::optional<Failure> failure = GiveBackupName())
    return failure;
  if (std::optional<Failure> failure = VerifyName(name_, Left::restored))
    return failure;
  if (std::optional<Failure> failure = VerifySizeAndTime())
    return failure;
  // Where the system replaces no name an open file holds, the original
  // goes first; it has served every check by now.
  if (ClosesOriginal())
    original_.Close();
  std::error_code error = fileSystem_.ReplaceKeepingAttributes(directory_, temporary_, name_);
  if (error == std::errc::not_supported)
    error = fileSystem_.RenameReplacing(directory_, temporary_, name_);
  if (error)
    return SwitchFailed(error);
  return std::nullopt;
}

// Where the backup is a copy, the original goes away with the switch.
bool SaveTransaction::ClosesOriginal() const {
  return !RenamesOverOpenFiles() || backupCopied_;
}

// A failed switch leaves the original at its name, unless ReplaceFile took
// the name away before it failed (it may): then the backup name holds the
// file alone and stays, and the file goes back to its name from there.
std::optional<Failure> SaveTransaction::SwitchFailed(std::error_code error) {
  if (OriginalAtName())
    return Failed(Step::replace, error, Left::restored);
  backupGiven_ = false;
  if (fileSystem_.RenameNoReplace(directory_, backup_, name_))
    return Failed(Step::replace, error, Left::onlyInBackup);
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

// A hard link where the file system has them; else a copy.
std::optional<Failure> SaveTransaction::GiveBackupName() {
  if (backupIsOriginal_) {
    backupGiven_ = true;
    return std::nullopt;
  }
  const std::error_code linked = fileSystem_.Link(directory_, name_, backup_);
  if (!linked) {
    backupGiven_ = true;
    return std::nullopt;
  }
  if (linked == std::errc::file_exists)
    return Failed(Step::backupName, linked);
  return CopyBackup();
}

// The original's bytes and attributes into a second new file, flushed and
// renamed to the backup name.
std::optional<Failure> SaveTransaction::CopyBackup() {
  std::unique_ptr<File> copy;
  if (std::optional<Failure> failure = Create(copy, backupCopy_))
    return failure;
  backupCopyRemovedOnSignal_.emplace(directory_, backupCopy_);
  if (std::optional<Failure> failure = CopyBytes(*copy))
    return failure;
  if (const std::error_code error = fileSystem_.CopyAttributes(original_, *copy))
    return Failed(Step::attributes, error, Left::restored);
  if (!copy->Sync() || !copy->Close())
    return Failed(Step::write, copy->Error(), Left::restored);
  if (std::optional<Failure> failure = VerifyStatus())
    return failure;
  if (std::optional<Failure> failure = RenameBackupCopy(backupCopy_))
    return failure;
  backupCopy_.clear();
  backupCopyRemovedOnSignal_.reset();
  backupGiven_ = true;
  backupCopied_ = true;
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

// Never over a file that stands at the backup name. Where the file system
// renames only by replacing, the name is seen to be free first.
std::optional<Failure> SaveTransaction::RenameBackupCopy(const std::filesystem::path& copy) {
  const std::error_code renamed = fileSystem_.RenameNoReplace(directory_, copy, backup_);
  if (!renamed)
    return std::nullopt;
  if (renamed != std::errc::not_supported)
    return Failed(Step::backupName, renamed);
  const Result<bool> exists = fileSystem_.Exists(directory_, backup_);
  if (!exists || *exists)
    return Failed(Step::backupName,
                  exists ? std::make_error_code(std::errc::file_exists) : exists.Error());
  if (const std::error_code error = fileSystem_.RenameReplacing(directory_, copy, backup_))
    return Failed(Step::backupName, error);
  return std::nullopt;
}

// The renames survive a power loss only once the directory is flushed;
// where that fails the old file goes back to its name.
std::optional<Failure> SaveTransaction::SyncDirectory() {
  const std::error_code error = fileSystem_.SyncDirectory(directory_);
  if (!error)
    return std::nullopt;
  if (fileSystem_.RenameReplacing(directory_, backup_, name_))
    return Failed(Step::syncDirectory, error, Left::onlyInBackup);
  (void)fileSystem_.SyncDirectory(directory_);
  return Failed(Step::syncDirectory, error, Left::restored);
}

// Everything this save made goes; the original never left its name.
void SaveTransaction::Discard() {
  if (created_)
    created_->Close();
  if (!temporary_.empty())
    (void)fileSystem_.Remove(directory_, temporary_);
  if (!backupCopy_.empty())
    (void)fileSystem_.Remove(directory_, backupCopy_);
  if (backupGiven_)
    (void)fileSystem_.Remove(directory_, backup_);
}

}  // namespace dravik
