// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"
#include "load/Fingerprint.h"
#include "load/ReadAhead.h"
#include "load/TextReader.h"
#include "order/FunctionList.h"
#include "save/RangeCopy.h"
#include "save/RangeGather.h"
#include "save/RangeWindow.h"
#include "save/SaveTransaction.h"
#include "save/TextWriter.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace dravik {

// What the document asks of its owner (the main window, or the command
// line). Texts are UTF-8.
class DocumentHost {
 public:
  virtual ~DocumentHost() = default;
  // Offer Save and Sort exactly as the document says (Document::fileLoaded
  // and Document::SaveOffered).
  virtual void UpdateCommands() = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // A modal error box: caption "Error", stop icon, OK.
  virtual void ShowError(const std::string& message) = 0;
  // The same for a failure the system gave a reason for; the window shows
  // the message alone, the command line adds the reason.
  virtual void ShowFailure(const std::string& message, std::error_code /*reason*/) {
    ShowError(message);
  }
  // A note the user should see that is no failure (the window's status
  // bar, the command line's error stream).
  virtual void ShowNote(const std::string& /*note*/) {}
};

// One held-back entry of a sorted load: a copy of the display name and the
// range, which the list owns.
struct _tagConstructors {
  std::string name;
  FunctionRange* range = nullptr;
};

// The loaded .wxf document: the current file, its function list, the line
// cursor over the file being read, and the operations on them.
//
// The list keeps line numbers only, never the text of a function; the
// document also keeps where each range's bytes lie, so a copy can go straight
// there once the file's fingerprint has shown its bytes unchanged. A save
// locks the file, copies the header, each listed range in list order and the
// trailer from it into a new file beside it, gives the old file its ".bak"
// name as well and switches the name to the new file in one rename: the
// name holds the old or the new content, whole, at every moment. A save
// that fails leaves the file at filePath as it was before the save (or,
// where even restoring it fails, whole under the backup name, and says so).
// Every failure the user must know of goes to DocumentHost::ShowError.
class Document {
 public:
  explicit Document(DocumentHost& host, FileSystem& fileSystem = RealFileSystem::Instance());
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // --- State -------------------------------------------------------------
  std::int32_t lineNumber = 0;
  std::int32_t firstFunctionLine = 0;
  std::int32_t lastFunctionLine = 0;
  std::unique_ptr<TextReader> inputFile;
  bool sortMode = false;
  bool fileLoaded = false;
  std::filesystem::path filePath;
  std::array<_tagConstructors, 2> constructors;
  std::int32_t constructorCount = 0;
  // How much of the file a save holds and reads at a time. The defaults
  // suit files of any size; tests make them small to see many windows.
  RangeWindow::Limits readAhead;
  // A copy follows the load (the command line's sort and reorder): where
  // the file is small enough to be gathered in one read, the load reads it
  // into memory on a second core while it scans, and holds the bytes for
  // the copy, which then reads the file only to compare it.
  bool copyFollows = false;
  // A file of more lines is refused at load: line numbers never wrap, even
  // where a save adds a line end at every seam. Tests make it small.
  static constexpr std::int32_t defaultMaximumLines = 1 << 30;
  std::int32_t maximumLines = defaultMaximumLines;

  FunctionList& List() { return list_; }
  const FunctionList& List() const { return list_; }

  // Save is offered after a successful load, until a save leaves a file the
  // list cannot describe.
  bool SaveOffered() const { return fileLoaded && !saveWithdrawn_; }

  // --- Line cursor over inputFile ------------------------------------------
  bool ReadLine(std::string& line);
  bool SeekToLine(std::int32_t n);

  // --- Readers over the cursor ----------------------------------------------
  bool NextBeginLine(std::string& line);
  bool PrototypeFollows();
  bool FindFirstFunction();
  bool SkipToEnd();

  // --- Operations ------------------------------------------------------------
  // Scans filePath and fills the list (sorted in sort mode); false after an
  // error that was reported.
  bool LoadFile();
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

  // --- Comparing with the file (DocumentCompare.cpp) -------------------------
  // Whether a save now would write bytes other than the file's own, line
  // ends included: compared as the copy goes, stopping at the first
  // difference, touching no file. nullopt, and the user told, when the save
  // would be refused or a read fails.
  std::optional<bool> WouldChange();
  // Whether the file a save writes in list order would divide into other
  // functions on its next load (where SaveFile would withdraw Save).
  bool WouldDivideDifferently() const;
  // The file's bytes as they stand on disk, into sink; false, and the user
  // told, on a read error; false without a word when sink refuses a write
  // (the sink's owner knows why).
  bool CopyCurrentTo(File& sink);

  // Where the last load found each range's bytes, in file order, and where
  // the trailer begins (none where nothing was listed): the division of
  // the file the merge driver works on.
  const ChunkedArray<RangeBytes>& LoadedRangeBytes() const { return rangeBytes_; }
  const std::optional<LineOffset>& LoadedTrailerStart() const { return trailerStart_; }
  // firstLine of the range that runs to the end of the file for want of an
  // end line, or 0.
  std::int32_t UnterminatedRangeLine() const { return unterminatedRangeLine_; }

  // The backup path of a file: its extension replaced by ".bak".
  static std::filesystem::path BackupPathFor(const std::filesystem::path& path);

 private:
  // What the one pass of a load keeps of the function it is in.
  struct RangeScan {
    bool plain = true;   // every line so far copies as it stands
    bool ended = false;  // and the last one ended in CR LF
    void Add(TextReader::LineBytes bytes) {
      plain = plain && bytes != TextReader::LineBytes::other;
      ended = bytes == TextReader::LineBytes::plainWithLineEnd;
    }
  };
  // The opened original of a save or a copy (DocumentSave.cpp).
  struct Original;
  // A message for the user and the system's reason, where it gave one.
  struct Failure {
    std::string message;
    std::error_code reason;
  };

  // ReadLine without the copy: the text stays valid until the next read.
  bool ReadLineText(std::string_view& text);
  // The load's one pass: the header up to the first begin line, then each
  // function, its prototype block and what follows, every line read once.
  bool FindFirstFunctionName(std::string& name);
  void ScanFunctionSection(std::string& name, LoadedFunctions& loaded);
  bool ScanToEnd(RangeScan& scan);
  void SkipBodyLines(RangeScan& scan);
  // The first line after a range that is not empty: false at the end of
  // the file; the empty lines read on the way go into skipped.
  bool NextNonEmptyLine(std::string_view& text, RangeScan& skipped);
  bool BeginLineFollows(RangeScan& between);
  void AddScanned(std::string_view name, const FunctionRange& range, const RangeBytes& bytes,
                  LoadedFunctions& loaded);
  void Arrange(LoadedFunctions& loaded);
  void ForgetTheFile();
  // Reads the trailer's lines to the end: whether they copy as they stand.
  bool ScanTrailer();
  // Whether a save in the list's order would write the loaded bytes as
  // they are: the list in file order with no gaps, every part of the file
  // copying as it stands.
  bool SavesTheLoadedBytes() const;
  bool CopiesInFileOrder() const;
  // WouldChange's answer there: no, once the file is shown to be the one
  // loaded (one read of it).
  std::optional<bool> CheckedUnchanged();
  void PointAtHeldBack();
  // The one path of SaveFile, WriteTo and WouldChange: resolve, refuse,
  // open (and lock, for a save), check; then the copy.
  void RememberWhichFile(File& file);
  std::optional<std::filesystem::path> Target();
  std::optional<Original> OpenChecked(const std::filesystem::path& target, bool saving);
  std::optional<Original> OpenForCopy(const std::filesystem::path& target);
  std::optional<Original> OpenForSave(const std::filesystem::path& target);
  std::optional<std::string> Refusal(const std::filesystem::path& target) const;
  std::optional<Failure> CheckUnchanged(Original& original, const std::filesystem::path& target);
  std::optional<Failure> CheckName(Original& original, const std::filesystem::path& target);
  // Where every part of the file copies as it stands: the parts a copy
  // writes (the header, the ranges in list order, the trailer), where they
  // lie in the file; nullopt where some part is copied line by line.
  std::optional<std::vector<RangeGather::Piece>> CopiedPieces() const;
  // The check and the whole of the copy's reading, in one pass (over the
  // bytes held, where the load held them).
  std::optional<Failure> GatherChecked(Original& original, const std::filesystem::path& target,
                                       std::vector<RangeGather::Piece> pieces);
  WrittenLayout GatheredLayout() const;
  // WouldChange's answer from the list's order alone, where the parts copy
  // as they stand and the file is still the one loaded; nullopt where only
  // the copy can tell.
  std::optional<bool> ChangeFromOrder();
  std::unique_ptr<File> OpenAsLoaded();
  static std::optional<bool> PartsDiffer(File& file,
                                         const std::vector<RangeGather::Piece>& written);
  // The copy into sink, closed after; nullopt when refused (the user told).
  std::optional<RangeCopy::Result> CopyTo(File& sink);
  RangeCopy::Result Copy(TextWriter& writer, WrittenLayout& layout);
  static std::string CopyFailure(RangeCopy::Result result, const std::filesystem::path& target);
  bool Replace(Original& original, const std::filesystem::path& target);
  bool Report(const SaveTransaction::Failure& failure, const std::filesystem::path& target);
  bool ListDescribesWrittenOrder() const;
  // The loaded file by the name its path resolves to, for reading; null,
  // and the user told, when it does not open.
  std::unique_ptr<File> OpenCurrentForReading();
  void IndexWrittenBytes(const std::vector<RangeBytes>& bytes);
  void AdoptWrittenLayout(const std::filesystem::path& target, WrittenLayout layout,
                          const std::optional<FileFingerprint>& written);
  void WithdrawSave(std::string_view reason, const std::filesystem::path& target);

  DocumentHost& host_;
  FileSystem& fileSystem_;
  FunctionList list_;
  std::optional<FileFingerprint> loadedFingerprint_;
  // Which file the load read, and the path its links led to: a save must
  // find that very file there.
  std::optional<FileStatus> loadedStatus_;
  std::optional<std::filesystem::path> loadedTarget_;
  // firstLine of the range that runs to the end of the file for want of an
  // end line, or 0: followed by anything else it would swallow it.
  std::int32_t unterminatedRangeLine_ = 0;
  // Valid for the bytes loadedFingerprint_ describes; by the place of each
  // range record in the load's file order.
  ChunkedArray<RangeBytes> rangeBytes_;
  std::optional<LineOffset> trailerStart_;
  std::int64_t lineOffset_ = 0;  // where the line ReadLine returned last began
  bool saveWithdrawn_ = false;
  bool tooManyLines_ = false;  // the load stopped at maximumLines
  bool markSeen_ = false;      // a read of the load ended at a 0x1A (or failed)
  bool headerPlain_ = false;   // the header's lines copy as they stand
  // The loaded file, saved in file order, would be written as it is.
  bool copiesAsItStands_ = false;
  bool trailerLookPlain_ = false;  // what the scan read after the last range
  bool trailerPlain_ = false;      // the trailer's lines copy as they stand
  // The output of a copy that gathered it, with what it was gathered from;
  // it lives as long as inputFile.
  struct Gathered {
    RangeGather gather;
    std::vector<RangeGather::Piece> pieces;
  };
  std::unique_ptr<Gathered> gathered_;
  std::jthread releaser_;  // gives a written output's memory back
  void GiveBackAside(AlignedBuffer memory);
  // Where a copy follows the load: every byte the load read, held for it,
  // so that it need not read them again.
  AlignedBuffer heldBytes_;
  std::unique_ptr<File> ReadAheadWhereACopyFollows(std::unique_ptr<File> file,
                                                   ReadAheadFile*& ahead);
  void HoldBytesReadAhead(ReadAheadFile* ahead);
  std::string lookAheadLine_;  // reused: a look-ahead allocates nothing
  // What the save's reader is given; it lives as long as inputFile.
  struct SaveParts {
    RunningFingerprint fingerprint;
    LineStartIndex lineStarts;
  };
  std::unique_ptr<SaveParts> saveParts_;
};

}  // namespace dravik
