// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "DocumentDiff.h"
#include "FileSystem.h"
#include "Outcome.h"
#include "load/Load.h"
#include "order/FunctionList.h"
#include "save/FormWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace dravik {

// What the document asks of its owner (the main window). Texts are UTF-8;
// the owner makes the texts of the error box and of a note from the
// outcome (messages::MessageOf, messages::NoteOf).
class DocumentHost {
 public:
  virtual ~DocumentHost() = default;
  // Offer Save and Sort exactly as the document says (Document::FileLoaded
  // and Document::SaveOffered).
  virtual void UpdateCommands() = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // A modal error box about what failed: caption "Error", stop icon, OK.
  virtual void ShowError(const Outcome& outcome) = 0;
  // A note beside a result that is no failure (Outcome::note: a file
  // system without locks), for the status bar.
  virtual void ShowNote(const Outcome& outcome) = 0;
};

// The window's document: the current file, its function list and the
// commands on them, each telling its owner what it must know. A load
// gives a LoadedForm (Load), the list orders it, and a save carries out
// what FormWriter decides; this class only keeps them together for one
// window and reports through the host.
//
// A save that fails leaves the file at FilePath() as it was before the save
// (or, where even restoring it fails, whole under the backup name, and says
// so, and Save is withdrawn until the file is loaded again).
class Document {
 public:
  explicit Document(DocumentHost& host, FileSystem& fileSystem = RealFileSystem::Instance());
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const std::filesystem::path& FilePath() const { return filePath_; }
  bool FileLoaded() const { return fileLoaded_; }
  bool SortMode() const { return options_.sorted; }
  // The next load's order: sorted, or file order.
  void SetSortMode(bool on) { options_.sorted = on; }
  void SetMaximumLines(std::int32_t lines) { options_.maximumLines = lines; }

  std::int32_t FirstFunctionLine() const { return form_.layout.firstFunctionLine; }
  std::int32_t LastFunctionLine() const { return form_.layout.lastFunctionLine; }
  // How many functions a sorted load held back at the top of the list.
  std::int32_t HeldBackCount() const { return form_.heldBack; }
  const LoadedForm& Loaded() const { return form_; }

  FunctionList& List() { return list_; }
  const FunctionList& List() const { return list_; }

  // Save is offered after a successful load, until a save leaves a file the
  // list cannot describe.
  bool SaveOffered() const { return fileLoaded_ && !writer_.SaveWithdrawn(); }

  // Loads path (which stays the current file) and fills the list (sorted
  // in sort mode); false after an error that was reported.
  bool LoadFile(std::filesystem::path path);
  void ClearList();
  void MoveUp();
  void MoveDown();
  // Entry from goes to index to and is selected: the list, the selection
  // and the bytes a save writes are those of as many Move Up or Move Down
  // clicks on entry from, in one change of the list. Indexes outside the
  // list move nothing.
  void MoveEntry(int from, int to);
  // Writes the file in list order beside its backup; false, and the user
  // told, when it did not.
  bool SaveFile();
  // The bytes a save would write, into sink, touching no file; false, and
  // the user told, when the save would be refused or a read or write fails.
  bool WriteTo(File& sink);
  // Whether a save now would write bytes other than the file's own; nullopt,
  // and the user told, when the save would be refused or a read fails.
  std::optional<bool> WouldChange();
  // Whether the file a save writes in list order would divide into other
  // functions on its next load (where SaveFile would withdraw Save).
  bool WouldDivideDifferently() const;
  // The file's bytes as they stand on disk, into sink; false, and the user
  // told, on a read error; false without a word when sink refuses a write.
  bool CopyCurrentTo(File& sink);
  // The file's bytes and those a save would write (ReadSaveTexts); a
  // failure told the user.
  SaveTexts ReadSaveTexts();

 private:
  // Tells the host what failed; the outcome's success.
  bool Told(const Outcome& outcome);

  DocumentHost& host_;
  FileSystem& fileSystem_;
  LoadOptions options_;
  std::filesystem::path filePath_;
  bool fileLoaded_ = false;
  LoadedForm form_;
  FunctionList list_;
  FormWriter writer_{fileSystem_, form_, list_};
};

}  // namespace dravik
