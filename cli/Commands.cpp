// SPDX-License-Identifier: BSD-2-Clause
#include "Commands.h"

#include "CliFileSystems.h"
#include "CliTexts.h"
#include "CommandLine.h"
#include "ConsoleIo.h"
#include "DocumentDiff.h"
#include "FormFiles.h"
#include "FormMerge.h"
#include "NameIndex.h"
#include "NameText.h"
#include "OrderList.h"
#include "OrderedJobs.h"
#include "OutputSinks.h"
#include "PathPatterns.h"
#include "PathText.h"
#include "ProblemLine.h"
#include "Terminal.h"
#include "load/Load.h"
#include "order/FunctionList.h"
#include "save/FormWriter.h"
#include "save/UnifiedDiff.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace dravik::cli {
namespace {

// What --diff holds in memory at most: the file, and what the save would
// write (which line ends can make twice as long).
constexpr std::size_t diffLimit = diffSizeLimit;

bool WriteOutput(std::ostream& out, std::ostream& errors, std::string_view file,
                 std::string_view bytes) {
  StreamSink sink(out);
  sink.Write(bytes);
  sink.Close();
  if (!sink.Failed())
    return true;
  ReportProblem(errors, file, texts::outputFailed, sink.Reason());
  return false;
}

// Every command works on a form of its own per file, loaded as Open
// (normal order) or Sort (sorted) would load it, ordered by its list and
// written by a FormWriter; what fails is told as one line.
class FileCommand {
 public:
  FileCommand(FileSystem& fileSystem, std::ostream& errors, const FormFile& form,
              const LoadOptions& options)
      : errors_(errors), file_(form.name), found_(fileSystem, form), options_(options) {
    form_.path = PathFromUtf8(file_);
  }

  enum class Loaded { functions, noFunctions, failed };

  // A form without user functions, read to its end, loads as nothing to
  // change.
  Loaded Load() {
    OutcomeOr<LoadedForm> loaded = dravik::Load(found_, form_.path, options_);
    if (!loaded) {
      const Outcome& failure = loaded.Failure();
      if (failure.step == Step::noUserFunctions && !failure.reason)
        return Loaded::noFunctions;
      Tell(failure);
      return Loaded::failed;
    }
    form_ = std::move(*loaded);
    list_.Assign(std::move(form_.functions));
    return Loaded::functions;
  }
  const LoadedForm& Form() const { return form_; }
  const FunctionList& List() const { return list_; }
  // What saves, copies and compares the form.
  FormWriter& Writer() { return writer_; }

  void Report(std::string_view message) { ReportProblem(errors_, file_, message); }
  // Tells what failed (after a note, where the outcome has one); whether
  // the outcome succeeded.
  bool Tell(const Outcome& outcome) {
    ReportOutcome(errors_, file_, outcome);
    return outcome.Done();
  }

  enum class Ordered { done, refused, listFailed };

  // Puts the list in the order of the LIST's lines, read one by one and
  // only as far as needed (one line more than the list has entries): the
  // k-th line naming a name takes the k-th entry of that name in file
  // order. Every entry must be named exactly once; otherwise the list
  // stays as it was (refused, told). A line among those that cannot be
  // read fails the whole LIST, even after a refused name (listFailed, the
  // reason in error, not told).
  Ordered ApplyOrder(OrderList& lines, std::string_view orderShown, std::string& error) {
    FunctionList& list = list_;
    const auto count = static_cast<std::size_t>(list.Count());
    std::vector<int> order;
    order.reserve(count);
    std::string refusal;
    {
      NameIndex entries(list);
      OrderLine line;
      if (!lines.Rewind(error))
        return Ordered::listFailed;
      for (std::size_t read = 0; read <= count; ++read) {
        const OrderList::Next next = lines.Read(line, error);
        if (next == OrderList::Next::failed)
          return Ordered::listFailed;
        if (next == OrderList::Next::end)
          break;
        if (refusal.empty())
          refusal = Place(entries, line, orderShown, order);
      }
      if (refusal.empty() && order.size() != count)
        refusal = std::string(texts::missingFrom) + std::string(orderShown) + ": " +
                  QuotedName(list.NameAt(entries.FirstLeft()));
    }
    if (!refusal.empty()) {
      Report(refusal);
      return Ordered::refused;
    }
    Arrange(order);
    return Ordered::done;
  }

  // What a save would do, decided once for the mode. Save and --check must
  // know whether the bytes would change; a copy to a sink need not.
  SavePlan Plan(bool mustKnowUnchanged) { return writer_.Plan(mustKnowUnchanged); }

  // --stdout: the bytes a save would write, as they come.
  bool Print(std::ostream& out) {
    StreamSink sink(out);
    const bool written = Tell(writer_.WriteTo(sink));
    return Flushed(sink) && written;
  }

  // --stdout of a form without functions: it stays as it is, so it is
  // printed as it is (printing nothing would empty a file it is piped to).
  bool PrintUnchanged(std::ostream& out) {
    StreamSink sink(out);
    const bool copied = Tell(writer_.CopyCurrentTo(sink));
    return Flushed(sink) && copied;
  }

  // --diff holds the file in memory: one too large is refused before it is
  // read (its size asked of the file as the load would open it).
  bool TooLargeToDiff() {
    Result<std::unique_ptr<File>> file = found_.OpenForReading(form_.path);
    if (!file)
      return false;
    const Result<FileStatus> status = found_.Status(**file);
    return status && status->size > static_cast<std::int64_t>(diffLimit);
  }

  // --diff: the save's changes, or nothing; nullopt when failed (told).
  std::optional<std::string> Diff(bool colored) {
    const SaveTexts sides = ReadSaveTexts(writer_);
    if (sides.kind == SaveTexts::Kind::tooLarge)
      Report(texts::tooLargeToDiff);
    if (sides.kind != SaveTexts::Kind::read) {
      Tell(sides.failure);
      return std::nullopt;
    }
    return UnifiedDiff(ShownPath(file_), sides.before, sides.after, colored);
  }

 private:
  // The entry the line names, after those placed; else why not.
  static std::string Place(NameIndex& entries, const OrderLine& line, std::string_view orderShown,
                           std::vector<int>& order) {
    int entry = -1;
    const NameIndex::Taken taken = entries.Take(line.name, entry);
    if (taken == NameIndex::Taken::entry) {
      order.push_back(entry);
      return {};
    }
    const std::string where = " (" + std::string(orderShown) + " " + std::string(texts::lineWord) +
                              std::to_string(line.line) + ")";
    const std::string_view why =
        taken == NameIndex::Taken::unknown ? texts::notAFunction : texts::namedTooOften;
    return std::string(why) + QuotedName(line.name) + where;
  }

  // The entries in the new order, in one step: nothing is copied.
  void Arrange(const std::vector<int>& order) { list_.Reorder(order); }

  // Whether standard output took everything; told where it did not.
  bool Flushed(StreamSink& sink) {
    sink.Close();
    if (!sink.Failed())
      return true;
    ReportProblem(errors_, file_, texts::outputFailed, sink.Reason());
    return false;
  }

  std::ostream& errors_;
  const std::string& file_;
  FoundFileSystem found_;
  LoadOptions options_;
  LoadedForm form_;
  FunctionList list_;
  FormWriter writer_{found_, form_, list_};
};

// What one run of a command works with.
struct Run {
  const Invocation& invocation;
  FileSystem* fileSystem;
  std::ostream& out;
  std::ostream& errors;
  std::vector<FormFile> files = {};
  bool colored = false;
  // reorder: the LIST, read as far as the forms need it.
  std::unique_ptr<OrderList> order = {};
  std::string orderShown = {};
  bool failed = false;
  bool toChange = false;
  // reorder of several forms at once: the LIST is read for one at a time,
  // in their order.
  Turns listTurns = {};

  ExitStatus Status() const {
    if (failed)
      return ExitStatus::failure;
    return toChange ? ExitStatus::changesFound : ExitStatus::success;
  }
};

std::string JsonLine(std::int32_t line) {
  return line == 0 ? "null" : std::to_string(line);
}

// One file of list --json, written as it goes.
void WriteJsonFile(File& sink, const std::string& path, const FileCommand& command, bool first) {
  const auto write = [&sink](std::string_view text) { sink.Write(text); };
  write(first ? "\n    {\n" : ",\n    {\n");
  // The argument's text as it was given (UTF-8), so that it names the file;
  // a byte that is no UTF-8 cannot stand in JSON and becomes U+FFFD.
  write("      \"path\": " +
        nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        ",\n");
  write("      \"firstFunctionLine\": " + JsonLine(command.Form().layout.firstFunctionLine) +
        ",\n");
  write("      \"lastFunctionLine\": " + JsonLine(command.Form().layout.lastFunctionLine) + ",\n");
  const FunctionList& list = command.List();
  write(list.Count() == 0 ? "      \"functions\": []" : "      \"functions\": [");
  for (int index = 0; index < list.Count(); ++index) {
    const FunctionRange& range = list.RangeAt(index);
    write(index == 0 ? "\n        {\n" : ",\n        {\n");
    write("          \"name\": " + nlohmann::json(Latin1ToUtf8(list.NameAt(index))).dump() + ",\n");
    write("          \"firstLine\": " + std::to_string(range.firstLine) + ",\n");
    write("          \"lastLine\": " + std::to_string(range.lastLine) + ",\n");
    write(std::string("          \"prototype\": ") + (range.noPrototype ? "false" : "true") +
          "\n        }");
  }
  write(list.Count() == 0 ? "\n    }" : "\n      ]\n    }");
}

void WritePlainFile(File& sink, const FormFile& file, const FileCommand& command, bool first) {
  if (file.found)
    sink.Write((first ? "" : "\n") + ShownPath(file.name) + ":\n");
  const FunctionList& list = command.List();
  for (int index = 0; index < list.Count(); ++index)
    sink.Write(EscapedName(list.NameAt(index)) + '\n');
}

// Out of memory for one file is told with the file's name (whatever it
// made is gone by then), and the run goes on with the next.
void OutOfMemoryFor(Run& run, const std::string& file) {
  ReportProblem(run.errors, file, texts::outOfMemory);
  run.failed = true;
}

template <typename Work>
void ForFile(Run& run, const std::string& file, Work work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    OutOfMemoryFor(run, file);
  }
}

ExitStatus RunList(Run& run) {
  StreamSink sink(run.out);
  const bool json = run.invocation.json;
  if (json)
    sink.Write(std::string_view("{\n  \"version\": 1,\n  \"files\": ["));
  bool first = true;
  for (const FormFile& file : run.files) {
    ForFile(run, file.name, [&] {
      FileCommand command(*run.fileSystem, run.errors, file,
                          LoadOptions{.sorted = run.invocation.sorted});
      if (command.Load() == FileCommand::Loaded::failed) {
        run.failed = true;
        return;
      }
      if (json)
        WriteJsonFile(sink, file.name, command, first);
      else
        WritePlainFile(sink, file, command, first);
      first = false;
    });
  }
  if (json)
    sink.Write(std::string_view(first ? "]\n}\n" : "\n  ]\n}\n"));
  sink.Close();
  if (sink.Failed()) {
    ReportProblem(run.errors, "", texts::outputFailed, sink.Reason());
    run.failed = true;
  }
  return run.Status();
}

// What became of one form of sort or reorder.
enum class Became { changed, unchanged, printed, refused };

// --diff of a plan that writes: the changes, or nothing where the bytes
// would stay after all.
Became PrintDiff(const Run& run, FileCommand& command, const std::string& file, std::ostream& out,
                 std::ostream& errors) {
  const std::optional<std::string> diff = command.Diff(run.colored);
  if (!diff)
    return Became::refused;
  if (diff->empty())
    return Became::unchanged;
  return WriteOutput(out, errors, file, *diff) ? Became::changed : Became::refused;
}

// The one decision per file, and what each mode does with it: refused
// (told), unchanged (nothing to do but print it for --stdout), or written
// as the mode writes.
Became Act(const Run& run, FileCommand& command, const std::string& file, std::ostream& out,
           std::ostream& errors) {
  const Invocation::Mode mode = run.invocation.mode;
  const SavePlan plan =
      command.Plan(mode == Invocation::Mode::save || mode == Invocation::Mode::check);
  if (plan.kind == SavePlan::Kind::refused) {
    command.Tell(plan.refusal);
    return Became::refused;
  }
  const bool writes = plan.kind == SavePlan::Kind::writes;
  const Became written = writes ? Became::changed : Became::unchanged;
  bool done = true;
  switch (mode) {
    case Invocation::Mode::save:
      done = !writes || command.Tell(command.Writer().Save());
      break;
    case Invocation::Mode::toStdout:
      return command.Print(out) ? Became::printed : Became::refused;
    case Invocation::Mode::check:
      done =
          !writes || run.invocation.quiet || WriteOutput(out, errors, file, ShownPath(file) + '\n');
      break;
    case Invocation::Mode::diff:
      return writes ? PrintDiff(run, command, file, out, errors) : Became::unchanged;
  }
  return done ? written : Became::refused;
}

// A form's turn at the LIST: taken in the order of the forms, and passed on
// however the form ends.
class ListTurn {
 public:
  ListTurn(Turns* turns, std::size_t index) : turns_(turns), index_(index) {}
  ~ListTurn() {
    if (turns_ != nullptr && !passed_)
      turns_->Pass(index_, false);
  }
  ListTurn(const ListTurn&) = delete;
  ListTurn& operator=(const ListTurn&) = delete;

  // False where a form before it could not read the LIST.
  bool Take() { return turns_->Wait(index_); }
  void Pass(bool stop) {
    passed_ = true;
    turns_->Pass(index_, stop);
  }

 private:
  Turns* turns_;
  std::size_t index_;
  bool passed_ = false;
};

// reorder: the form in the LIST's order, read in its turn; false when
// refused (told), or when the LIST cannot be read (then nothing more can be
// done with it: the run ends after this form).
bool TakeOrder(Run& run, FileCommand& command, ListTurn& turn, std::ostream& errors, JobEnd& end) {
  std::string error;
  const bool ours = turn.Take();
  const FileCommand::Ordered ordered = ours ? command.ApplyOrder(*run.order, run.orderShown, error)
                                            : FileCommand::Ordered::listFailed;
  turn.Pass(ordered == FileCommand::Ordered::listFailed);
  if (ordered == FileCommand::Ordered::listFailed) {
    if (ours)
      ReportProblem(errors, run.orderShown, error);
    end = JobEnd::stop;
  }
  return ordered == FileCommand::Ordered::done;
}

// sort and reorder of one form: the same once the list is in its new order.
Became ReorderForm(Run& run, std::size_t index, std::ostream& out, std::ostream& errors,
                   JobEnd& end) {
  const FormFile& form = run.files[index];
  const std::string& file = form.name;
  ListTurn turn(run.order != nullptr ? &run.listTurns : nullptr, index);
  const Invocation::Mode mode = run.invocation.mode;
  FileCommand command(*run.fileSystem, errors, form, LoadOptions{.sorted = run.order == nullptr});
  if (mode == Invocation::Mode::diff && command.TooLargeToDiff()) {
    command.Report(texts::tooLargeToDiff);
    return Became::refused;
  }
  const FileCommand::Loaded loaded = command.Load();
  if (loaded == FileCommand::Loaded::failed)
    return Became::refused;
  if (run.order != nullptr && !TakeOrder(run, command, turn, errors, end))
    return Became::refused;
  if (loaded == FileCommand::Loaded::functions)
    return Act(run, command, file, out, errors);
  if (mode == Invocation::Mode::toStdout)
    return command.PrintUnchanged(out) ? Became::printed : Became::refused;
  return Became::unchanged;
}

std::string_view WordOf(const Invocation& invocation, Became became) {
  switch (became) {
    case Became::changed:
      if (invocation.mode != Invocation::Mode::save)
        return texts::wouldChangeWord;
      return invocation.action == Invocation::Action::reorder ? texts::reorderedWord
                                                              : texts::sortedWord;
    case Became::unchanged:
      return texts::unchangedWord;
    case Became::printed:
      return texts::printedWord;
    case Became::refused:
      break;
  }
  return texts::refusedWord;
}

// -v: "3 files: 1 sorted, 2 unchanged", each kind that there is.
std::string Summary(const Invocation& invocation, const std::vector<Became>& shown) {
  std::string summary = std::to_string(shown.size()) +
                        std::string(shown.size() == 1 ? texts::fileWord : texts::filesWord);
  const char* separator = ": ";
  for (const Became kind : {Became::changed, Became::printed, Became::unchanged, Became::refused}) {
    const auto count = std::ranges::count(shown, kind);
    if (count == 0)
      continue;
    summary += separator + std::to_string(count) + " " + std::string(WordOf(invocation, kind));
    separator = ", ";
  }
  return summary;
}

unsigned ThreadsOf(const Invocation& invocation) {
  if (invocation.jobs != 0)
    return invocation.jobs;
  return std::max(1u, std::thread::hardware_concurrency());
}

ExitStatus RunReorder(Run& run) {
  std::vector<Became> became(run.files.size(), Became::refused);
  std::vector<Became> shown;
  const Job job = [&](std::size_t index, std::ostream& out, std::ostream& errors) {
    JobEnd end = JobEnd::next;
    // Out of memory for one file is told with its name, and the run goes on.
    try {
      became[index] = ReorderForm(run, index, out, errors, end);
    } catch (const std::bad_alloc&) {
      ReportProblem(errors, run.files[index].name, texts::outOfMemory);
    }
    return end;
  };
  const JobDone done = [&](std::size_t index, const std::string& out, const std::string& errors) {
    const std::string& file = run.files[index].name;
    if (!errors.empty()) {
      run.errors << errors;
      run.errors.flush();
    }
    if (!out.empty() && !WriteOutput(run.out, run.errors, file, out))
      became[index] = Became::refused;
    if (run.invocation.verbose)
      ReportProblem(run.errors, file, WordOf(run.invocation, became[index]));
    run.failed = run.failed || became[index] == Became::refused;
    run.toChange = run.toChange || (became[index] == Became::changed &&
                                    run.invocation.mode != Invocation::Mode::save);
    shown.push_back(became[index]);
  };
  RunInOrder(run.files.size(), ThreadsOf(run.invocation), run.out, run.errors, job, done);
  if (run.invocation.verbose)
    ReportProblem(run.errors, "", Summary(run.invocation, shown));
  return run.Status();
}

// The path of a form below its directory argument, "/" between the names.
std::string PathUnder(const FormFile& form) {
  std::string path;
  for (const std::filesystem::path& name : form.below)
    path += (path.empty() ? "" : "/") + Utf8(name);
  return path;
}

// The forms the FILE arguments stand for, less those --exclude leaves out
// below a directory; a directory without any says so (but for -q).
std::vector<FormFile> FormsOf(FileSystem& fileSystem, const Invocation& invocation,
                              std::ostream& errors, bool& failed) {
  const ExcludePatterns excludes(invocation.excludes);
  std::vector<FormFile> forms;
  for (const std::string& argument : invocation.files) {
    bool unreadable = false;
    std::vector<FormFile> found =
        FilesOf(fileSystem, {argument}, [&](std::string_view name, std::string_view reason) {
          ReportProblem(errors, name, texts::directoryReadFailed, reason);
          unreadable = true;
        });
    const std::size_t before = forms.size();
    for (FormFile& form : found) {
      if (!form.found || !excludes.Excludes(PathUnder(form)))
        forms.push_back(std::move(form));
    }
    failed = failed || unreadable;
    // Only a directory stands for no file at all.
    if (forms.size() != before || unreadable || invocation.quiet)
      continue;
    std::string notice(texts::noForms);
    if (!found.empty())
      notice += std::string(texts::excludedStart) + std::to_string(found.size()) +
                std::string(texts::excludedEnd);
    ReportProblem(errors, argument, notice);
  }
  return forms;
}

bool OpenOrder(Run& run) {
  const std::string& name = run.invocation.order;
  const bool fromStandardInput = name == standardInputName;
  run.orderShown = fromStandardInput ? std::string(texts::standardInputShown) : ShownPath(name);
  std::string error;
  std::unique_ptr<ByteSource> source = OpenByteSource(name, error);
  if (!source) {
    ReportProblem(run.errors, fromStandardInput ? "" : name, error);
    return false;
  }
  run.order = std::make_unique<OrderList>(std::move(source));
  return true;
}

ExitStatus RunFiles(const Invocation& invocation, FileSystem& fileSystem, std::ostream& out,
                    std::ostream& errors, bool colored) {
  Run run{.invocation = invocation, .fileSystem = &fileSystem, .out = out, .errors = errors};
  run.colored = colored;
  if (invocation.action == Invocation::Action::reorder && !OpenOrder(run))
    return ExitStatus::failure;
  run.files = FormsOf(fileSystem, invocation, errors, run.failed);
  // Each form takes the LIST from its first line.
  if (run.order != nullptr && run.files.size() > 1)
    run.order->ForSeveralForms();

  // "-" as FILE: standard input, read as it is where it is a regular file,
  // else copied aside so it can be read again; none where it is closed.
  std::unique_ptr<SpooledStandardInput> spooled;
  std::optional<StandardInputFileSystem> withStandardInput;
  if (std::ranges::find(invocation.files, standardInputName) != invocation.files.end()) {
    if (StandardInputClosed()) {
      ReportProblem(errors, standardInputName, texts::noInput);
      return ExitStatus::failure;
    }
    std::filesystem::path copy;
    if (!StandardInputReadAsItIs()) {
      std::string error;
      spooled = SpooledStandardInput::Spool(fileSystem, error);
      if (!spooled) {
        ReportProblem(errors, standardInputName, error);
        return ExitStatus::failure;
      }
      copy = spooled->Path();
    }
    withStandardInput.emplace(fileSystem, copy);
  }
  if (withStandardInput)
    run.fileSystem = &*withStandardInput;
  if (invocation.action == Invocation::Action::list)
    return RunList(run);
  return RunReorder(run);
}

bool Colored(const Invocation& invocation, bool outIsTerminal) {
  switch (invocation.color) {
    case Invocation::Color::always:
      return true;
    case Invocation::Color::never:
      return false;
    case Invocation::Color::automatic:
      break;
  }
  return outIsTerminal && !NoColorAsked();
}

ExitStatus Merge(const Invocation& invocation, FileSystem& fileSystem, std::ostream& errors) {
  return RunMerge(fileSystem, invocation, errors);
}

void ReportUsageError(const Invocation& invocation, std::ostream& errors) {
  errors << "dravik-cli: " << ShownText(invocation.error) << '\n';
  if (invocation.command == Invocation::Command::none) {
    errors << texts::tryProgramHelp;
  } else {
    errors << texts::tryCommandHelpStart << CommandName(invocation.command)
           << texts::tryCommandHelpEnd;
  }
  errors.flush();
}

}  // namespace

ExitStatus RunCommandLine(const std::vector<std::string>& arguments, FileSystem& fileSystem,
                          std::ostream& out, std::ostream& errors, bool outIsTerminal) {
  const Invocation invocation = ParseCommandLine(arguments);
  switch (invocation.action) {
    case Invocation::Action::showHelp:
      return WriteOutput(out, errors, "", UsageText(invocation.command)) ? ExitStatus::success
                                                                         : ExitStatus::failure;
    case Invocation::Action::showVersion:
      return WriteOutput(out, errors, "", versionText) ? ExitStatus::success : ExitStatus::failure;
    case Invocation::Action::usageError:
      ReportUsageError(invocation, errors);
      return ExitStatus::failure;
    case Invocation::Action::merge:
      return Merge(invocation, fileSystem, errors);
    case Invocation::Action::list:
    case Invocation::Action::sort:
    case Invocation::Action::reorder:
      return RunFiles(invocation, fileSystem, out, errors, Colored(invocation, outIsTerminal));
  }
  return ExitStatus::failure;
}

}  // namespace dravik::cli
