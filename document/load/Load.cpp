// SPDX-License-Identifier: BSD-2-Clause
// The load: one pass over the file, every line read once, in order. Where
// a reader that looks ahead would put lines back, the scan keeps the one
// line it looked at and goes on from it.
#include "load/Load.h"

#include "load/Grammar.h"
#include "load/TextReader.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dravik {

namespace {

// A load reads in large blocks: it goes through the whole file once.
constexpr std::size_t loadBlockSize = 1024 * 1024;

// What the pass keeps of the function it is in.
struct RangeScan {
  bool plain = true;   // every line so far copies as it stands
  bool ended = false;  // and the last one ended in CR LF
  void Add(TextReader::LineBytes bytes) {
    plain = plain && bytes != TextReader::LineBytes::other;
    ended = bytes == TextReader::LineBytes::plainWithLineEnd;
  }
};

// The one pass of a load over an open reader: the header up to the first
// begin line, then each function, its prototype block and what follows.
class FormScanner {
 public:
  FormScanner(TextReader& reader, std::int32_t maximumLines, FormLayout& layout)
      : reader_(reader), maximumLines_(maximumLines), layout_(layout) {}

  bool FindFirstFunctionName(std::string& name);
  void ScanFunctionSection(std::string& name, LoadedFunctions& loaded);
  // Reads the trailer's lines to the end: whether they copy as they stand.
  bool ScanTrailer();

  std::int32_t LineNumber() const { return lineNumber_; }
  bool TooManyLines() const { return tooManyLines_; }
  bool TrailerLookPlain() const { return trailerLookPlain_; }

 private:
  bool ReadLineText(std::string_view& text);
  bool ScanToEnd(RangeScan& scan);
  void SkipBodyLines(RangeScan& scan);
  bool NextNonEmptyLine(std::string_view& text, RangeScan& skipped);
  bool BeginLineFollows(RangeScan& between);

  TextReader& reader_;
  const std::int32_t maximumLines_;
  FormLayout& layout_;
  std::int32_t lineNumber_ = 0;
  std::int64_t lineOffset_ = 0;  // where the line read last began
  bool tooManyLines_ = false;
  bool markSeen_ = false;  // a read ended at a 0x1A (or failed)
  bool trailerLookPlain_ = false;
  std::string lookAheadLine_;  // reused: a look-ahead allocates nothing
};

bool FormScanner::ReadLineText(std::string_view& text) {
  if (lineNumber_ >= maximumLines_) {
    tooManyLines_ = true;
    return false;
  }
  const std::int64_t offset = reader_.Tell();
  if (!reader_.GetLineText(text)) {
    markSeen_ = markSeen_ || reader_.Tell() != offset;
    return false;
  }
  lineOffset_ = offset;
  ++lineNumber_;
  return true;
}

bool FormScanner::FindFirstFunctionName(std::string& name) {
  std::string_view text;
  layout_.headerPlain = true;
  for (;;) {
    if (!ReadLineText(text))
      return false;
    if (reader_.LastLineMayHoldWatched() && BeginLineName(text, name))
      return true;
    layout_.headerPlain =
        layout_.headerPlain && reader_.LastLineBytes() != TextReader::LineBytes::other;
  }
}

bool FormScanner::ScanTrailer() {
  bool plain = !markSeen_;
  std::string_view text;
  for (;;) {
    const std::int64_t offset = reader_.Tell();
    if (!reader_.GetLineText(text))
      return plain && reader_.Tell() == offset;
    plain = plain && reader_.LastLineBytes() != TextReader::LineBytes::other;
  }
}

bool FormScanner::ScanToEnd(RangeScan& scan) {
  std::string_view text;
  do {
    SkipBodyLines(scan);
    if (!ReadLineText(text))
      return false;
    scan.Add(reader_.LastLineBytes());
  } while (!(reader_.LastLineMayHoldWatched() && IsEndLine(text)));
  return true;
}

// The lines of a body that hold no keyword mark are neither begin nor end
// lines: where the reader sees a run of them that copies as it stands, it
// counts them without handing each over.
void FormScanner::SkipBodyLines(RangeScan& scan) {
  std::int64_t lastStart = 0;
  const std::int64_t skipped =
      reader_.SkipPlainUnwatchedLines(std::int64_t{maximumLines_} - lineNumber_, lastStart);
  if (skipped == 0)
    return;
  lineNumber_ += static_cast<std::int32_t>(skipped);
  lineOffset_ = lastStart;
  scan.Add(TextReader::LineBytes::plainWithLineEnd);
}

bool FormScanner::NextNonEmptyLine(std::string_view& text, RangeScan& skipped) {
  do {
    if (!ReadLineText(text))
      return false;
    if (!text.empty())
      return true;
    skipped.Add(reader_.LastLineBytes());
  } while (true);
}

// After a range: whether the first line that is not empty is a begin line
// (its name into lookAheadLine_). What was read on the way is, so far, the
// trailer.
bool FormScanner::BeginLineFollows(RangeScan& between) {
  std::string_view text;
  const bool follows = NextNonEmptyLine(text, between) && reader_.LastLineMayHoldWatched() &&
                       BeginLineName(text, lookAheadLine_);
  trailerLookPlain_ = between.plain && reader_.LastLineBytes() != TextReader::LineBytes::other;
  return follows;
}

// From the begin line whose name is name on: each function, and where a
// prototype block follows it, that block; up to the first line that is
// neither empty nor a begin line, or the end of the file.
void FormScanner::ScanFunctionSection(std::string& name, LoadedFunctions& loaded) {
  bool another = true;
  while (another) {
    FunctionRange range{lineNumber_, lineNumber_, true};
    const std::int64_t beginOffset = lineOffset_;
    RangeScan scan;
    scan.Add(reader_.LastLineBytes());
    bool terminated = ScanToEnd(scan);
    range.lastLine = layout_.lastFunctionLine = lineNumber_;
    std::int64_t endOffset = reader_.Tell();
    RangeScan between;
    another = BeginLineFollows(between);
    if (another && IsPrototypeName(lookAheadLine_)) {
      // The prototype block and the empty lines before it are the function's.
      scan.plain = scan.plain && between.plain;
      scan.Add(reader_.LastLineBytes());
      terminated = ScanToEnd(scan);
      range.lastLine = layout_.lastFunctionLine = lineNumber_;
      range.noPrototype = false;
      endOffset = reader_.Tell();
      between = RangeScan();
      another = BeginLineFollows(between);
    }
    // The read that found no end line may have taken bytes no line holds
    // (a 0x1A): such a range is copied line by line.
    if (!terminated) {
      layout_.unterminatedRangeLine = range.firstLine;
      scan.plain = false;
    }
    loaded.nameOf.PushBack(loaded.names.Append(name));
    loaded.ranges.PushBack(range);
    layout_.rangeBytes.PushBack(RangeBytes{beginOffset, endOffset, scan.plain && scan.ended});
    if (another) {
      // The begin line looked at is the next function's.
      name.swap(lookAheadLine_);
    }
  }
}

// The list's order: file order, or sorted with the first two functions
// without a prototype block held back (the constructor and the destructor);
// how many were held back.
std::int32_t Arrange(LoadedFunctions& loaded, bool sorted) {
  const auto count = static_cast<std::uint32_t>(loaded.ranges.size());
  std::vector<std::uint32_t>& order = loaded.order;
  order.reserve(count);
  if (!sorted) {
    for (std::uint32_t index = 0; index < count; ++index)
      order.push_back(index);
    return 0;
  }
  std::int32_t heldBackCount = 0;
  std::uint32_t heldBack[2] = {0, 0};
  std::vector<std::uint32_t> others;
  others.reserve(count);
  for (std::uint32_t index = 0; index < count; ++index) {
    if (loaded.ranges[index].noPrototype && heldBackCount < 2) {
      heldBack[heldBackCount++] = index;
      continue;
    }
    others.push_back(index);
  }
  const std::vector<std::uint32_t> sortedOthers =
      DisplayNameOrder(static_cast<std::uint32_t>(others.size()),
                       [&](std::uint32_t position) { return loaded.NameOf(others[position]); });
  // The one whose name begins with "~" goes second; otherwise file order.
  const auto beginsWithTilde = [&](std::uint32_t index) {
    return loaded.NameOf(index).starts_with('~');
  };
  if (heldBackCount == 2 && !beginsWithTilde(heldBack[1]) && beginsWithTilde(heldBack[0]))
    std::swap(heldBack[0], heldBack[1]);
  for (std::int32_t slot = 0; slot < heldBackCount; ++slot)
    order.push_back(heldBack[slot]);
  for (const std::uint32_t position : sortedOthers)
    order.push_back(others[position]);
  return heldBackCount;
}

// Every range copies as it stands and follows the one before it with no
// gap between them.
bool CopiesInFileOrder(const ChunkedArray<RangeBytes>& rangeBytes) {
  for (std::size_t index = 0; index < rangeBytes.size(); ++index) {
    if (!rangeBytes[index].plain ||
        (index > 0 && rangeBytes[index].beginOffset != rangeBytes[index - 1].endOffset))
      return false;
  }
  return true;
}

// The part of the load after the file is open.
OutcomeOr<LoadedForm> Scan(TextReader& reader, RunningFingerprint& fingerprint, LoadedForm form,
                           const LoadOptions& options) {
  // The reader finds the lines that may be keyword lines as it finds line
  // ends, so the scan looks at no other line's bytes.
  reader.Watch(keywordMark);
  FormScanner scanner(reader, options.maximumLines, form.layout);
  const auto refused = [&](Step step, std::error_code reason) {
    Outcome outcome = Outcome::Failed(step, form.path, reason);
    outcome.limit = options.maximumLines;
    return outcome;
  };
  std::string name;
  if (!scanner.FindFirstFunctionName(name)) {
    if (scanner.TooManyLines())
      return refused(Step::tooManyLines, {});
    return refused(Step::noUserFunctions, reader.ReadError());
  }
  form.layout.firstFunctionLine = scanner.LineNumber();
  scanner.ScanFunctionSection(name, form.functions);
  if (scanner.TooManyLines())
    return refused(Step::tooManyLines, {});
  FormLayout& layout = form.layout;
  if (!layout.rangeBytes.Empty())
    layout.trailerStart =
        LineOffset{layout.lastFunctionLine + 1, layout.rangeBytes.Back().endOffset};
  form.heldBack = Arrange(form.functions, options.sorted);
  layout.trailerPlain = scanner.TrailerLookPlain() && scanner.ScanTrailer();
  layout.copiesAsItStands =
      layout.headerPlain && layout.trailerPlain && CopiesInFileOrder(layout.rangeBytes);
  if (options.fingerprinted)
    form.fingerprint = CompleteFingerprint(reader, fingerprint);
  return form;
}

}  // namespace

OutcomeOr<LoadedForm> Load(FileSystem& fileSystem, const std::filesystem::path& path,
                           const LoadOptions& options) {
  Result<std::unique_ptr<File>> file = fileSystem.OpenForReading(path);
  if (!file)
    return Outcome::Failed(Step::open, path, file.Error());
  LoadedForm form;
  form.path = path;
  // A save must find the file the load read at the path its links led to;
  // where the system cannot tell, the fingerprint alone is compared.
  if (Result<FileStatus> status = fileSystem.Status(**file))
    form.identity = *status;
  if (Result<std::filesystem::path> target = fileSystem.ResolveLinks(path))
    form.target = std::move(*target);
  RunningFingerprint fingerprint;
  TextReader reader(std::move(*file), loadBlockSize,
                    TextReader::Parts{options.fingerprinted ? &fingerprint : nullptr, nullptr});
  return Scan(reader, fingerprint, std::move(form), options);
}

}  // namespace dravik
