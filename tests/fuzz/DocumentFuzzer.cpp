// SPDX-License-Identifier: BSD-2-Clause
// Arbitrary bytes as a .wxf file: loaded in normal and in sort mode, a few
// moves chosen by the bytes themselves, saved, and what lands on disk held
// against SaveModel, which knows nothing of the library's copy code.
//
// Checked for every input:
// - the written file is the header, the listed ranges in list order and the
//   trailer, each line as read, as SaveModel writes them;
// - a load in file order lists exactly the functions and ranges that
//   SaveModel's own scan finds;
// - the backup is the input, byte for byte, and an older backup is gone;
// - a file with a 0x1A before its end is refused and nothing is touched;
// - the ranges frame the function section in file order, with only empty
//   lines between them; moves swap neighbours; sort mode holds back the
//   first two functions without a prototype and sorts the rest stably;
// - a second save writes the same bytes again; loading the saved file lists
//   the same function texts in the same order (in sort mode too, so sorting
//   a sorted file changes nothing); where the document withdraws Save, the
//   saved file really does divide differently, and Save stays withdrawn.
// A broken invariant prints what differs and aborts, which libFuzzer
// records as a crash with the input that caused it.
#include "Document.h"
#include "Messages.h"
#include "SaveModel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <random>
#else
#include <unistd.h>
#endif

namespace dravik::fuzz {
namespace {

constexpr std::string_view olderBackup = "older backup\r\n";

class ErrorListHost final : public DocumentHost {
 public:
  void UpdateCommands() override {}
  void SetCaption(const std::string& /*caption*/) override {}
  void ShowError(const Outcome& outcome) override {
    errors.push_back(messages::MessageOf(outcome));
  }
  // A note (a file system without locks) is no failure of the run.
  void ShowNote(const Outcome& /*outcome*/) override {}

  std::vector<std::string> errors;
};

// One directory for the whole run, since libFuzzer calls in millions of
// times; on a RAM file system where there is one, so that the save's fsync
// costs nothing.
class Workspace {
 public:
  Workspace() {
#ifdef _WIN32
    directory = MakeDirectory(std::filesystem::temp_directory_path());
#else
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0)
      base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "dravik-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    directory = pattern;
#endif
    wxf = directory / "form.wxf";
    bak = directory / "form.bak";
  }
  ~Workspace() {
    std::error_code error;
    std::filesystem::remove_all(directory, error);
  }

  std::filesystem::path directory;
  std::filesystem::path wxf;
  std::filesystem::path bak;

 private:
#ifdef _WIN32
  // Windows has no mkdtemp: a random name, created exclusively.
  static std::filesystem::path MakeDirectory(const std::filesystem::path& base) {
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate = base / ("dravik-fuzz-" + std::to_string(seed()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error))
        return candidate;
    }
    std::fprintf(stderr, "cannot create a work directory under %s\n", base.string().c_str());
    std::abort();
  }
#endif
};

// fopen of a path in the file system's own encoding (UTF-16 on Windows).
std::FILE* OpenFile(const std::filesystem::path& path, bool forWriting) {
#ifdef _WIN32
  return _wfopen(path.c_str(), forWriting ? L"wb" : L"rb");
#else
  return std::fopen(path.c_str(), forWriting ? "wb" : "rb");
#endif
}

struct Context {
  const Workspace& workspace;
  std::string input;
  std::vector<std::string> lines;
  bool refused;
  Scan scan;  // of no use where refused: past a 0x1A the model does not read
};

[[noreturn]] void Broken(const Context& context, std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\n*** invariant broken: %.*s\n%.*s\ninput (%zu bytes): \"%s\"\n",
               static_cast<int>(what.size()), what.data(), static_cast<int>(detail.size()),
               detail.data(), context.input.size(), Escaped(context.input).c_str());
  // abort() runs no destructors; the input is in the report and libFuzzer's
  // artifact, so the work files can go.
  std::error_code error;
  std::filesystem::remove_all(context.workspace.directory, error);
  std::abort();
}

void Require(const Context& context, bool holds, std::string_view what,
             std::string_view detail = {}) {
  if (!holds)
    Broken(context, what, detail);
}

std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
  std::FILE* file = OpenFile(path, false);
  if (!file)
    return std::nullopt;
  std::string bytes;
  char block[4096];
  for (std::size_t count; (count = std::fread(block, 1, sizeof block, file)) > 0;)
    bytes.append(block, count);
  std::fclose(file);
  return bytes;
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::FILE* file = OpenFile(path, true);
  const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (!file || std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    std::abort();
  }
}

void RequireFile(const Context& context, const std::filesystem::path& path,
                 std::string_view expected, std::string_view what) {
  const std::optional<std::string> actual = ReadBytes(path);
  if (!actual)
    Broken(context, what, path.filename().string() + " is missing");
  if (*actual != expected)
    Broken(context, what, path.filename().string() + ": " + Difference(expected, *actual));
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts)
    joined += "\n  \"" + Escaped(text) + "\"";
  return joined;
}

struct Entry {
  std::string name;
  LineRange range;
  bool noPrototype = false;

  friend bool operator==(const Entry&, const Entry&) = default;
};

std::vector<Entry> Entries(const Document& document) {
  std::vector<Entry> entries;
  const FunctionList& list = document.List();
  for (int index = 0; index < list.Count(); ++index) {
    const FunctionRange& range = list.RangeAt(index);
    entries.push_back(Entry{std::string(list.NameAt(index)),
                            LineRange{range.firstLine, range.lastLine}, range.noPrototype});
  }
  return entries;
}

std::string Shown(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& entry : entries) {
    text += "\n  \"" + Escaped(entry.name) + "\" " + std::to_string(entry.range.firstLine) + "-" +
            std::to_string(entry.range.lastLine) + (entry.noPrototype ? "" : " +prototype");
  }
  return text;
}

SaveLayout LayoutOf(const Document& document) {
  SaveLayout layout{document.FirstFunctionLine(), document.LastFunctionLine(), {}};
  for (const Entry& entry : Entries(document))
    layout.ranges.push_back(entry.range);
  return layout;
}

using Texts = std::vector<std::vector<std::string>>;

Texts TextsOf(const std::vector<std::string>& lines, const std::vector<LineRange>& ranges) {
  Texts texts;
  for (const LineRange& range : ranges)
    texts.push_back(RangeText(lines, range));
  return texts;
}

std::string Shown(const Texts& texts) {
  std::string text;
  for (const std::vector<std::string>& function : texts)
    text += "\n  function:" + Joined(function);
  return text;
}

// In file order the ranges follow one another inside the function section,
// with only empty lines between them.
void CheckLayout(const Context& context, const Document& document, std::string_view mode) {
  // Past a 0x1A the line numbers follow reads that SaveModel does not
  // follow; such a file is refused anyway.
  if (context.refused)
    return;
  std::vector<Entry> entries = Entries(document);
  const std::string shown = std::string(mode) + ":" + Shown(entries);
  Require(context, !entries.empty(), "a successful load listed nothing", mode);
  std::sort(entries.begin(), entries.end(), [](const Entry& left, const Entry& right) {
    return left.range.firstLine < right.range.firstLine;
  });
  Require(context, entries.front().range.firstLine == document.FirstFunctionLine(),
          "firstFunctionLine is not the first range's first line", shown);
  Require(context, entries.back().range.lastLine == document.LastFunctionLine(),
          "lastFunctionLine is not the last range's last line", shown);
  Require(context, document.LastFunctionLine() <= static_cast<std::int32_t>(context.lines.size()),
          "a range runs past the last line", shown);
  std::int32_t previousLast = 0;
  for (const Entry& entry : entries) {
    Require(context, entry.range.firstLine >= 1 && entry.range.firstLine <= entry.range.lastLine,
            "a range is empty or reversed", shown);
    if (previousLast != 0) {
      Require(context, entry.range.firstLine > previousLast, "ranges overlap", shown);
      for (std::int32_t number = previousLast + 1; number < entry.range.firstLine; ++number) {
        Require(context, context.lines[static_cast<std::size_t>(number - 1)] == "\n",
                "a line between two ranges is not empty", shown);
      }
    }
    previousLast = entry.range.lastLine;
  }
}

// A load in file order lists what SaveModel's own scan finds.
void CheckScan(const Context& context, const Document& document, const std::vector<Entry>& loaded) {
  std::vector<Entry> expected;
  for (const ScannedFunction& function : context.scan.functions)
    expected.push_back(Entry{function.name, function.range, function.noPrototype});
  Require(context, loaded == expected, "the load lists other functions than the scan finds",
          "expected:" + Shown(expected) + "\nactual:" + Shown(loaded));
  Require(context,
          document.FirstFunctionLine() == context.scan.firstFunctionLine &&
              document.LastFunctionLine() == context.scan.lastFunctionLine,
          "the load frames the function section elsewhere",
          "expected " + std::to_string(context.scan.firstFunctionLine) + "-" +
              std::to_string(context.scan.lastFunctionLine) + ", actual " +
              std::to_string(document.FirstFunctionLine()) + "-" +
              std::to_string(document.LastFunctionLine()));
}

// The bytes at the end of the input choose the moves, so libFuzzer can
// steer them; the model swaps its own copy alongside.
void MoveAsTheInputSays(const Context& context, Document& document, std::vector<Entry>& model) {
  const std::size_t moves = std::min<std::size_t>(context.input.size(), 6);
  for (std::size_t move = 0; move < moves; ++move) {
    const auto byte = static_cast<unsigned char>(context.input[context.input.size() - 1 - move]);
    const int count = static_cast<int>(model.size());
    const int index = (byte >> 1) % (count + 1) - 1;  // -1: nothing selected
    const bool up = (byte & 1) != 0;
    document.List().SetSelected(index);
    int selected = index;
    if (up) {
      document.MoveUp();
      if (index >= 1) {
        std::swap(model[static_cast<std::size_t>(index)],
                  model[static_cast<std::size_t>(index - 1)]);
        selected = index - 1;
      }
    } else {
      document.MoveDown();
      if (index >= 0 && index < count - 1) {
        std::swap(model[static_cast<std::size_t>(index)],
                  model[static_cast<std::size_t>(index + 1)]);
        selected = index + 1;
      }
    }
    Require(context, Entries(document) == model, up ? "MoveUp" : "MoveDown",
            "expected:" + Shown(model) + "\nactual:" + Shown(Entries(document)));
    Require(context, document.List().Selected() == selected, "a move selected the wrong entry");
  }
}

// What a fresh load of the saved file lists, in list order.
struct Reloaded {
  std::vector<Entry> entries;
  Texts texts;
};

Reloaded Reload(const Workspace& workspace, bool sortMode) {
  ErrorListHost host;
  Document document(host);
  document.SetSortMode(sortMode);
  if (!document.LoadFile(workspace.wxf))
    return {};
  const std::optional<std::string> bytes = ReadBytes(workspace.wxf);
  return {Entries(document), TextsOf(ReadLines(bytes.value_or("")), LayoutOf(document).ranges)};
}

std::vector<std::string> NamesOf(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const Entry& entry : entries)
    names.push_back(entry.name);
  return names;
}

// Loads, moves (normal mode only, so the sorted save stays sorted), saves
// and checks; the entries as loaded, or nullopt when the load failed.
std::optional<std::vector<Entry>> Run(const Context& context, bool sortMode) {
  const Workspace& workspace = context.workspace;
  const std::string mode = sortMode ? "sort mode" : "normal mode";
  WriteBytes(workspace.wxf, context.input);
  WriteBytes(workspace.bak, olderBackup);

  ErrorListHost host;
  Document document(host);
  document.SetSortMode(sortMode);
  if (!document.LoadFile(workspace.wxf)) {
    Require(context, context.refused || context.scan.functions.empty(),
            "the load failed though the file holds a user function", mode);
    Require(context, !document.FileLoaded() && document.List().Count() == 0,
            "a failed load left a list", mode);
    Require(context, !host.errors.empty(), "a failed load told the user nothing", mode);
    Require(context, !document.SaveFile(), "a save after a failed load answered true", mode);
    RequireFile(context, workspace.wxf, context.input, "a failed load changed the file");
    RequireFile(context, workspace.bak, olderBackup, "a failed load changed the backup");
    return std::nullopt;
  }
  const std::vector<Entry> loaded = Entries(document);
  CheckLayout(context, document, mode);
  if (!sortMode && !context.refused)
    CheckScan(context, document, loaded);
  Require(context, document.List().Selected() == 0, "a load did not select the first entry", mode);

  std::vector<Entry> arranged = loaded;
  if (!sortMode)
    MoveAsTheInputSays(context, document, arranged);

  host.errors.clear();
  if (context.refused) {
    Require(context, !document.SaveFile(), "a file with an inner 0x1A was saved", mode);
    Require(context, !host.errors.empty(), "a refused save told the user nothing", mode);
    RequireFile(context, workspace.wxf, context.input, "a refused save changed the file");
    RequireFile(context, workspace.bak, olderBackup, "a refused save changed the backup");
    return loaded;
  }
  const SaveLayout layout = LayoutOf(document);
  const std::optional<std::string> expected = ExpectedSave(context.lines, layout);
  Require(context, expected.has_value(), "a listed range lies beyond the file's lines", mode);
  Require(context, document.SaveFile(), "the save failed", mode + Joined(host.errors));
  RequireFile(context, workspace.wxf, *expected, "the saved file is not header, ranges, trailer");
  RequireFile(context, workspace.bak, context.input, "the backup is not the input");

  const Texts texts = TextsOf(context.lines, layout.ranges);
  if (!document.SaveOffered()) {
    Require(context, !host.errors.empty(), "Save was withdrawn without a word", mode);
    host.errors.clear();
    Require(context, !document.SaveFile(), "a withdrawn Save saved", mode);
    RequireFile(context, workspace.wxf, *expected, "a withdrawn Save changed the file");
    RequireFile(context, workspace.bak, context.input, "a withdrawn Save changed the backup");
    Require(context, Reload(workspace, false).texts != texts,
            "Save was withdrawn though the saved file lists the same functions", mode);
    return loaded;
  }
  Require(context, host.errors.empty(), "a good save showed an error", mode + Joined(host.errors));

  // The saved file in its own order lists what the list held, and divides
  // as SaveModel's own scan divides it.
  const Reloaded reloaded = Reload(workspace, false);
  Require(context, NamesOf(reloaded.entries) == NamesOf(arranged),
          "the saved file, loaded again, lists other names",
          mode + "\nexpected:" + Shown(arranged) + "\nactual:" + Shown(reloaded.entries));
  std::vector<Entry> scannedAgain;
  for (const ScannedFunction& function : ScanFunctions(ReadLines(*expected)).functions)
    scannedAgain.push_back(Entry{function.name, function.range, function.noPrototype});
  Require(context, reloaded.entries == scannedAgain,
          "the saved file, loaded again, lists other functions than the scan finds",
          mode + "\nexpected:" + Shown(scannedAgain) + "\nactual:" + Shown(reloaded.entries));
  // Where the saved file divides otherwise (a block without end line moved
  // up, a prototype block put behind a function that had none), Save must
  // have been withdrawn above.
  Require(context, reloaded.texts == texts,
          "the saved file, loaded again, lists other function texts",
          mode + "\nexpected:" + Shown(texts) + "\nactual:" + Shown(reloaded.texts));

  // A second save copies the first one's output by the ranges the document
  // now holds, and so writes the same bytes.
  const std::optional<std::string> expectedAgain =
      ExpectedSave(ReadLines(*expected), LayoutOf(document));
  Require(context, expectedAgain.has_value(), "after a save the ranges lie beyond its lines", mode);
  Require(context, document.SaveFile(), "a second save failed", mode + Joined(host.errors));
  RequireFile(context, workspace.wxf, *expectedAgain, "a second save is not a copy of the first");
  RequireFile(context, workspace.bak, *expected, "a second save's backup is not the first save");
  if (*expectedAgain != *expected) {
    Broken(context, "a second save wrote other bytes than the first",
           Difference(*expected, *expectedAgain));
  }

  // Sorted again, a sorted file keeps its order.
  if (sortMode) {
    const Reloaded sortedAgain = Reload(workspace, true);
    Require(context, NamesOf(sortedAgain.entries) == NamesOf(arranged),
            "sorting a sorted file changed its order",
            "expected:" + Shown(arranged) + "\nactual:" + Shown(sortedAgain.entries));
  }
  return loaded;
}

// Sort mode: the first two functions without a prototype block are held
// back and put first, the one beginning with "~" second, otherwise in file
// order; all others follow, sorted, equal names in file order.
void CheckSortedOrder(const Context& context, const std::vector<Entry>& fileOrder,
                      const std::vector<Entry>& sorted) {
  std::vector<Entry> heldBack;
  std::vector<Entry> expected;
  for (const Entry& entry : fileOrder) {
    if (entry.noPrototype && heldBack.size() < 2) {
      heldBack.push_back(entry);
      continue;
    }
    expected.push_back(entry);
  }
  std::stable_sort(expected.begin(), expected.end(), [](const Entry& left, const Entry& right) {
    return CompareNames(left.name, right.name) < 0;
  });
  const auto beginsWithTilde = [](const Entry& entry) {
    return !entry.name.empty() && entry.name.front() == '~';
  };
  if (!heldBack.empty())
    expected.insert(expected.begin(), heldBack[0]);
  if (heldBack.size() == 2) {
    const bool toFront = !beginsWithTilde(heldBack[1]) && beginsWithTilde(heldBack[0]);
    expected.insert(expected.begin() + (toFront ? 0 : 1), heldBack[1]);
  }
  Require(context, sorted == expected, "sort mode lists another order",
          "expected:" + Shown(expected) + "\nactual:" + Shown(sorted));
}

Workspace& TheWorkspace() {
  static Workspace workspace;
  return workspace;
}

}  // namespace
}  // namespace dravik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dravik::fuzz;
  std::string input(reinterpret_cast<const char*>(data), size);
  const bool refused = HasInnerEndOfFileMark(input);
  std::vector<std::string> lines = ReadLines(input);
  Scan scan = ScanFunctions(lines);
  const Context context{TheWorkspace(), std::move(input), std::move(lines), refused,
                        std::move(scan)};
  const std::optional<std::vector<Entry>> fileOrder = Run(context, false);
  const std::optional<std::vector<Entry>> sorted = Run(context, true);
  Require(context, fileOrder.has_value() == sorted.has_value(),
          "one mode loads the file and the other does not");
  if (fileOrder)
    CheckSortedOrder(context, *fileOrder, *sorted);
  return 0;
}
