// SPDX-License-Identifier: BSD-2-Clause
#include "FormMerge.h"

#include "CliFileSystems.h"
#include "CliTexts.h"
#include "ConsoleHost.h"
#include "ConsoleIo.h"
#include "Document.h"
#include "PathText.h"
#include "TextMerge.h"
#include "load/TextReader.h"
#include "save/TextWriter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace dravik::cli {
namespace {

// A function as the merge matches it: its name and which of that name it
// is in file order.
using Key = std::pair<std::string, int>;

// One side of the merge: its bytes, and where it loads as a form, its
// lines split into the text before the functions, each function (its
// prototype block with it) and the text after them.
struct Side {
  std::string bytes;
  bool isForm = false;
  std::string header;
  std::vector<Key> order;
  std::map<Key, std::string> functions;
  std::string trailer;
};

// A document's owner that tells nothing: a file that does not load is
// merged as text instead.
class QuietHost final : public DocumentHost {
 public:
  void UpdateCommands() override {}
  void SetCaption(const std::string& /*caption*/) override {}
  void ShowError(const std::string& /*message*/) override {}
};

// The file's lines as the load counts them (each with its line end, if
// any); nullopt when the reader stops before the end of the bytes (an
// end-of-file mark inside), where line numbers could not be trusted.
std::optional<std::vector<std::string>> ReadLines(FileSystem& fileSystem,
                                                  const std::filesystem::path& path,
                                                  std::size_t size) {
  std::unique_ptr<TextReader> reader = TextReader::Open(fileSystem, path);
  if (!reader)
    return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (reader->GetLine(line))
    lines.push_back(line);
  if (reader->Tell() != static_cast<std::int64_t>(size))
    return std::nullopt;
  return lines;
}

std::string Joined(const std::vector<std::string>& lines, std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t index = first; index < last && index < lines.size(); ++index)
    text += lines[index];
  return text;
}

// Splits a side that loads as a form with functions into its parts.
void Divide(FileSystem& fileSystem, const std::filesystem::path& path, Side& side) {
  QuietHost host;
  Document document(host, fileSystem);
  document.filePath = path;
  if (!document.LoadFile())
    return;
  const std::optional<std::vector<std::string>> lines =
      ReadLines(fileSystem, path, side.bytes.size());
  if (!lines)
    return;
  const FunctionList& list = document.List();
  std::map<std::string, int> seen;
  for (int index = 0; index < list.Count(); ++index) {
    const FunctionRange& range = list.RangeAt(index);
    std::string name(list.NameAt(index));
    const int occurrence = seen[name]++;
    Key key{std::move(name), occurrence};
    side.functions[key] = Joined(*lines, static_cast<std::size_t>(range.firstLine - 1),
                                 static_cast<std::size_t>(range.lastLine));
    side.order.push_back(std::move(key));
  }
  side.header = Joined(*lines, 0, static_cast<std::size_t>(document.firstFunctionLine - 1));
  side.trailer = Joined(*lines, static_cast<std::size_t>(document.lastFunctionLine), lines->size());
  side.isForm = true;
}

std::optional<Side> ReadSide(FileSystem& fileSystem, const std::string& name,
                             std::ostream& errors) {
  const std::filesystem::path path = PathFromUtf8(name);
  std::string error;
  std::optional<std::string> bytes = ReadWholeFile(fileSystem, path, error);
  if (!bytes) {
    ReportProblem(errors, name, error);
    return std::nullopt;
  }
  Side side;
  side.bytes = std::move(*bytes);
  Divide(fileSystem, path, side);
  return side;
}

// The keys of `order` that `other` has too, in the order of `order`.
std::vector<Key> Common(const std::vector<Key>& order, const Side& other) {
  std::vector<Key> common;
  for (const Key& key : order) {
    if (other.functions.contains(key))
      common.push_back(key);
  }
  return common;
}

// Whether a side put the functions it shares with base in another order.
bool Reordered(const Side& base, const Side& side) {
  return Common(base.order, side) != Common(side.order, base);
}

// Puts every key of `from` that `order` lacks after the key before it in
// `from` (at the front when none is there).
void InsertMissing(std::vector<Key>& order, const std::vector<Key>& from) {
  for (std::size_t index = 0; index < from.size(); ++index) {
    if (std::ranges::find(order, from[index]) != order.end())
      continue;
    auto at = order.begin();
    for (std::size_t before = index; before-- > 0;) {
      const auto found = std::ranges::find(order, from[before]);
      if (found != order.end()) {
        at = found + 1;
        break;
      }
    }
    order.insert(at, from[index]);
  }
}

std::string TextOf(const Side& side, const Key& key) {
  const auto found = side.functions.find(key);
  return found == side.functions.end() ? std::string() : found->second;
}

// A part that is followed by more text ends its last line.
void EndLine(std::string& text) {
  if (!text.empty() && !text.ends_with('\n'))
    text += '\n';
}

struct Merged {
  std::string text;
  bool clean = true;
  // The names the merged form lists, in order, for the check of a clean one.
  std::vector<std::string> names;
};

bool Append(Merged& merged, std::string_view base, std::string_view ours, std::string_view theirs,
            bool last) {
  std::optional<MergedText> part = MergeText(base, ours, theirs);
  if (!part)
    return false;
  merged.clean = merged.clean && part->clean;
  if (!last)
    EndLine(part->text);
  merged.text += part->text;
  return true;
}

// The merge of three forms in the order given; nullopt when the library
// failed.
std::optional<Merged> MergeForms(const Side& base, const Side& ours, const Side& theirs,
                                 std::vector<Key> order) {
  InsertMissing(order, ours.order);
  InsertMissing(order, theirs.order);
  InsertMissing(order, base.order);
  Merged merged;
  if (!Append(merged, base.header, ours.header, theirs.header, false))
    return std::nullopt;
  for (const Key& key : order) {
    const std::size_t before = merged.text.size();
    if (!Append(merged, TextOf(base, key), TextOf(ours, key), TextOf(theirs, key), false))
      return std::nullopt;
    // A function removed on one side and unchanged on the other is gone.
    if (merged.text.size() != before)
      merged.names.push_back(key.first);
  }
  if (!Append(merged, base.trailer, ours.trailer, theirs.trailer, true))
    return std::nullopt;
  return merged;
}

// Writes a line as read, so that it reads back the same: a CR the read
// delivered is written CR CR, except directly before the line's LF.
bool PutLine(TextWriter& writer, std::string_view line) {
  const bool endsWithLineFeed = line.ends_with('\n');
  std::size_t start = 0;
  for (std::size_t cr = line.find('\r'); cr != line.npos; cr = line.find('\r', cr + 1)) {
    if (endsWithLineFeed && cr + 2 == line.size())
      break;
    if (!writer.PutText(line.substr(start, cr + 1 - start)))
      return false;
    start = cr;
  }
  return writer.PutText(line.substr(start));
}

bool PutText(TextWriter& writer, std::string_view text, bool raw) {
  if (raw)
    return writer.PutRaw(text);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    if (!PutLine(writer, text.substr(start, end - start)))
      return false;
    start = end;
  }
  return true;
}

// OURS as the form's text (CR LF), or as the bytes given (raw).
bool WriteOurs(FileSystem& fileSystem, const std::string& name, std::string_view text, bool raw,
               std::ostream& errors) {
  Result<std::unique_ptr<File>> file = fileSystem.OpenForWriting(PathFromUtf8(name));
  if (!file) {
    ReportProblem(errors, name, texts::openFileFailed, ReasonText(file.Error()));
    return false;
  }
  File& opened = **file;
  TextWriter writer(opened);
  const bool put = PutText(writer, text, raw);
  const bool closed = writer.Close();
  if (put && closed)
    return true;
  ReportProblem(errors, name, texts::writeFileFailed, ReasonText(opened.Error()));
  return false;
}

// Whether OURS, as written, loads with exactly the functions merged.
bool ReadsBack(FileSystem& fileSystem, const std::string& name,
               const std::vector<std::string>& names) {
  QuietHost host;
  Document document(host, fileSystem);
  document.filePath = PathFromUtf8(name);
  if (!document.LoadFile())
    return names.empty();
  const FunctionList& list = document.List();
  if (static_cast<std::size_t>(list.Count()) != names.size())
    return false;
  for (int index = 0; index < list.Count(); ++index) {
    if (list.NameAt(index) != names[static_cast<std::size_t>(index)])
      return false;
  }
  return true;
}

class FormMerge {
 public:
  FormMerge(FileSystem& fileSystem, const std::string& ours, std::ostream& errors)
      : fileSystem_(fileSystem), ours_(ours), errors_(errors) {}

  ExitStatus AsText(const Side& base, const Side& ours, const Side& theirs) {
    const std::optional<MergedText> merged = MergeText(base.bytes, ours.bytes, theirs.bytes);
    if (!merged) {
      ReportProblem(errors_, ours_, texts::mergeFailed);
      return ExitStatus::failure;
    }
    if (!WriteOurs(fileSystem_, ours_, merged->text, true, errors_))
      return ExitStatus::failure;
    return merged->clean ? ExitStatus::success : ExitStatus::changesFound;
  }

  ExitStatus Run(const Side& base, const Side& ours, const Side& theirs) {
    if (!base.isForm || !ours.isForm || !theirs.isForm)
      return AsText(base, ours, theirs);
    const bool oursMoved = Reordered(base, ours);
    const bool theirsMoved = Reordered(base, theirs);
    if (!oursMoved && !theirsMoved)
      return AsText(base, ours, theirs);
    // Both moved: the same order, or ours and a conflict.
    const bool orderConflict =
        oursMoved && theirsMoved && Common(ours.order, theirs) != Common(theirs.order, ours);
    const Side& orderSide = oursMoved ? ours : theirs;
    const std::optional<Merged> merged = MergeForms(base, ours, theirs, orderSide.order);
    if (!merged) {
      ReportProblem(errors_, ours_, texts::mergeFailed);
      return ExitStatus::failure;
    }
    if (!WriteOurs(fileSystem_, ours_, merged->text, false, errors_))
      return ExitStatus::failure;
    if (orderConflict) {
      ReportProblem(errors_, ours_, texts::bothReordered);
      return ExitStatus::changesFound;
    }
    if (!merged->clean)
      return ExitStatus::changesFound;
    // A clean merge that would not load as merged is left to the text merge.
    if (!ReadsBack(fileSystem_, ours_, merged->names))
      return AsText(base, ours, theirs);
    return ExitStatus::success;
  }

 private:
  FileSystem& fileSystem_;
  const std::string& ours_;
  std::ostream& errors_;
};

}  // namespace

ExitStatus RunMerge(FileSystem& fileSystem, const std::string& base, const std::string& ours,
                    const std::string& theirs, std::ostream& errors) {
  std::optional<Side> baseSide = ReadSide(fileSystem, base, errors);
  std::optional<Side> oursSide = ReadSide(fileSystem, ours, errors);
  std::optional<Side> theirsSide = ReadSide(fileSystem, theirs, errors);
  if (!baseSide || !oursSide || !theirsSide)
    return ExitStatus::failure;
  return FormMerge(fileSystem, ours, errors).Run(*baseSide, *oursSide, *theirsSide);
}

}  // namespace dravik::cli
