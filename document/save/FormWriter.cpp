// SPDX-License-Identifier: BSD-2-Clause
// Saving: the refusals, the checks of the opened file, the copy into a new
// file and the save's transaction, whose failures become outcomes here.
#include "save/FormWriter.h"

#include "PathText.h"
#include "load/Grammar.h"

#include <algorithm>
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

}  // namespace

std::filesystem::path BackupPathFor(const std::filesystem::path& path) {
  std::filesystem::path backup = path;
  backup.replace_extension(".bak");
  return backup;
}

// What a save or a copy works on: the original, opened once and kept open
// (the check, the copy and the switch all read this one file, whatever
// comes to stand at its name meanwhile); for a save also the directory all
// its names go through and the state the check found.
struct FormWriter::Original {
  std::unique_ptr<Directory> directory;  // null for a copy
  std::unique_ptr<File> file;
  FileStatus status;
  bool withoutLock = false;  // the file system offers no locks
};

// The parts a copy writes as they stand, in the order it writes them.
struct FormWriter::Gathered {
  std::vector<ScatteredCopy::Piece> pieces;
  File* original = nullptr;
};

// What the copy's reader is given; it lives as long as the reader.
struct FormWriter::SaveParts {
  RunningFingerprint fingerprint;
  LineStartIndex lineStarts;
};

// The outcome, with the note that the file system had no lock to give
// where it had none.
Outcome FormWriter::Noted(Outcome outcome, bool withoutLock) const {
  if (withoutLock) {
    outcome.note = Step::withoutLock;
    outcome.notePath = form_.path;
  }
  return outcome;
}

FormWriter::FormWriter(FileSystem& fileSystem, LoadedForm& form, FunctionList& list)
    : fileSystem_(fileSystem), form_(form), list_(list) {}

FormWriter::~FormWriter() = default;

std::optional<Outcome> FormWriter::Refusal(const std::filesystem::path& target) const {
  if (IsBackupExtension(form_.path) || IsBackupExtension(target))
    return Outcome::Refused(Step::backupFile, form_.path);
  if (saveWithdrawn_)
    return Outcome::Refused(Step::withdrawn, form_.path);
  if (form_.fingerprint && form_.fingerprint->innerEndOfFileMark)
    return Outcome::Refused(Step::endOfFileMark, form_.path);
  return std::nullopt;
}

std::optional<Outcome> FormWriter::VerifyContent(Original& original,
                                                 const std::filesystem::path& target) {
  // The copy's reader: what it reads is fingerprinted, and where lines
  // start remembered for the ranges copied line by line.
  saveParts_ = std::make_unique<SaveParts>();
  reader_ = std::make_unique<TextReader>(
      *original.file, TextFormat::defaultBlockSize,
      TextReader::Parts{&saveParts_->fingerprint, &saveParts_->lineStarts});
  const std::optional<FileFingerprint> current =
      CompleteFingerprint(*reader_, saveParts_->fingerprint);
  if (!current)
    return Outcome::Failed(Step::cannotCheck, form_.path, original.file->Error());
  if (!form_.fingerprint || *current != *form_.fingerprint)
    return Outcome::Failed(Step::changed, form_.path);
  if (std::optional<Outcome> failure = VerifyName(original, target))
    return failure;
  reader_->Seek(0);  // the copy reads from the start
  return std::nullopt;
}

std::optional<Outcome> FormWriter::VerifyName(Original& original,
                                              const std::filesystem::path& target) {
  if (!original.directory)
    return std::nullopt;
  const Result<bool> same =
      fileSystem_.SameFile(*original.file, *original.directory, target.filename());
  if (!same || !*same)
    return Outcome::Failed(Step::changed, form_.path, same.Error());
  return std::nullopt;
}

std::optional<std::vector<ScatteredCopy::Piece>> FormWriter::CopiedPieces() const {
  const auto count = static_cast<std::size_t>(list_.Count());
  const FormLayout& layout = form_.layout;
  if (!layout.headerPlain || !layout.trailerPlain || saveWithdrawn_ || count == 0 ||
      count != layout.rangeBytes.size() || !form_.fingerprint)
    return std::nullopt;
  std::vector<ScatteredCopy::Piece> pieces;
  pieces.reserve(count + 2);
  pieces.emplace_back();  // the header, up to the first range in the file
  std::int64_t headerEnd = form_.fingerprint->size;
  std::int64_t trailerStart = 0;
  for (int index = 0; index < list_.Count(); ++index) {
    const std::int64_t loaded = list_.LoadedIndexOf(list_.RangeAt(index));
    if (loaded < 0 || static_cast<std::size_t>(loaded) >= count)
      return std::nullopt;
    const RangeBytes& bytes = layout.rangeBytes[static_cast<std::size_t>(loaded)];
    if (!bytes.plain)
      return std::nullopt;
    pieces.push_back({bytes.beginOffset, bytes.endOffset - bytes.beginOffset});
    headerEnd = std::min(headerEnd, bytes.beginOffset);
    trailerStart = std::max(trailerStart, bytes.endOffset);
  }
  pieces.front().length = headerEnd;
  pieces.push_back({trailerStart, form_.fingerprint->size - trailerStart});
  return pieces;
}

std::optional<Outcome> FormWriter::ScatterChecked(Original& original,
                                                  const std::filesystem::path& target,
                                                  std::vector<ScatteredCopy::Piece> pieces) {
  // A header whose last line has no line end joins the range after it in
  // the file; any other range there gets a line end of its own, which the
  // line copy writes.
  const std::int64_t headerLength = pieces.front().length;
  if (headerLength > 0 && pieces[1].offset != headerLength) {
    char last = 0;
    const std::span<char> into(&last, 1);
    const std::int64_t count =
        original.file->ReadScatteredAt(headerLength - 1, std::span(&into, 1));
    if (count < 0)
      return Outcome::Failed(Step::cannotCheck, form_.path, original.file->Error());
    if (count == 0)
      return Outcome::Failed(Step::changed, form_.path);
    if (last != '\n')
      return reader_ ? std::nullopt : VerifyContent(original, target);
  }
  if (std::optional<Outcome> failure = VerifyName(original, target))
    return failure;
  gathered_ = std::make_unique<Gathered>(Gathered{std::move(pieces), original.file.get()});
  return std::nullopt;
}

// Where the gathered parts stand in the written file: after the header,
// each function as long as it was loaded (its piece was so), then the
// trailer.
WrittenLayout FormWriter::GatheredLayout(std::int64_t headerLength,
                                         std::int64_t trailerLength) const {
  WrittenLayout layout;
  layout.ranges.reserve(static_cast<std::size_t>(list_.Count()));
  layout.bytes.reserve(static_cast<std::size_t>(list_.Count()));
  std::int64_t offset = headerLength;
  std::int64_t line = form_.layout.firstFunctionLine - 1;  // the header's lines
  for (int index = 0; index < list_.Count(); ++index) {
    FunctionRange placed = list_.RangeAt(index);
    const std::int64_t lines = placed.lastLine - placed.firstLine + 1;
    placed.firstLine = static_cast<std::int32_t>(line + 1);
    line += lines;
    placed.lastLine = static_cast<std::int32_t>(line);
    layout.ranges.push_back(placed);
    const RangeBytes& loaded =
        form_.layout
            .rangeBytes[static_cast<std::size_t>(list_.LoadedIndexOf(list_.RangeAt(index)))];
    const std::int64_t length = loaded.endOffset - loaded.beginOffset;
    layout.bytes.push_back(RangeBytes{offset, offset + length, true});
    offset += length;
  }
  layout.firstFunctionLine = layout.ranges.front().firstLine;
  layout.lastFunctionLine = layout.ranges.back().lastLine;
  if (trailerLength > 0)
    layout.trailerStart = LineOffset{layout.lastFunctionLine + 1, offset};
  return layout;
}

// Through a symbolic link the save works on the file it points to, so the
// link keeps pointing at the reordered file.
OutcomeOr<std::filesystem::path> FormWriter::Target() {
  Result<std::filesystem::path> resolved = fileSystem_.ResolveLinks(form_.path);
  if (!resolved)
    return Outcome::Failed(Step::followLink, form_.path, resolved.Error());
  return std::move(*resolved);
}

OutcomeOr<FormWriter::Original> FormWriter::OpenChecked(const std::filesystem::path& target,
                                                        bool saving) {
  if (std::optional<Outcome> refusal = Refusal(target))
    return *refusal;
  OutcomeOr<Original> original = saving ? OpenForSave(target) : OpenForCopy(target);
  if (!original)
    return original;
  std::optional<std::vector<ScatteredCopy::Piece>> pieces = CopiedPieces();
  // A save's new file is thrown away where the copy finds the file
  // changed; a sink's bytes cannot be taken back, so it is checked first.
  std::optional<Outcome> failure =
      saving && pieces ? std::nullopt : VerifyContent(*original, target);
  if (!failure && pieces)
    failure = ScatterChecked(*original, target, std::move(*pieces));
  if (failure) {
    EndCopy();
    return Noted(*failure, original->withoutLock);
  }
  return original;
}

// A copy touches no name: the file by its path is enough.
OutcomeOr<FormWriter::Original> FormWriter::OpenForCopy(const std::filesystem::path& target) {
  Result<std::unique_ptr<File>> file = fileSystem_.OpenForReading(target);
  if (!file) {
    // A file that is gone has changed; one that is there but unreadable may not have.
    return Outcome::Failed(NamesNothing(file.Error()) ? Step::changed : Step::cannotCheck,
                           form_.path, file.Error());
  }
  return Original{nullptr, std::move(*file), {}};
}

// The file at name, never through a link. Gone, or a link now, it has
// changed; there but unreadable, it may not have.
OutcomeOr<std::unique_ptr<File>> FormWriter::OpenThrough(Directory& directory,
                                                         const std::filesystem::path& name) {
  Result<std::unique_ptr<File>> file = fileSystem_.OpenForSaving(directory, name);
  if (file)
    return std::move(*file);
  const Result<bool> exists = fileSystem_.Exists(directory, name);
  const bool gone =
      (exists && !*exists) || file.Error() == std::errc::too_many_symbolic_link_levels;
  return Outcome::Failed(gone ? Step::changed : Step::cannotCheck, form_.path, file.Error());
}

// The directory first, then the file through it, locked; it must be the
// very file the load read, at the path the load resolved.
OutcomeOr<FormWriter::Original> FormWriter::OpenForSave(const std::filesystem::path& target) {
  if (form_.target && *form_.target != target)
    return Outcome::Failed(Step::changed, form_.path);
  Result<std::unique_ptr<Directory>> directory = fileSystem_.OpenDirectory(target.parent_path());
  if (!directory)
    return Outcome::Failed(Step::cannotCheck, form_.path, directory.Error());
  OutcomeOr<std::unique_ptr<File>> file = OpenThrough(**directory, target.filename());
  if (!file)
    return file.Failure();
  // Locked against other saves; a file system without locks (NFS without
  // its lock manager) is no other save: the save goes ahead, every other
  // check standing, and says so.
  const std::error_code locked = fileSystem_.Lock(**file);
  if (locked && locked != std::errc::no_lock_available)
    return Outcome::Failed(Step::lock, form_.path, locked);
  const Result<FileStatus> status = fileSystem_.Status(**file);
  if (!status || (form_.identity && !status->SameFileAs(*form_.identity)))
    return Noted(
        Outcome::Failed(status ? Step::changed : Step::cannotCheck, form_.path, status.Error()),
        static_cast<bool>(locked));
  return Original{std::move(*directory), std::move(*file), *status, static_cast<bool>(locked)};
}

void FormWriter::EndCopy() {
  reader_.reset();
  saveParts_.reset();
  gathered_.reset();
}

OutcomeOr<RangeCopy::Result> FormWriter::CopyTo(File& sink, const std::filesystem::path& target) {
  OutcomeOr<Original> original = OpenChecked(target, false);
  if (!original)
    return original.Failure();
  TextWriter writer(sink);
  WrittenLayout layout;
  RangeCopy::Result result = Copy(writer, layout);
  if (!writer.Close() && result == RangeCopy::Result::copied)
    result = RangeCopy::Result::writeFailed;
  EndCopy();
  return result;
}

Outcome FormWriter::WriteTo(File& sink) {
  OutcomeOr<std::filesystem::path> target = Target();
  if (!target)
    return target.Failure();
  const OutcomeOr<RangeCopy::Result> result = CopyTo(sink, *target);
  if (!result)
    return result.Failure();
  switch (*result) {
    case RangeCopy::Result::copied:
      break;
    case RangeCopy::Result::readFailed:
      return Outcome::Failed(Step::read, *target);
    case RangeCopy::Result::writeFailed:
      return Outcome::Failed(Step::write, *target);
    case RangeCopy::Result::changed:
      return Outcome::Failed(Step::changed, form_.path);
  }
  return Outcome::Success();
}

RangeCopy::Result FormWriter::Copy(TextWriter& writer, WrittenLayout& layout) {
  if (gathered_) {
    const RangeCopy::Result result =
        ScatteredCopy::Run(*gathered_->original, gathered_->pieces, *form_.fingerprint, writer);
    // The pieces go before the written layout comes: at a million
    // functions each is 16 MB.
    const std::int64_t header = gathered_->pieces.front().length;
    const std::int64_t trailer = gathered_->pieces.back().length;
    std::vector<ScatteredCopy::Piece>().swap(gathered_->pieces);
    if (result == RangeCopy::Result::copied)
      layout = GatheredLayout(header, trailer);
    return result;
  }
  const FormLayout& loaded = form_.layout;
  const CopySource source{*reader_,
                          list_,
                          loaded.firstFunctionLine,
                          loaded.lastFunctionLine,
                          loaded.rangeBytes,
                          loaded.trailerStart};
  RangeCopy copy(source, writer);
  const RangeCopy::Result result = copy.Run();
  layout = copy.TakeLayout();
  return result;
}

// What a failed copy into the save's new file was. Where the parts were
// copied as they stand, the copy's reads were the check of the file too.
SaveTransaction::Failure FormWriter::CopyFailure(RangeCopy::Result result, File& original,
                                                 File& sink) const {
  switch (result) {
    case RangeCopy::Result::changed:
      return {Step::changed, {}, Left::untouched};
    case RangeCopy::Result::readFailed:
      if (gathered_)
        return {Step::cannotCheck, original.Error(), Left::untouched};
      return {Step::read, original.Error(), Left::restored};
    case RangeCopy::Result::copied:
    case RangeCopy::Result::writeFailed:
      break;
  }
  return {Step::write, sink.Error(), Left::restored};
}

// The new content into the save's new file beside the file its links lead
// to, then its switch.
Outcome FormWriter::Save() {
  OutcomeOr<std::filesystem::path> target = Target();
  if (!target)
    return target.Failure();
  OutcomeOr<Original> original = OpenChecked(*target, true);
  if (!original)
    return original.Failure();
  const bool withoutLock = original->withoutLock;
  const CopyEnds ends{*this};
  const WriteSignalsHeldOff heldOff;
  const std::filesystem::path name = target->filename();
  SaveTransaction save(fileSystem_, *original->directory, *original->file, name,
                       BackupPathFor(name), original->status);
  if (form_.fingerprint)
    save.CompareContentWith(*form_.fingerprint);
  // Whatever failed, the new files are gone and the older backup is back
  // before the caller tells it: a signal its message meets ends nothing
  // half done.
  const auto failed = [&](const SaveTransaction::Failure& failure) {
    save.Abandon();
    return Noted(Report(failure, *target), withoutLock);
  };
  if (std::optional<SaveTransaction::Failure> failure = save.Begin())
    return failed(*failure);
  TextWriter writer(save.Sink());
  WrittenLayout layout;
  const RangeCopy::Result result = Copy(writer, layout);
  if (result != RangeCopy::Result::copied) {
    writer.Close();
    return failed(CopyFailure(result, *original->file, save.Sink()));
  }
  std::optional<FileFingerprint> written;
  if (std::optional<SaveTransaction::Failure> failure = save.Finish(writer, written))
    return failed(*failure);
  if (std::optional<SaveTransaction::Failure> failure = save.Commit())
    return failed(*failure);
  form_.identity = save.Written();
  if (!written || WouldDivideDifferently()) {
    saveWithdrawn_ = true;
    return Noted(Outcome::Of(Outcome::Kind::done, Step::withdrawn, *target), withoutLock);
  }
  AdoptWrittenLayout(std::move(layout), written);
  return Noted(Outcome::Success(), withoutLock);
}

// A failed step of a save: what failed, the system's reason, and what
// became of the file. Where its content lies under the backup name alone,
// no further save may touch that backup.
Outcome FormWriter::Report(const SaveTransaction::Failure& failure,
                           const std::filesystem::path& target) {
  Outcome outcome = Outcome::Failed(failure.step, target, failure.reason);
  outcome.left = failure.left;
  // A read-only file is refused as such; nothing of it was touched.
  if (failure.step == Step::attributes && failure.reason == FileError::readOnly) {
    outcome.step = Step::readOnly;
    outcome.left = Left::untouched;
  }
  if (failure.step == Step::removeBackup)
    outcome.path = BackupPathFor(target);
  if (failure.step == Step::changed || failure.step == Step::cannotCheck)
    outcome.path = form_.path;
  if (outcome.left == Left::onlyInBackup) {
    outcome.backup = BackupPathFor(target);
    saveWithdrawn_ = true;
  }
  return outcome;
}

// A load of the file written in list order finds other entries where a
// range no longer holds what it held. Each range still holds its own end
// line and prototype block; what can change is what follows a range: a
// function without a prototype block that is now followed by a prototype
// block would take it, and a range that ran to the end of the file for want
// of an end line would swallow what follows.
bool FormWriter::WouldDivideDifferently() const {
  const std::int32_t unterminated = form_.layout.unterminatedRangeLine;
  for (int index = 0; index + 1 < list_.Count(); ++index) {
    const FunctionRange& range = list_.RangeAt(index);
    if (unterminated != 0 && range.firstLine == unterminated)
      return true;
    if (range.noPrototype && IsPrototypeName(list_.NameAt(index + 1)))
      return true;
  }
  return false;
}

void FormWriter::AdoptWrittenLayout(WrittenLayout layout,
                                    const std::optional<FileFingerprint>& written) {
  for (int index = 0; index < list_.Count(); ++index)
    list_.RangeAt(index) = layout.ranges[static_cast<std::size_t>(index)];
  FormLayout& adopted = form_.layout;
  adopted.firstFunctionLine = layout.firstFunctionLine;
  adopted.lastFunctionLine = layout.lastFunctionLine;
  IndexWrittenBytes(layout.bytes);
  adopted.trailerStart = layout.trailerStart;
  // Whatever range lacked an end line is last now, and stays the one.
  if (adopted.unterminatedRangeLine != 0 && list_.Count() > 0)
    adopted.unterminatedRangeLine = list_.RangeAt(list_.Count() - 1).firstLine;
  form_.fingerprint = written;
}

// The written ranges' bytes, each at its record's place.
void FormWriter::IndexWrittenBytes(const std::vector<RangeBytes>& bytes) {
  FormLayout& adopted = form_.layout;
  adopted.copiesAsItStands = false;  // not known of the written file
  for (int index = 0; index < list_.Count(); ++index) {
    const std::int64_t loaded = list_.LoadedIndexOf(list_.RangeAt(index));
    if (loaded >= 0 && static_cast<std::size_t>(loaded) < adopted.rangeBytes.size())
      adopted.rangeBytes[static_cast<std::size_t>(loaded)] = bytes[static_cast<std::size_t>(index)];
  }
}

}  // namespace dravik
