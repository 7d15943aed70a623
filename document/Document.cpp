// SPDX-License-Identifier: BSD-2-Clause
#include "Document.h"

#include "Grammar.h"
#include "Messages.h"
#include "PathText.h"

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
  if (!inputFile->GetLineText(text))
    return false;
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

std::vector<Document::ScannedFunction> Document::ScanFunctionSection() {
  std::vector<ScannedFunction> scanned;
  std::string name;
  while (NextBeginLine(name)) {
    FunctionRange range{lineNumber, lineNumber, false};
    const std::int64_t beginOffset = lineOffset_;
    if (firstFunctionLine == 0)
      firstFunctionLine = lineNumber;
    bool terminated = SkipToEnd();
    range.lastLine = lastFunctionLine = lineNumber;
    if (PrototypeFollows()) {
      terminated = SkipToEnd();
      range.lastLine = lastFunctionLine = lineNumber;
    } else {
      range.noPrototype = true;
    }
    if (!terminated)
      unterminatedRangeLine_ = range.firstLine;
    scanned.push_back(ScannedFunction{std::move(name), range, beginOffset, inputFile->Tell()});
    name.clear();
  }
  return scanned;
}

std::vector<FunctionEntry> Document::Arrange(std::vector<ScannedFunction> scanned) {
  std::vector<FunctionEntry> entries;
  entries.reserve(scanned.size());
  auto toEntry = [](ScannedFunction& function) {
    return FunctionEntry{std::move(function.name), std::make_unique<FunctionRange>(function.range)};
  };
  if (!sortMode) {
    for (ScannedFunction& function : scanned)
      entries.push_back(toEntry(function));
    return entries;
  }

  // The first two functions without a prototype block are taken for the
  // constructor and the destructor and held back; all others are sorted.
  std::vector<FunctionEntry> heldBack;
  for (ScannedFunction& function : scanned) {
    if (function.range.noPrototype && constructorCount < 2) {
      heldBack.push_back(toEntry(function));
      ++constructorCount;
      continue;
    }
    entries.push_back(toEntry(function));
  }
  SortByDisplayName(entries);
  for (std::size_t slot = 0; slot < heldBack.size(); ++slot) {
    constructors[slot].name = heldBack[slot].name;
    constructors[slot].range = heldBack[slot].range.get();
  }
  if (constructorCount >= 1)
    entries.insert(entries.begin(), std::move(heldBack[0]));
  if (constructorCount == 2) {
    // The one whose name begins with "~" goes second; otherwise file order.
    const auto beginsWithTilde = [](const std::string& text) {
      return !text.empty() && text.front() == '~';
    };
    const bool toFront =
        !beginsWithTilde(constructors[1].name) && beginsWithTilde(constructors[0].name);
    entries.insert(entries.begin() + (toFront ? 0 : 1), std::move(heldBack[1]));
  }
  return entries;
}

bool Document::LoadFile() {
  ClearList();
  lastFunctionLine = 0;
  constructorCount = 0;
  firstFunctionLine = 0;
  lineNumber = 0;
  fileLoaded = false;
  saveWithdrawn_ = false;
  tooManyLines_ = false;
  loadedFingerprint_.reset();
  unterminatedRangeLine_ = 0;
  rangeBytes_.clear();
  trailerStart_.reset();
  host_.UpdateCommands();
  const std::string namePart = NamePart(filePath);
  host_.SetCaption(namePart);

  inputFile = TextReader::Open(fileSystem_, filePath);
  if (!inputFile) {
    host_.ShowError(messages::Format(messages::openFailedOnLoad, {namePart}));
    return false;
  }
  const auto refuseTooManyLines = [&] {
    host_.ShowError(
        messages::Format(messages::tooManyLines, {std::to_string(maximumLines), namePart}));
    inputFile.reset();
    return false;
  };
  if (!FindFirstFunction()) {
    if (tooManyLines_)
      return refuseTooManyLines();
    host_.ShowError(std::string(messages::noUserFunctions));
    inputFile.reset();
    return false;
  }
  std::vector<ScannedFunction> scanned = ScanFunctionSection();
  // The scan reads every line to the end of the file, so it sees them all.
  if (tooManyLines_) {
    firstFunctionLine = lastFunctionLine = 0;
    constructorCount = 0;
    return refuseTooManyLines();
  }
  rangeBytes_.reserve(scanned.size());
  for (const ScannedFunction& function : scanned) {
    rangeBytes_.push_back(
        RangeBytes{function.range.firstLine, function.beginOffset, function.endOffset});
  }
  if (!scanned.empty())
    trailerStart_ = LineOffset{scanned.back().range.lastLine + 1, scanned.back().endOffset};
  std::vector<FunctionEntry> entries = Arrange(std::move(scanned));
  loadedFingerprint_ = inputFile->FinishFingerprint();
  inputFile.reset();

  list_.Assign(std::move(entries));
  fileLoaded = true;
  host_.UpdateCommands();
  list_.SetSelected(0);
  return true;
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
