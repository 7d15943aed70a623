// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"
#include "Outcome.h"
#include "load/Load.h"
#include "load/TextReader.h"
#include "order/FunctionList.h"
#include "save/RangeCopy.h"
#include "save/SaveTransaction.h"
#include "save/ScatteredCopy.h"
#include "save/TextWriter.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace dravik {

// The backup path of a file: its extension replaced by ".bak".
std::filesystem::path BackupPathFor(const std::filesystem::path& path);

// What a save of a loaded form in a list's order would do, decided once:
// leave the file as it is (its bytes would not change), write the ranges in
// the list's order, or nothing at all, for the reason refusal gives.
struct SavePlan {
  enum class Kind { unchanged, writes, refused };
  Kind kind = Kind::writes;
  Outcome refusal;
};

// Carries out what a save plan says for one loaded form and the list that
// orders it: the save over a SaveTransaction, the copy into a sink, the
// comparison with the file as it stands. Every call answers an Outcome and
// tells nobody; its links are resolved once per call. It keeps the form
// and the list it is given up to date after a save, so that Save, Save
// again writes the same bytes.
//
// Each call opens the file the load read and checks, before it reads a
// range, that the file is still the one loaded (its identity, its name and
// its fingerprint): a save never cuts a changed file apart.
class FormWriter {
 public:
  FormWriter(FileSystem& fileSystem, LoadedForm& form, FunctionList& list);
  ~FormWriter();
  FormWriter(const FormWriter&) = delete;
  FormWriter& operator=(const FormWriter&) = delete;

  // A form loaded anew: nothing is withdrawn.
  void Reset() { saveWithdrawn_ = false; }

  // The plan of a save now. Where mustKnowUnchanged is false, a plan that
  // writes may stand for bytes that would not change (a copy to a sink
  // needs no more); the file is then compared only where the written file
  // would divide differently, which refuses the save unless it is unchanged.
  SavePlan Plan(bool mustKnowUnchanged);

  // Writes the file in list order beside its backup. Done, and where the
  // list cannot describe the written file, done with Step::withdrawn.
  Outcome Save();
  // The bytes a save would write, into sink (closed after), touching no name.
  Outcome WriteTo(File& sink);
  // The file's bytes as they stand, into sink; failed without a step where
  // sink refused a write (its owner knows why).
  Outcome CopyCurrentTo(File& sink);
  // Whether a save now would write bytes other than the file's own: from
  // the order alone where the parts copy as they stand, else compared as
  // the copy goes, stopping at the first difference.
  OutcomeOr<bool> WouldChange();
  // Whether the file a save writes in list order would divide into other
  // functions on its next load.
  bool WouldDivideDifferently() const;
  // Save is withdrawn until the file is loaded again.
  bool SaveWithdrawn() const { return saveWithdrawn_; }

 private:
  struct Original;
  struct Gathered;
  struct SaveParts;
  // Ends the copy's reading when a save is done, whichever way.
  struct CopyEnds {
    FormWriter& writer;
    ~CopyEnds() { writer.EndCopy(); }
  };

  std::optional<Outcome> Refusal(const std::filesystem::path& target) const;
  OutcomeOr<std::filesystem::path> Target();
  OutcomeOr<Original> OpenChecked(const std::filesystem::path& target, bool saving);
  OutcomeOr<Original> OpenForCopy(const std::filesystem::path& target);
  OutcomeOr<Original> OpenForSave(const std::filesystem::path& target);
  OutcomeOr<std::unique_ptr<File>> OpenThrough(Directory& directory,
                                               const std::filesystem::path& name);
  // The file, read through the open original, must be the file the ranges
  // describe (VerifyContent), and for a save its name must still name that
  // open file (VerifyName).
  std::optional<Outcome> VerifyContent(Original& original, const std::filesystem::path& target);
  std::optional<Outcome> VerifyName(Original& original, const std::filesystem::path& target);
  // Where every part copies as it stands: the parts a copy writes (the
  // header, the ranges in list order, the trailer), where they lie in the
  // file; nullopt where some part is copied line by line.
  std::optional<std::vector<ScatteredCopy::Piece>> CopiedPieces() const;
  // The copy of those parts checks the file as it reads it: before it, only
  // the name, and whether the header's last line ends.
  std::optional<Outcome> ScatterChecked(Original& original, const std::filesystem::path& target,
                                        std::vector<ScatteredCopy::Piece> pieces);
  WrittenLayout GatheredLayout(std::int64_t headerLength, std::int64_t trailerLength) const;
  OutcomeOr<RangeCopy::Result> CopyTo(File& sink, const std::filesystem::path& target);
  RangeCopy::Result Copy(TextWriter& writer, WrittenLayout& layout);
  SaveTransaction::Failure CopyFailure(RangeCopy::Result result, File& original, File& sink) const;
  Outcome Report(const SaveTransaction::Failure& failure, const std::filesystem::path& target);
  Outcome Noted(Outcome outcome, bool withoutLock) const;
  void EndCopy();

  // Comparing (FormCompare.cpp).
  bool SavesTheLoadedBytes() const;
  OutcomeOr<bool> CheckedUnchanged(const std::filesystem::path& target);
  std::optional<bool> ChangeFromOrder(const std::filesystem::path& target);
  std::unique_ptr<File> OpenAsLoaded(const std::filesystem::path& target);
  OutcomeOr<std::unique_ptr<File>> OpenCurrent(const std::filesystem::path& target);

  // After a save: the ranges, their bytes and the fingerprint of the copy.
  void AdoptWrittenLayout(WrittenLayout layout, const std::optional<FileFingerprint>& written);
  void IndexWrittenBytes(const std::vector<RangeBytes>& bytes);

  FileSystem& fileSystem_;
  LoadedForm& form_;
  FunctionList& list_;
  bool saveWithdrawn_ = false;
  // The copy's reader over the open original, and what it is given; for
  // the length of one call.
  std::unique_ptr<SaveParts> saveParts_;
  std::unique_ptr<TextReader> reader_;
  // The parts a copy writes as they stand, and the file it reads them from.
  std::unique_ptr<Gathered> gathered_;
};

}  // namespace dravik
