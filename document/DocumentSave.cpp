// Saving: the backup, the copy by ranges, and putting the file back when
// anything fails on the way.
#include "Document.h"

#include "ByteScan.h"
#include "Grammar.h"
#include "Messages.h"
#include "PathText.h"
#include "RangeWindow.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace dravik {
namespace {

bool IsBackupExtension(const std::filesystem::path& path) {
  const std::string extension = ExtensionPart(path);
  return extension.size() == 4 && extension[0] == '.' &&
         std::tolower(static_cast<unsigned char>(extension[1])) == 'b' &&
         std::tolower(static_cast<unsigned char>(extension[2])) == 'a' &&
         std::tolower(static_cast<unsigned char>(extension[3])) == 'k';
}

// A sink the caller owns, lent to a TextStream for the length of one copy.
class BorrowedFile final : public File {
 public:
  explicit BorrowedFile(File& file) : file_(file) {}
  std::int64_t Read(std::span<char> buffer) override { return file_.Read(buffer); }
  bool Write(std::span<const char> data) override { return file_.Write(data); }
  bool SeekTo(std::int64_t offset) override { return file_.SeekTo(offset); }
  bool Sync() override { return file_.Sync(); }
  bool Close() override { return file_.Close(); }

 private:
  File& file_;
};

// Writes a line as read, so that it reads back the same: a CR the read
// delivered is written CR CR, except directly before the line's LF, where
// the write translation already puts the CR back.
bool PutLine(TextStream& writer, std::string_view line) {
  const bool endsWithLineFeed = !line.empty() && line.back() == '\n';
  std::size_t start = 0;
  for (std::size_t cr = line.find('\r'); cr != line.npos; cr = line.find('\r', cr + 1)) {
    if (endsWithLineFeed && cr + 2 == line.size())
      break;
    if (writer.PutText(line.substr(start, cr + 1 - start)) < 0)
      return false;
    start = cr;  // the CR starts the next piece too, so it is written twice
  }
  return writer.PutText(line.substr(start)) >= 0;
}

// Bytes that a copy line by line writes back exactly as they are: every CR
// directly before an LF and every LF directly after a CR (each CR LF reads
// as LF and is written CR LF again), no end-of-file mark, the last line
// ended.
bool CopiesAsTheyAre(std::string_view bytes) {
  return bytes.ends_with("\r\n") && IsCrLfText(bytes);
}

}  // namespace

std::optional<std::string> Document::RefusalToCopy(const std::filesystem::path& target) {
  const std::string shown = NamePart(filePath);
  const std::string extension = ExtensionPart(filePath);
  if (IsBackupExtension(filePath) || IsBackupExtension(target)) {
    return messages::Format(messages::backupFileRefused, {shown, extension});
  }
  if (saveWithdrawn_)
    return messages::Format(messages::saveWithdrawn, {shown, extension});
  if (loadedFingerprint_ && loadedFingerprint_->innerEndOfFileMark) {
    return messages::Format(messages::endOfFileMarkRefused, {shown, extension});
  }
  std::optional<FileFingerprint> current;
  if (std::unique_ptr<TextStream> stream = TextStream::OpenForReading(fileSystem_, target)) {
    current = stream->FinishFingerprint();
  }
  // A file that is gone has changed; one that is there but unreadable may not have.
  if (!current && fileSystem_.Exists(target)) {
    return messages::Format(messages::cannotCheck, {shown, extension});
  }
  if (!loadedFingerprint_ || !current || *current != *loadedFingerprint_) {
    return messages::Format(messages::changedOnDisk, {shown, extension});
  }
  return std::nullopt;
}

Document::CopyResult Document::CopyByRanges(TextStream& writer, WrittenLayout& layout) {
  std::string line;  // the one line buffer of the copy
  std::int32_t lastCopied = 0;
  std::size_t lastLength = 0;
  bool lastEndedLine = true;
  std::int32_t written = 0;  // lines of the written file, counted as a read counts them
  // A CR ending a short line without LF waits for what follows: before an
  // added line end it reads back as a CR before LF and is written once, as
  // the next save will write it; anywhere else it is doubled.
  bool heldCarriageReturn = false;
  bool addedLineOfItsOwn = false;    // the last seam's line end read back as a line
  std::int64_t lineStartOffset = 0;  // in the written bytes, of the line copied last
  // The range whose last line is not finished yet: its held CR, and an added
  // line end that reads back as part of it, are written with what follows.
  std::optional<std::size_t> unfinishedRange;
  const auto finishRange = [&](std::int64_t endOffset) {
    if (unfinishedRange)
      layout.bytes[*unfinishedRange].endOffset = endOffset;
    unfinishedRange.reset();
  };
  // What the line written last still needs before line number follows it.
  const auto prepare = [&](std::int32_t number) {
    // Lines never merge at a seam: a line without LF followed by one that
    // was not its successor gets a line end of its own. After a full
    // 255-character piece that line end reads back as a line of its own.
    const bool seam = lastCopied != 0 && number != lastCopied + 1 && !lastEndedLine;
    if (heldCarriageReturn && writer.PutText(seam ? "\r" : "\r\r") < 0)
      return false;
    heldCarriageReturn = false;
    addedLineOfItsOwn = seam && lastLength == TextStream::maximumLineLength;
    const std::int64_t lineEnd = writer.BytesWritten();
    if (seam) {
      if (writer.PutText("\n") < 0)
        return false;
      if (addedLineOfItsOwn)
        ++written;
    }
    finishRange(addedLineOfItsOwn ? lineEnd : writer.BytesWritten());
    lineStartOffset = writer.BytesWritten();
    return true;
  };
  const auto copy = [&](std::int32_t number) {
    if (!prepare(number))
      return false;
    lastCopied = number;
    lastLength = line.size();
    lastEndedLine = !line.empty() && line.back() == '\n';
    heldCarriageReturn = !lastEndedLine && !line.empty() && line.back() == '\r' &&
                         line.size() < TextStream::maximumLineLength;
    ++written;
    return PutLine(writer,
                   std::string_view(line).substr(0, line.size() - (heldCarriageReturn ? 1 : 0)));
  };

  layout.ranges.clear();
  layout.ranges.reserve(static_cast<std::size_t>(list_.Count()));
  layout.bytes.clear();
  layout.bytes.reserve(static_cast<std::size_t>(list_.Count()));
  for (std::int32_t number = 1; number < firstFunctionLine; ++number) {
    if (!inputFile->GetLine(line))
      return CopyResult::readFailed;
    if (!copy(number))
      return CopyResult::writeFailed;
  }
  // Every range whose bytes are known is read ahead in file order.
  std::vector<RangeWindow::Extent> extents;
  extents.reserve(static_cast<std::size_t>(list_.Count()));
  for (int index = 0; index < list_.Count(); ++index) {
    const RangeBytes* known = KnownBytes(list_.RangeAt(index).firstLine);
    extents.push_back(
        known ? RangeWindow::Extent{known->beginOffset,
                                    static_cast<std::size_t>(known->endOffset - known->beginOffset)}
              : RangeWindow::Extent{});
  }
  RangeWindow window(*inputFile, std::move(extents), readAhead);

  for (int index = 0; index < list_.Count(); ++index) {
    const FunctionRange& range = list_.RangeAt(index);
    FunctionRange& placed = layout.ranges.emplace_back(range);
    RangeBytes& placedBytes = layout.bytes.emplace_back();
    // Bytes that the line copy would write back unchanged go as they are.
    if (const std::optional<std::string_view> bytes =
            window.BytesOf(static_cast<std::size_t>(index));
        bytes && CopiesAsTheyAre(*bytes)) {
      if (!prepare(range.firstLine) || writer.PutRaw(*bytes) < 0)
        return CopyResult::writeFailed;
      lastCopied = range.lastLine;
      lastEndedLine = true;
      placed.firstLine = written + 1;
      written += range.lastLine - range.firstLine + 1;
      placed.lastLine = written;
      placedBytes = RangeBytes{placed.firstLine, lineStartOffset, writer.BytesWritten()};
      continue;
    }
    PositionAtRange(range.firstLine);
    for (std::int32_t number = range.firstLine; number <= range.lastLine; ++number) {
      if (!inputFile->GetLine(line))
        return CopyResult::readFailed;
      if (!copy(number))
        return CopyResult::writeFailed;
      if (number == range.firstLine) {
        placed.firstLine = written;
        placedBytes = RangeBytes{written, lineStartOffset, 0};
      }
    }
    placed.lastLine = written;
    placedBytes.endOffset = writer.BytesWritten();
    if (!lastEndedLine)
      unfinishedRange = layout.bytes.size() - 1;
  }
  if (!layout.ranges.empty()) {
    layout.firstFunctionLine = layout.ranges.front().firstLine;
    layout.lastFunctionLine = layout.ranges.back().lastLine;
  }
  PositionAtTrailer();
  for (std::int32_t number = lastFunctionLine + 1; inputFile->GetLine(line); ++number) {
    if (!copy(number))
      return CopyResult::writeFailed;
    // Where a seam's line end became a line of its own, that line, not
    // this one, follows the last range.
    if (number == lastFunctionLine + 1 && !addedLineOfItsOwn)
      layout.trailerStart = LineOffset{layout.lastFunctionLine + 1, lineStartOffset};
  }
  if (heldCarriageReturn && writer.PutText("\r\r") < 0)
    return CopyResult::writeFailed;
  finishRange(writer.BytesWritten());
  return CopyResult::copied;
}

// Where a range's bytes lie, when the load or the last save saw them.
const Document::RangeBytes* Document::KnownBytes(std::int32_t firstLine) const {
  const auto known = std::lower_bound(
      rangeBytes_.begin(), rangeBytes_.end(), firstLine,
      [](const RangeBytes& bytes, std::int32_t line) { return bytes.firstLine < line; });
  return known != rangeBytes_.end() && known->firstLine == firstLine ? &*known : nullptr;
}

// Positions the reader at a range's first line straight at its bytes where
// they were seen (the bytes are the same: the fingerprint was checked), or
// else by counting lines.
void Document::PositionAtRange(std::int32_t firstLine) {
  const RangeBytes* known = KnownBytes(firstLine);
  if (known == nullptr) {
    SeekToLine(firstLine);
    return;
  }
  inputFile->JumpToLine(firstLine, known->beginOffset, known->endOffset - known->beginOffset);
}

// The same for the trailer, the lines after lastFunctionLine.
void Document::PositionAtTrailer() {
  const std::int32_t firstLine = lastFunctionLine + 1;
  if (!trailerStart_ || trailerStart_->line != firstLine) {
    SeekToLine(firstLine);
    return;
  }
  inputFile->JumpToLine(firstLine, trailerStart_->offset, TextStream::defaultBlockSize);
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

bool Document::SaveFile() {
  if (!fileLoaded)
    return false;
  const std::string shown = NamePart(filePath);
  const std::string extension = ExtensionPart(filePath);

  // Through a symbolic link the save works on the file it points to, so the
  // link keeps pointing at the reordered file.
  const std::optional<std::filesystem::path> resolved = fileSystem_.ResolveLinks(filePath);
  if (!resolved) {
    host_.ShowError(messages::Format(messages::linkNotFollowed, {shown, extension}));
    return false;
  }
  const std::filesystem::path target = *resolved;
  const std::filesystem::path backup = BackupPathFor(target);
  const std::string backupName = NamePart(backup);

  if (std::optional<std::string> refusal = RefusalToCopy(target)) {
    host_.ShowError(*refusal);
    return false;
  }
  if (fileSystem_.Exists(backup) && !fileSystem_.Remove(backup)) {
    host_.ShowError(messages::Format(messages::deleteBackupFailed, {backupName, ".bak"}));
    return false;
  }
  if (!fileSystem_.RenameNoReplace(target, backup)) {
    host_.ShowError(messages::Format(messages::renameToBackupFailed, {shown, extension}));
    return false;
  }

  inputFile = TextStream::OpenForReading(fileSystem_, backup);
  if (!inputFile) {
    return Restore(target, backup,
                   messages::Format(messages::openFailedOnSave, {backupName, ".bak"}), false);
  }
  std::unique_ptr<TextStream> writer = TextStream::OpenForWriting(fileSystem_, target);
  if (!writer) {
    inputFile.reset();
    // Whatever stands at target now is not ours to remove.
    return Restore(
        target, backup,
        messages::Format(messages::openFailedOnSave, {NamePart(target), ExtensionPart(target)}),
        false);
  }

  WrittenLayout layout;
  CopyResult result = CopyByRanges(*writer, layout);
  // A buffered write that fails only at the flush or the close is the
  // classic truncated file on a full disk: both count.
  if (result == CopyResult::copied && !writer->Sync())
    result = CopyResult::writeFailed;
  const std::optional<FileFingerprint> written = writer->WrittenFingerprint();
  const bool closed = writer->Close();
  writer.reset();
  if (result == CopyResult::copied && !closed)
    result = CopyResult::writeFailed;
  inputFile.reset();

  if (result == CopyResult::readFailed) {
    return Restore(target, backup, messages::Format(messages::readFailed, {backupName, ".bak"}),
                   true);
  }
  if (result == CopyResult::writeFailed) {
    return Restore(
        target, backup,
        messages::Format(messages::writeFailed, {NamePart(target), ExtensionPart(target)}), true);
  }
  AdoptWrittenLayout(target, std::move(layout), written);
  return true;
}

bool Document::Restore(const std::filesystem::path& target, const std::filesystem::path& backup,
                       const std::string& failure, bool removeOutput) {
  if (removeOutput && fileSystem_.Exists(target))
    fileSystem_.Remove(target);
  if (fileSystem_.RenameNoReplace(backup, target)) {
    host_.ShowError(failure + std::string(messages::fileRestored));
    return false;
  }
  host_.ShowError(failure +
                  messages::Format(messages::fileNotRestored, {NamePart(backup), ".bak"}));
  // The only whole copy is the backup now: no further save may touch it.
  saveWithdrawn_ = true;
  host_.UpdateCommands();
  return false;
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
  rangeBytes_ = std::move(layout.bytes);
  trailerStart_ = layout.trailerStart;
  // Whatever range lacked an end line is last now, and stays the one.
  if (unterminatedRangeLine_ != 0 && list_.Count() > 0)
    unterminatedRangeLine_ = list_.RangeAt(list_.Count() - 1).firstLine;
  loadedFingerprint_ = written;
}

void Document::WithdrawSave(std::string_view reason, const std::filesystem::path& target) {
  saveWithdrawn_ = true;
  host_.ShowError(messages::Format(reason, {NamePart(target), ExtensionPart(target)}));
  host_.UpdateCommands();
}

bool Document::WriteTo(File& sink) {
  if (!fileLoaded)
    return false;
  const std::string shown = NamePart(filePath);
  const std::string extension = ExtensionPart(filePath);
  const std::filesystem::path target = fileSystem_.ResolveLinks(filePath).value_or(filePath);
  if (std::optional<std::string> refusal = RefusalToCopy(target)) {
    host_.ShowError(*refusal);
    return false;
  }
  inputFile = TextStream::OpenForReading(fileSystem_, target);
  if (!inputFile) {
    host_.ShowError(messages::Format(messages::openFailedOnSave, {shown, extension}));
    return false;
  }
  TextStream writer(std::make_unique<BorrowedFile>(sink), TextStream::Direction::writing);
  WrittenLayout layout;
  CopyResult result = CopyByRanges(writer, layout);
  if (!writer.Close() && result == CopyResult::copied)
    result = CopyResult::writeFailed;
  inputFile.reset();
  if (result == CopyResult::readFailed) {
    host_.ShowError(messages::Format(messages::readFailed, {shown, extension}));
  } else if (result == CopyResult::writeFailed) {
    host_.ShowError(messages::Format(messages::writeFailed, {shown, extension}));
  }
  return result == CopyResult::copied;
}

}  // namespace dravik
