#include "Commands.h"

#include "CommandLine.h"
#include "ConsoleHost.h"
#include "Document.h"
#include "Messages.h"
#include "OutputSinks.h"
#include "PathText.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string_view>

namespace dravik::cli {
namespace {

constexpr std::string_view outputFailed = "Error writing standard output";
constexpr std::string_view compareReadFailed = "Error reading file:\n\r%s%s";

// Names are the file's bytes; decoding them as Latin-1 maps every byte to one
// character, so the JSON text is valid UTF-8 and every byte can be recovered.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char character : bytes) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x80) {
      text.push_back(character);
      continue;
    }
    text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
    text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
  }
  return text;
}

std::string PlainListing(const Document& document) {
  std::string text;
  const FunctionList& list = document.List();
  for (int index = 0; index < list.Count(); ++index) {
    text += list.NameAt(index);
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
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (out) {
    return true;
  }
  ReportProblem(errors, file, outputFailed);
  return false;
}

// Every command works on a document of its own per file, loaded as Open
// (normal order) or Sort (sorted) would load it.
class FileCommand {
 public:
  FileCommand(FileSystem& fileSystem, std::ostream& errors, const std::string& file, bool sorted)
      : fileSystem_(fileSystem),
        errors_(errors),
        file_(file),
        host_(errors, file),
        document_(host_, fileSystem) {
    document_.filePath = std::filesystem::path(file);
    document_.sortMode = sorted;
  }

  bool Load() { return document_.LoadFile(); }
  Document& LoadedDocument() { return document_; }

  // sort FILE: the save with backup.
  bool Save() { return document_.SaveFile(); }

  // sort --check FILE: the bytes a save would write, compared with the file.
  enum class CheckResult { same, different, failed };
  CheckResult Check() {
    std::unique_ptr<File> original = fileSystem_.OpenForReading(document_.filePath);
    if (!original) {
      ReportProblem(errors_, file_,
                    messages::Format(messages::openFailedOnLoad, {NamePart(document_.filePath)}));
      return CheckResult::failed;
    }
    ComparingSink sink(std::move(original));
    if (!document_.WriteTo(sink)) {
      return CheckResult::failed;
    }
    switch (sink.Finish()) {
      case ComparingSink::Outcome::same:
        return CheckResult::same;
      case ComparingSink::Outcome::different:
        return CheckResult::different;
      case ComparingSink::Outcome::readFailed:
        break;
    }
    ReportProblem(errors_, file_,
                  messages::Format(compareReadFailed, {NamePart(document_.filePath),
                                                       ExtensionPart(document_.filePath)}));
    return CheckResult::failed;
  }

  // sort --stdout FILE: the bytes a save would write, none of them on disk.
  bool WriteSorted(std::ostream& out) {
    MemorySink sink;
    if (!document_.WriteTo(sink)) {
      return false;
    }
    return WriteOutput(out, errors_, file_, sink.Bytes());
  }

 private:
  FileSystem& fileSystem_;
  std::ostream& errors_;
  const std::string& file_;
  ConsoleHost host_;
  Document document_;
};

ExitStatus RunList(const Invocation& invocation, FileSystem& fileSystem, std::ostream& out,
                   std::ostream& errors) {
  const std::string& file = invocation.files.front();
  FileCommand command(fileSystem, errors, file, invocation.sorted);
  if (!command.Load()) {
    return ExitStatus::failure;
  }
  const Document& document = command.LoadedDocument();
  const std::string listing = invocation.json ? JsonListing(document) : PlainListing(document);
  return WriteOutput(out, errors, file, listing) ? ExitStatus::success : ExitStatus::failure;
}

ExitStatus RunSort(const Invocation& invocation, FileSystem& fileSystem, std::ostream& out,
                   std::ostream& errors) {
  bool anyFailed = false;
  bool anyToChange = false;
  for (const std::string& file : invocation.files) {
    FileCommand command(fileSystem, errors, file, true);
    if (!command.Load()) {
      anyFailed = true;
      continue;
    }
    if (invocation.toStdout) {
      anyFailed = !command.WriteSorted(out) || anyFailed;
      continue;
    }
    if (!invocation.check) {
      anyFailed = !command.Save() || anyFailed;
      continue;
    }
    switch (command.Check()) {
      case FileCommand::CheckResult::same:
        break;
      case FileCommand::CheckResult::different:
        anyToChange = true;
        anyFailed = !WriteOutput(out, errors, file, file + '\n') || anyFailed;
        break;
      case FileCommand::CheckResult::failed:
        anyFailed = true;
        break;
    }
  }
  if (anyFailed) {
    return ExitStatus::failure;
  }
  return anyToChange ? ExitStatus::changesFound : ExitStatus::success;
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
      errors << "dravik-cli: " << invocation.error << '\n' << UsageText(invocation.command);
      errors.flush();
      return ExitStatus::failure;
    case Invocation::Action::list:
      return RunList(invocation, fileSystem, out, errors);
    case Invocation::Action::sort:
      return RunSort(invocation, fileSystem, out, errors);
  }
  return ExitStatus::failure;
}

}  // namespace dravik::cli
