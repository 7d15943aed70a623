// SPDX-License-Identifier: BSD-2-Clause
#include "Commands.h"

#include "CliFileSystems.h"
#include "CommandLine.h"
#include "ConsoleHost.h"
#include "Document.h"
#include "NameText.h"
#include "OutputSinks.h"
#include "PathText.h"
#include "UnifiedDiff.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravik::cli {
namespace {

constexpr std::string_view outputFailed = "Error writing standard output";
constexpr std::string_view dividesDifferently =
    "In this order the file would divide into functions differently when loaded again (a "
    "listed prototype block right after a function without one, or a function without end "
    "line that is no longer last), so nothing was written";
// What --diff holds in memory at most: the file, and what the save would
// write (which line ends can make twice as long).
constexpr std::size_t diffLimit = 4 * 1024 * 1024;
constexpr std::string_view tooLargeToDiff =
    "The file is too large to diff (more than 4 MiB); compare the output of --stdout instead";

std::string PlainListing(const Document& document) {
  std::string text;
  const FunctionList& list = document.List();
  for (int index = 0; index < list.Count(); ++index) {
    text += EscapedName(list.NameAt(index));
    text += '\n';
  }
  return text;
}

std::string JsonListing(const Document& document) {
  nlohmann::ordered_json functions = nlohmann::ordered_json::array();
  const FunctionList& list = document.List();
  for (int index = 0; index < list.Count(); ++index) {
    const FunctionRange& range = list.RangeAt(index);
    functions.push_back({{"name", Latin1ToUtf8(list.NameAt(index))},
                         {"firstLine", range.firstLine},
                         {"lastLine", range.lastLine},
                         {"prototype", !range.noPrototype}});
  }
  nlohmann::ordered_json listing = {{"firstFunctionLine", document.firstFunctionLine},
                                    {"lastFunctionLine", document.lastFunctionLine},
                                    {"functions", std::move(functions)}};
  return listing.dump(2) + '\n';
}

bool WriteOutput(std::ostream& out, std::ostream& errors, std::string_view file,
                 std::string_view bytes) {
  StreamSink sink(out);
  sink.Write(bytes);
  sink.Close();
  if (!sink.Failed())
    return true;
  ReportProblem(errors, file, outputFailed, sink.Reason());
  return false;
}

// One LIST: the names in the order given, each with its line number.
struct OrderLine {
  std::string name;
  std::size_t line = 0;
};

// Splits a LIST into names: lines end with LF, a CR before it dropped, the
// last LF optional, an empty line an empty name.
std::optional<std::vector<OrderLine>> ParseOrder(std::string_view bytes, std::string_view shown,
                                                 std::ostream& errors) {
  std::vector<OrderLine> lines;
  std::size_t number = 0;
  while (!bytes.empty()) {
    ++number;
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    ParsedName parsed = ParseListedName(line);
    if (!parsed.error.empty()) {
      ReportProblem(errors, shown, "line " + std::to_string(number) + " " + parsed.error);
      return std::nullopt;
    }
    lines.push_back(OrderLine{std::move(parsed.bytes), number});
  }
  return lines;
}

// Every command works on a document of its own per file, loaded as Open
// (normal order) or Sort (sorted) would load it; the document gives the
// system's reason with what failed.
class FileCommand {
 public:
  FileCommand(FileSystem& fileSystem, std::ostream& errors, const std::string& file, bool sorted)
      : errors_(errors), file_(file), host_(errors, file), document_(host_, fileSystem) {
    document_.filePath = PathFromUtf8(file);
    document_.sortMode = sorted;
  }

  bool Load() { return document_.LoadFile(); }
  Document& LoadedDocument() { return document_; }

  void Report(std::string_view message) { ReportProblem(errors_, file_, message); }

  // Puts the list in the order of lines: the k-th line naming a name takes
  // the k-th entry of that name in file order. Every entry must be named
  // exactly once; otherwise the list stays as it was, and false.
  bool ApplyOrder(const std::vector<OrderLine>& lines, std::string_view orderShown) {
    FunctionList& list = document_.List();
    std::unordered_map<std::string_view, std::vector<int>> entriesByName;
    for (int index = 0; index < list.Count(); ++index)
      entriesByName[list.NameAt(index)].push_back(index);
    std::unordered_map<std::string_view, std::size_t> used;
    std::vector<int> order;
    order.reserve(lines.size());
    for (const OrderLine& line : lines) {
      const auto found = entriesByName.find(line.name);
      const std::string where =
          " (" + std::string(orderShown) + " line " + std::to_string(line.line) + ")";
      if (found == entriesByName.end()) {
        Report("Not a function of the file: " + EscapedName(line.name) + where);
        return false;
      }
      std::size_t& count = used[found->first];
      if (count == found->second.size()) {
        Report("Named more often than the file has it: " + EscapedName(line.name) + where);
        return false;
      }
      order.push_back(found->second[count++]);
    }
    if (order.size() != static_cast<std::size_t>(list.Count())) {
      for (int index = 0; index < list.Count(); ++index) {
        const auto found = used.find(list.NameAt(index));
        const std::size_t named = found == used.end() ? 0 : found->second;
        // Entries of one name are taken in file order, so the first one
        // left is the named count's.
        const std::vector<int>& same = entriesByName[list.NameAt(index)];
        if (named < same.size() && same[named] == index) {
          Report("Missing from " + std::string(orderShown) + ": " +
                 EscapedName(list.NameAt(index)));
          return false;
        }
      }
    }
    // Every entry leaves the list and comes back in the new order.
    std::vector<FunctionEntry> entries(static_cast<std::size_t>(list.Count()));
    for (int index = list.Count() - 1; index >= 0; --index)
      entries[static_cast<std::size_t>(index)] = list.RemoveAt(index);
    std::vector<FunctionEntry> arranged;
    arranged.reserve(entries.size());
    for (const int index : order)
      arranged.push_back(std::move(entries[static_cast<std::size_t>(index)]));
    list.Assign(std::move(arranged));
    return true;
  }

  enum class Outcome { unchanged, changed, failed };

  // What a save would do to the file: unchanged (its bytes would stay),
  // changed, or failed (told) when it cannot be saved or would divide
  // differently.
  Outcome Examine() {
    const std::optional<bool> wouldChange = document_.WouldChange();
    if (!wouldChange)
      return Outcome::failed;
    if (!*wouldChange)
      return Outcome::unchanged;
    if (document_.WouldDivideDifferently()) {
      Report(dividesDifferently);
      return Outcome::failed;
    }
    return Outcome::changed;
  }

  // sort FILE: the save with backup, only where the bytes would change.
  bool Save() {
    switch (Examine()) {
      case Outcome::unchanged:
        return true;
      case Outcome::changed:
        return document_.SaveFile();
      case Outcome::failed:
        break;
    }
    return false;
  }

  // --stdout: the bytes a save would write, as they come.
  bool Print(std::ostream& out) {
    if (document_.WouldDivideDifferently()) {
      const std::optional<bool> wouldChange = document_.WouldChange();
      if (!wouldChange)
        return false;
      if (*wouldChange) {
        Report(dividesDifferently);
        return false;
      }
    }
    StreamSink sink(out);
    const bool written = document_.WriteTo(sink);
    sink.Close();
    if (sink.Failed()) {
      ReportProblem(errors_, file_, outputFailed, sink.Reason());
      return false;
    }
    return written;
  }

  // --diff: the save's changes, or nothing; nullopt when failed (told).
  std::optional<std::string> Diff() {
    MemorySink before(diffLimit);
    if (!document_.CopyCurrentTo(before)) {
      if (before.Overflowed())
        Report(tooLargeToDiff);
      return std::nullopt;
    }
    MemorySink after(3 * diffLimit);
    if (!document_.WriteTo(after))
      return std::nullopt;
    if (before.Bytes() != after.Bytes() && document_.WouldDivideDifferently()) {
      Report(dividesDifferently);
      return std::nullopt;
    }
    return UnifiedDiff(file_, before.Bytes(), after.Bytes());
  }

 private:
  std::ostream& errors_;
  const std::string& file_;
  ConsoleHost host_;
  Document document_;
};

ExitStatus RunList(const Invocation& invocation, FileSystem& fileSystem, std::ostream& out,
                   std::ostream& errors) {
  const std::string& file = invocation.files.front();
  FileCommand command(fileSystem, errors, file, invocation.sorted);
  if (!command.Load())
    return ExitStatus::failure;
  const Document& document = command.LoadedDocument();
  const std::string listing = invocation.json ? JsonListing(document) : PlainListing(document);
  return WriteOutput(out, errors, file, listing) ? ExitStatus::success : ExitStatus::failure;
}

// sort and reorder: the same per file once the list is in its new order.
ExitStatus RunReorder(const Invocation& invocation, FileSystem& fileSystem, std::ostream& out,
                      std::ostream& errors, const std::vector<OrderLine>* order,
                      std::string_view orderShown) {
  bool anyFailed = false;
  bool anyToChange = false;
  for (const std::string& file : invocation.files) {
    FileCommand command(fileSystem, errors, file, order == nullptr);
    if (!command.Load() || (order != nullptr && !command.ApplyOrder(*order, orderShown))) {
      anyFailed = true;
      continue;
    }
    switch (invocation.mode) {
      case Invocation::Mode::save:
        anyFailed = !command.Save() || anyFailed;
        break;
      case Invocation::Mode::toStdout:
        anyFailed = !command.Print(out) || anyFailed;
        break;
      case Invocation::Mode::check:
        switch (command.Examine()) {
          case FileCommand::Outcome::unchanged:
            break;
          case FileCommand::Outcome::changed:
            anyToChange = true;
            anyFailed = !WriteOutput(out, errors, file, file + '\n') || anyFailed;
            break;
          case FileCommand::Outcome::failed:
            anyFailed = true;
            break;
        }
        break;
      case Invocation::Mode::diff:
        if (const std::optional<std::string> diff = command.Diff(); !diff) {
          anyFailed = true;
        } else if (!diff->empty()) {
          anyToChange = true;
          anyFailed = !WriteOutput(out, errors, file, *diff) || anyFailed;
        }
        break;
    }
  }
  if (anyFailed)
    return ExitStatus::failure;
  return anyToChange ? ExitStatus::changesFound : ExitStatus::success;
}

ExitStatus RunFiles(const Invocation& invocation, FileSystem& fileSystem, std::ostream& out,
                    std::ostream& errors) {
  std::optional<std::vector<OrderLine>> order;
  std::string orderShown;
  if (invocation.action == Invocation::Action::reorder) {
    const bool fromStandardInput = invocation.order == standardInputName;
    orderShown = fromStandardInput ? "standard input" : ShownText(invocation.order);
    std::string error;
    const std::optional<std::string> bytes =
        fromStandardInput
            ? ReadAllStandardInput(error)
            : ReadWholeFile(fileSystem, std::filesystem::path(invocation.order), error);
    if (!bytes) {
      ReportProblem(errors, fromStandardInput ? "" : invocation.order, error);
      return ExitStatus::failure;
    }
    order = ParseOrder(*bytes, orderShown, errors);
    if (!order)
      return ExitStatus::failure;
  }

  // "-" as FILE: standard input, copied aside so it can be read again.
  std::unique_ptr<SpooledStandardInput> spooled;
  std::optional<StandardInputFileSystem> withStandardInput;
  FileSystem* files = &fileSystem;
  if (std::find(invocation.files.begin(), invocation.files.end(), standardInputName) !=
      invocation.files.end()) {
    std::string error;
    spooled = SpooledStandardInput::Spool(fileSystem, error);
    if (!spooled) {
      ReportProblem(errors, standardInputName, error);
      return ExitStatus::failure;
    }
    withStandardInput.emplace(fileSystem, spooled->Path());
    files = &*withStandardInput;
  }
  if (invocation.action == Invocation::Action::list)
    return RunList(invocation, *files, out, errors);
  return RunReorder(invocation, *files, out, errors, order ? &*order : nullptr, orderShown);
}

}  // namespace

ExitStatus RunCommandLine(const std::vector<std::string>& arguments, FileSystem& fileSystem,
                          std::ostream& out, std::ostream& errors) {
  const Invocation invocation = ParseCommandLine(arguments);
  switch (invocation.action) {
    case Invocation::Action::showHelp:
      return WriteOutput(out, errors, "", UsageText(invocation.command)) ? ExitStatus::success
                                                                         : ExitStatus::failure;
    case Invocation::Action::showVersion:
      return WriteOutput(out, errors, "", versionText) ? ExitStatus::success : ExitStatus::failure;
    case Invocation::Action::usageError:
      errors << "dravik-cli: " << ShownText(invocation.error) << '\n'
             << UsageText(invocation.command);
      errors.flush();
      return ExitStatus::failure;
    case Invocation::Action::list:
    case Invocation::Action::sort:
    case Invocation::Action::reorder:
      return RunFiles(invocation, fileSystem, out, errors);
  }
  return ExitStatus::failure;
}

}  // namespace dravik::cli
