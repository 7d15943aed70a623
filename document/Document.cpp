// SPDX-License-Identifier: BSD-2-Clause
#include "Document.h"

#include "Messages.h"
#include "PathText.h"
#include "load/Grammar.h"

#include <algorithm>
#include <string>

namespace dravik {

Document::Document(DocumentHost& host, FileSystem& fileSystem)
    : host_(host), fileSystem_(fileSystem) {}

Document::~Document() = default;

std::filesystem::path Document::BackupPathFor(const std::filesystem::path& path) {
  std::filesystem::path backup = path;
  backup.replace_extension(".bak");
  return backup;
}

// --- Line cursor ---------------------------------------------------------------

bool Document::ReadLineText(std::string_view& text) {
  if (!inputFile)
    return false;
  if (lineNumber >= maximumLines) {
    tooManyLines_ = true;
    return false;
  }
  const std::int64_t offset = inputFile->Tell();
  if (!inputFile->GetLineText(text)) {
    markSeen_ = markSeen_ || inputFile->Tell() != offset;
    return false;
  }
  lineOffset_ = offset;
  ++lineNumber;
  return true;
}

bool Document::ReadLine(std::string& line) {
  std::string_view text;
  if (!ReadLineText(text))
    return false;
  line.assign(text);
  return true;
}

bool Document::SeekToLine(std::int32_t n) {
  if (inputFile)
    inputFile->SeekToLine(n);
  return true;
}

// --- Readers -------------------------------------------------------------------

bool Document::NextBeginLine(std::string& line) {
  std::string_view text;
  do {
    if (!ReadLineText(text))
      return false;
  } while (text.empty());
  if (BeginLineName(text, line))
    return true;
  line.assign(text);
  return false;
}

bool Document::PrototypeFollows() {
  const std::int64_t position = inputFile ? inputFile->Tell() : -1;
  const std::int32_t savedLineNumber = lineNumber;
  const bool follows = NextBeginLine(lookAheadLine_) && IsPrototypeName(lookAheadLine_);
  if (inputFile)
    inputFile->Seek(position);
  lineNumber = savedLineNumber;
  return follows;
}

bool Document::FindFirstFunction() {
  std::string_view text;
  std::string name;
  for (;;) {
    const std::int64_t position = inputFile ? inputFile->Tell() : -1;
    if (position < 0)
      return false;
    if (!ReadLineText(text))
      return false;
    if (BeginLineName(text, name)) {
      inputFile->Seek(position);
      --lineNumber;
      return true;
    }
  }
}

bool Document::SkipToEnd() {
  std::string_view text;
  do {
    if (!ReadLineText(text))
      return false;
  } while (!IsEndLine(text));
  return true;
}

// --- Loading -------------------------------------------------------------------
//
// The load reads every line once, in order: where the cursor operations
// above would look ahead and put lines back, the scan keeps the one line
// it looked at and goes on from it. The result is the same line for line.

namespace {

// A load reads in large blocks: it goes through the whole file once.
constexpr std::size_t loadBlockSize = 1024 * 1024;

}  // namespace

bool Document::FindFirstFunctionName(std::string& name) {
  std::string_view text;
  headerPlain_ = true;
  for (;;) {
    if (!ReadLineText(text))
      return false;
    if (inputFile->LastLineMayHoldWatched() && BeginLineName(text, name))
      return true;
    headerPlain_ = headerPlain_ && inputFile->LastLineBytes() != TextReader::LineBytes::other;
  }
}

bool Document::ScanTrailer() {
  bool plain = !markSeen_;
  std::string_view text;
  for (;;) {
    const std::int64_t offset = inputFile->Tell();
    if (!inputFile->GetLineText(text))
      return plain && inputFile->Tell() == offset;
    plain = plain && inputFile->LastLineBytes() != TextReader::LineBytes::other;
  }
}

bool Document::SavesTheLoadedBytes() const {
  if (!copiesAsItStands_ || saveWithdrawn_ ||
      static_cast<std::size_t>(list_.Count()) != rangeBytes_.size())
    return false;
  for (int index = 0; index < list_.Count(); ++index) {
    if (list_.LoadedIndexOf(list_.RangeAt(index)) != index)
      return false;
  }
  return true;
}

bool Document::ScanToEnd(RangeScan& scan) {
  std::string_view text;
  do {
    SkipBodyLines(scan);
    if (!ReadLineText(text))
      return false;
    scan.Add(inputFile->LastLineBytes());
  } while (!(inputFile->LastLineMayHoldWatched() && IsEndLine(text)));
  return true;
}

// The lines of a body that hold no keyword mark are neither begin nor end
// lines: where the reader sees a run of them that copies as it stands, it
// counts them without handing each over.
void Document::SkipBodyLines(RangeScan& scan) {
  std::int64_t lastStart = 0;
  const std::int64_t skipped =
      inputFile->SkipPlainUnwatchedLines(std::int64_t{maximumLines} - lineNumber, lastStart);
  if (skipped == 0)
    return;
  lineNumber += static_cast<std::int32_t>(skipped);
  lineOffset_ = lastStart;
  scan.Add(TextReader::LineBytes::plainWithLineEnd);
}

bool Document::NextNonEmptyLine(std::string_view& text, RangeScan& skipped) {
  do {
    if (!ReadLineText(text))
      return false;
    if (!text.empty())
      return true;
    skipped.Add(inputFile->LastLineBytes());
  } while (true);
}

// After a range: whether the first line that is not empty is a begin line
// (its name into lookAheadLine_). What was read on the way is, so far, the
// trailer.
bool Document::BeginLineFollows(RangeScan& between) {
  std::string_view text;
  const bool follows = NextNonEmptyLine(text, between) && inputFile->LastLineMayHoldWatched() &&
                       BeginLineName(text, lookAheadLine_);
  trailerLookPlain_ = between.plain && inputFile->LastLineBytes() != TextReader::LineBytes::other;
  return follows;
}

void Document::AddScanned(std::string_view name, const FunctionRange& range,
                          const RangeBytes& bytes, LoadedFunctions& loaded) {
  loaded.nameOf.PushBack(loaded.names.Append(name));
  loaded.ranges.PushBack(range);
  rangeBytes_.PushBack(bytes);
}

// From the begin line whose name is name on: each function, and where a
// prototype block follows it, that block; up to the first line that is
// neither empty nor a begin line, or the end of the file.
void Document::ScanFunctionSection(std::string& name, LoadedFunctions& loaded) {
  bool another = true;
  while (another) {
    FunctionRange range{lineNumber, lineNumber, true};
    const std::int64_t beginOffset = lineOffset_;
    RangeScan scan;
    scan.Add(inputFile->LastLineBytes());
    bool terminated = ScanToEnd(scan);
    range.lastLine = lastFunctionLine = lineNumber;
    std::int64_t endOffset = inputFile->Tell();
    RangeScan between;
    another = BeginLineFollows(between);
    if (another && IsPrototypeName(lookAheadLine_)) {
      // The prototype block and the empty lines before it are the function's.
      scan.plain = scan.plain && between.plain;
      scan.Add(inputFile->LastLineBytes());
      terminated = ScanToEnd(scan);
      range.lastLine = lastFunctionLine = lineNumber;
      range.noPrototype = false;
      endOffset = inputFile->Tell();
      between = RangeScan();
      another = BeginLineFollows(between);
    }
    // The read that found no end line may have taken bytes no line holds
    // (a 0x1A): such a range is copied line by line.
    if (!terminated) {
      unterminatedRangeLine_ = range.firstLine;
      scan.plain = false;
    }
    AddScanned(name, range, RangeBytes{beginOffset, endOffset, scan.plain && scan.ended}, loaded);
    if (another) {
      // The begin line looked at is the next function's.
      name.swap(lookAheadLine_);
    }
  }
}

// The list's order: file order, or in sort mode the first two functions
// without a prototype block held back (the constructor and the destructor)
// and the others sorted by name.
void Document::Arrange(LoadedFunctions& loaded) {
  const auto count = static_cast<std::uint32_t>(loaded.ranges.size());
  std::vector<std::uint32_t>& order = loaded.order;
  order.reserve(count);
  if (!sortMode) {
    for (std::uint32_t index = 0; index < count; ++index)
      order.push_back(index);
    return;
  }
  std::uint32_t heldBack[2] = {0, 0};
  std::vector<std::uint32_t> others;
  others.reserve(count);
  for (std::uint32_t index = 0; index < count; ++index) {
    if (loaded.ranges[index].noPrototype && constructorCount < 2) {
      heldBack[constructorCount++] = index;
      continue;
    }
    others.push_back(index);
  }
  const std::vector<std::uint32_t> sorted =
      DisplayNameOrder(static_cast<std::uint32_t>(others.size()),
                       [&](std::uint32_t position) { return loaded.NameOf(others[position]); });
  // The one whose name begins with "~" goes second; otherwise file order.
  const auto beginsWithTilde = [&](std::uint32_t index) {
    return loaded.NameOf(index).starts_with('~');
  };
  if (constructorCount == 2 && !beginsWithTilde(heldBack[1]) && beginsWithTilde(heldBack[0]))
    std::swap(heldBack[0], heldBack[1]);
  for (std::int32_t slot = 0; slot < constructorCount; ++slot)
    order.push_back(heldBack[slot]);
  for (const std::uint32_t position : sorted)
    order.push_back(others[position]);
}

// A save must find the file the load read at the path its links led to;
// where the system cannot tell, the fingerprint alone is compared.
void Document::RememberWhichFile(File& file) {
  Result<FileStatus> status = fileSystem_.Status(file);
  if (status)
    loadedStatus_ = *status;
  Result<std::filesystem::path> target = fileSystem_.ResolveLinks(filePath);
  if (target)
    loadedTarget_ = std::move(*target);
}

// What a load starts from: no file, no list, nothing known of the bytes.
void Document::ForgetTheFile() {
  ClearList();
  lastFunctionLine = 0;
  constructorCount = 0;
  firstFunctionLine = 0;
  lineNumber = 0;
  fileLoaded = false;
  saveWithdrawn_ = false;
  tooManyLines_ = false;
  markSeen_ = false;
  headerPlain_ = false;
  trailerLookPlain_ = false;
  trailerPlain_ = false;
  copiesAsItStands_ = false;
  loadedFingerprint_.reset();
  loadedStatus_.reset();
  loadedTarget_.reset();
  unterminatedRangeLine_ = 0;
  rangeBytes_.Clear();
  trailerStart_.reset();
  heldBytes_ = AlignedBuffer();
}

bool Document::LoadFile() {
  ForgetTheFile();
  host_.UpdateCommands();
  const std::string namePart = NamePart(filePath);
  host_.SetCaption(namePart);

  RunningFingerprint fingerprint;
  Result<std::unique_ptr<File>> file = fileSystem_.OpenForReading(filePath);
  if (!file) {
    host_.ShowFailure(messages::Format(messages::openFailedOnLoad, {namePart}), file.Error());
    return false;
  }
  RememberWhichFile(**file);
  ReadAheadFile* ahead = nullptr;
  std::unique_ptr<File> read = ReadAheadWhereACopyFollows(std::move(*file), ahead);
  // Bytes read ahead are fingerprinted by the thread that reads them.
  inputFile = std::make_unique<TextReader>(
      std::move(read), loadBlockSize,
      TextReader::Parts{ahead != nullptr ? nullptr : &fingerprint, nullptr});
  // The reader finds the lines that may be keyword lines as it finds line
  // ends, so the scan looks at no other line's bytes.
  inputFile->Watch(keywordMark);
  const auto refuseTooManyLines = [&] {
    host_.ShowError(
        messages::Format(messages::tooManyLines, {std::to_string(maximumLines), namePart}));
    inputFile.reset();
    firstFunctionLine = lastFunctionLine = 0;
    constructorCount = 0;
    rangeBytes_.Clear();
    return false;
  };
  std::string name;
  if (!FindFirstFunctionName(name)) {
    if (tooManyLines_)
      return refuseTooManyLines();
    host_.ShowError(std::string(messages::noUserFunctions));
    inputFile.reset();
    return false;
  }
  firstFunctionLine = lineNumber;
  LoadedFunctions loaded;
  ScanFunctionSection(name, loaded);
  if (tooManyLines_)
    return refuseTooManyLines();
  if (!rangeBytes_.Empty())
    trailerStart_ = LineOffset{lastFunctionLine + 1, rangeBytes_.Back().endOffset};
  Arrange(loaded);
  trailerPlain_ = trailerLookPlain_ && ScanTrailer();
  copiesAsItStands_ = headerPlain_ && trailerPlain_ && CopiesInFileOrder();
  loadedFingerprint_ =
      CompleteFingerprint(*inputFile, ahead != nullptr ? ahead->Fingerprint() : fingerprint);
  HoldBytesReadAhead(ahead);
  inputFile.reset();

  list_.Assign(std::move(loaded));
  PointAtHeldBack();
  fileLoaded = true;
  host_.UpdateCommands();
  list_.SetSelected(0);
  return true;
}

std::unique_ptr<File> Document::ReadAheadWhereACopyFollows(std::unique_ptr<File> file,
                                                           ReadAheadFile*& ahead) {
  if (!copyFollows || !loadedStatus_ || loadedStatus_->size > RangeGather::maximumBytes)
    return file;
  std::unique_ptr<ReadAheadFile> reading =
      ReadAheadFile::Over(std::move(file), loadedStatus_->size);
  ahead = reading.get();
  return reading;
}

// Held only where they are the very bytes the load read, all of them.
void Document::HoldBytesReadAhead(ReadAheadFile* ahead) {
  if (ahead == nullptr || !loadedFingerprint_)
    return;
  heldBytes_ = ahead->TakeBytes();
  if (static_cast<std::int64_t>(heldBytes_.size()) != loadedFingerprint_->size)
    heldBytes_ = AlignedBuffer();
}

// Every range copies as it stands and follows the one before it with no
// gap between them.
bool Document::CopiesInFileOrder() const {
  for (std::size_t index = 0; index < rangeBytes_.size(); ++index) {
    if (!rangeBytes_[index].plain ||
        (index > 0 && rangeBytes_[index].beginOffset != rangeBytes_[index - 1].endOffset))
      return false;
  }
  return true;
}

// The held-back entries stand first in the list; slot 0 is the one met
// first in the file.
void Document::PointAtHeldBack() {
  if (constructorCount == 0)
    return;
  int first = 0;
  if (constructorCount == 2 &&
      list_.LoadedIndexOf(list_.RangeAt(1)) < list_.LoadedIndexOf(list_.RangeAt(0)))
    first = 1;
  for (int slot = 0; slot < constructorCount; ++slot) {
    const int index = slot == 0 ? first : 1 - first;
    constructors[static_cast<std::size_t>(slot)].name = std::string(list_.NameAt(index));
    constructors[static_cast<std::size_t>(slot)].range = &list_.RangeAt(index);
  }
}

void Document::ClearList() {
  list_.RemoveAll();
}

// --- Reordering ----------------------------------------------------------------

void Document::MoveUp() {
  const int selected = list_.Selected();
  if (selected < 1)
    return;
  // Removing first leaves room for the insert, so it cannot fail and drop
  // the entry out of the list.
  FunctionEntry entry = list_.RemoveAt(selected);
  list_.InsertAt(selected - 1, std::move(entry));
  list_.SetSelected(selected - 1);
}

void Document::MoveDown() {
  const int selected = list_.Selected();
  if (selected < 0 || selected >= list_.Count() - 1)
    return;
  FunctionEntry entry = list_.RemoveAt(selected);
  list_.InsertAt(selected + 1, std::move(entry));
  list_.SetSelected(selected + 1);
}

void Document::MoveEntry(int from, int to) {
  const int count = list_.Count();
  if (from < 0 || from >= count || to < 0 || to >= count)
    return;
  list_.MoveEntry(from, to);
  list_.SetSelected(to);
}

}  // namespace dravik
