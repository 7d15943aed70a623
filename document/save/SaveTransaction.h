// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"
#include "Outcome.h"
#include "load/Fingerprint.h"
#include "save/SignalCleanup.h"
#include "save/TemporaryName.h"
#include "save/TextWriter.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace dravik {

// One save of a file, as one transaction on held handles: begun on the
// opened, locked original and the directory it was opened through, written
// through Sink(), committed by the switch of the name to the new file.
// Destroyed uncommitted, it removes everything it made and undoes the
// backup name, so the file is exactly as it was and the older backup too.
//
// The switch: the file first gets a second, temporary name, a hard link
// (NTFS has them too), or where the file system has none a copy of the file
// written into a second new file. Right before the switch the older backup
// is set aside under a temporary name and that new name becomes the backup
// name. Then one replacing rename puts the new file at the name (on Windows
// ReplaceFile without a backup name, which keeps the old file's attributes
// and access list, else MoveFileEx): the name holds the old or the new
// content, whole, at every moment, a power loss included. Right after it
// the old file and the folder are looked at once more: an edit that came
// in the last instant, or a folder moved, puts the old file back at its
// name. Only then does the older backup go.
class SaveTransaction {
 public:
  // The steps that can fail (create, read, write, attributes, cannotCheck,
  // changed, removeBackup, backupName, replace, syncDirectory), and what a
  // failure left of the file.
  using Step = dravik::Step;
  using Left = dravik::Left;
  struct Failure {
    Step step;
    std::error_code reason;
    Left left = Left::untouched;
  };

  // The state of the original as the caller checked it: any change of it
  // before the switch fails the save.
  // name and backup are names in directory.
  SaveTransaction(FileSystem& fileSystem, Directory& directory, File& original,
                  std::filesystem::path name, std::filesystem::path backup,
                  const FileStatus& checked);
  ~SaveTransaction();
  SaveTransaction(const SaveTransaction&) = delete;
  SaveTransaction& operator=(const SaveTransaction&) = delete;

  // Removes what killed saves of this file left and creates the new file.
  std::optional<Failure> Begin();
  // The new file, for the copy; valid after Begin succeeded.
  File& Sink() { return *created_; }
  // Gives the new file the original's attributes, then flushes and closes
  // it through the writer that wrote it; the written fingerprint into
  // written.
  std::optional<Failure> Finish(TextWriter& writer, std::optional<FileFingerprint>& written);
  // Where the file system keeps times in whole seconds, the original's
  // bytes are also compared with these (the load's) before and after the
  // switch: a same-size edit leaves size and times as they were there.
  void CompareContentWith(const FileFingerprint& loaded) { loaded_ = loaded; }
  // The switch, then the directory flush.
  std::optional<Failure> Commit();
  // Removes what this save made and puts the older backup back now, so a
  // message can follow.
  void Abandon() { Discard(); }
  // Which file the new one is, once Finish succeeded.
  const FileStatus& Written() const { return createdStatus_; }

 private:
  void RemoveStale();
  enum class Leftover { none, ownFile, linkToTheFile };
  Leftover IsLeftover(const std::filesystem::path& name);
  std::optional<Failure> VerifyStatus();
  std::optional<Failure> VerifySizeAndTime();
  std::optional<Failure> VerifyContent(Left left);
  std::optional<Failure> InspectBackupName();
  std::optional<Failure> MakeBackup();
  std::optional<Failure> VerifyName(const std::filesystem::path& name, Left left);
  std::optional<Failure> CopyBackup();
  std::optional<Failure> FillCopy(File& copy);
  std::optional<Failure> CopyBytes(File& to);
  std::optional<Failure> SetOlderBackupAside();
  std::optional<Failure> NameBackup();
  std::error_code RenameOntoFreeName(const std::filesystem::path& from,
                                     const std::filesystem::path& to);
  std::optional<Failure> Switch();
  bool ClosesOriginal() const;
  std::optional<Failure> SwitchFailed(std::error_code error);
  bool OriginalAtName();
  std::optional<Failure> VerifyAfterSwitch();
  bool OldFileUnchangedAfterSwitch();
  bool OldFileUnchangedAtBackupName();
  std::optional<Failure> PutOriginalBack(Step step, std::error_code reason);
  std::error_code CopyOriginalToName();
  std::optional<Failure> SyncDirectory();
  std::optional<Failure> Create(std::unique_ptr<File>& file, std::filesystem::path& name);
  void RestoreOlderBackup();
  void Discard();

  FileSystem& fileSystem_;
  Directory& directory_;
  File& original_;
  std::filesystem::path name_;
  std::filesystem::path backup_;
  FileStatus checked_;
  TemporaryName temporaryName_;
  std::optional<FileFingerprint> loaded_;

  std::unique_ptr<File> created_;
  FileStatus createdStatus_;
  std::filesystem::path temporary_;  // empty until created, and once switched
  std::optional<RemovedOnSignal> removedOnSignal_;
  // The file's second name (a link or a copy), until it becomes the backup.
  std::filesystem::path backupTemporary_;
  std::optional<RemovedOnSignal> backupTemporaryRemovedOnSignal_;
  std::filesystem::path olderBackupAside_;  // the older backup, set aside
  // Until the switch, a signal puts it back.
  std::optional<RemovedOnSignal> olderBackupAsideOnSignal_;
  bool olderBackup_ = false;       // a backup stands at the backup name
  bool backupGiven_ = false;       // the backup name is this save's
  bool backupCopied_ = false;      // and names a copy
  bool backupIsOriginal_ = false;  // the backup name already names the file
  bool watched_ = false;           // writes to the original are watched
  bool committed_ = false;
};

}  // namespace dravik
