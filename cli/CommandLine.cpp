// SPDX-License-Identifier: BSD-2-Clause
#include "CommandLine.h"

#include "CliTexts.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <optional>

namespace dravik::cli {
namespace {

using Command = Invocation::Command;

// The habits of formatters, after the options of each command.
std::vector<OptionSpec> FormatterOptions() {
  // The commands that change the order of functions. list is left out because it has no jobs to
  // share out and no notes to silence; --exclude names its commands itself since list takes it
  // too.
  const std::vector<Command> reordering = {Command::sort, Command::reorder};
  return {
      {.name = "--exclude",
       .value = "GLOB",
       .repeatable = true,
       .commands = {Command::list, Command::sort, Command::reorder},
       .summary = texts::excludeSummary},
      {.name = "-j", .value = "N", .commands = reordering, .summary = texts::jobsSummary},
      {.name = "-q", .commands = reordering, .summary = texts::quietSummary},
      {.name = "--quiet", .commands = reordering, .summary = texts::quietSummary},
      {.name = "-v", .commands = reordering, .summary = texts::verboseSummary},
      {.name = "--verbose", .commands = reordering, .summary = texts::verboseSummary},
  };
}

// Builds the table that drives the parser. A row with an empty value is a switch, one with
// valueOptional may stand alone and then means implied, and the rest need a value. Parse registers
// the rows of its command, so a new option needs a row here and a branch in Switch, Valued or
// MergeValued.
std::vector<OptionSpec> OptionsInOrder() {
  std::vector<OptionSpec> table = {
      {.name = "--sorted", .commands = {Command::list}, .summary = texts::sortedSummary},
      {.name = "--json", .commands = {Command::list}, .summary = texts::jsonSummary},
      {.name = "--check",
       .commands = {Command::sort, Command::reorder},
       .summary = texts::checkSummary},
      {.name = "--stdout",
       .commands = {Command::sort, Command::reorder},
       .summary = texts::stdoutSummary},
      {.name = "--diff",
       .commands = {Command::sort, Command::reorder},
       .summary = texts::diffSummary},
      {.name = "--color",
       .value = "WHEN",
       .valueOptional = true,
       .implied = "always",
       .commands = {Command::sort, Command::reorder},
       .choices = "auto always never",
       .summary = texts::colorSummary},
      {.name = "--order",
       .value = "LIST",
       .fileValue = true,
       .commands = {Command::reorder},
       .summary = texts::orderSummary},
      {.name = "--path",
       .value = "PATH",
       .fileValue = true,
       .commands = {Command::merge},
       .summary = texts::pathSummary},
      {.name = "--marker-size",
       .value = "N",
       .commands = {Command::merge},
       .summary = texts::markerSizeSummary},
      {.name = "-L",
       .value = "LABEL",
       .commands = {Command::merge},
       .summary = texts::labelSummary},
      {.name = "--style",
       .value = "STYLE",
       .commands = {Command::merge},
       .choices = "merge diff3 zdiff3",
       .summary = texts::styleSummary},
      {.name = "--help",
       .commands = {Command::none, Command::list, Command::sort, Command::reorder, Command::merge},
       .summary = texts::helpSummary},
      {.name = "-h",
       .commands = {Command::none, Command::list, Command::sort, Command::reorder, Command::merge},
       .summary = texts::helpSummary},
      {.name = "--version", .commands = {Command::none}, .summary = texts::versionSummary},
  };
  std::vector<OptionSpec> formatters = FormatterOptions();
  // The shared options go in front of --help, which keeps the help and version rows at the end.
  // The insertion may move the table's elements, so the iterator must not be used afterwards.
  const auto help = std::ranges::find(table, std::string_view("--help"), &OptionSpec::name);
  table.insert(help, formatters.begin(), formatters.end());
  return table;
}

// Built on the first call and then kept unchanged for the rest of the run. FindOption hands out
// pointers into it, and the parser uses its names as map keys, so it must not become a temporary.
const std::vector<OptionSpec>& OptionTable() {
  static const std::vector<OptionSpec> table = OptionsInOrder();
  return table;
}

// The link between a command's enum value and its word, read in both directions by CommandNamed
// and CommandName. Command::none has no row, which leaves it free to mean "no such command"; help
// has none either and is handled apart.
constexpr CommandSpec commandTable[] = {
    {Command::list, "list", texts::listSummary, "FILE"},
    {Command::sort, "sort", texts::sortSummary, "FILE..."},
    {Command::reorder, "reorder", texts::reorderSummary, "FILE..."},
    {Command::merge, "merge", texts::mergeSummary, "BASE OURS THEIRS"},
};

// The command is kept with the error, so the caller still knows which command's help to point to;
// it is none when the first word named no command.
Invocation UsageError(Command command, std::string error) {
  Invocation invocation;
  invocation.action = Invocation::Action::usageError;
  invocation.command = command;
  invocation.error = std::move(error);
  return invocation;
}

Invocation Help(Command command) {
  Invocation invocation;
  invocation.action = Invocation::Action::showHelp;
  invocation.command = command;
  return invocation;
}

bool IsHelp(std::string_view argument) {
  return argument == "--help" || argument == "-h";
}

// A lone "-" is not an option, as it stands for standard input; hence the test for more than one
// character.
bool IsOption(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

// Has no default label, so compilers that check enum switches can point out a command added
// without an action.
Invocation::Action ActionOf(Command command) {
  switch (command) {
    case Command::list:
      return Invocation::Action::list;
    case Command::sort:
      return Invocation::Action::sort;
    case Command::reorder:
      return Invocation::Action::reorder;
    case Command::merge:
      return Invocation::Action::merge;
    case Command::none:
      break;
  }
  return Invocation::Action::usageError;
}

// Compares whole words and letter case, so neither "Sort" nor "sor" is found; both give none.
Command CommandNamed(std::string_view name) {
  for (const CommandSpec& spec : commandTable) {
    if (spec.name == name)
      return spec.command;
  }
  return Command::none;
}

// The same name can be known and still give null: --order is found for reorder but not for sort.
const OptionSpec* FindOption(Command command, std::string_view name) {
  for (const OptionSpec& spec : OptionTable()) {
    if (spec.name == name && std::ranges::find(spec.commands, command) != spec.commands.end())
      return &spec;
  }
  return nullptr;
}

// The command line of one command as it is read.
class CommandParse {
 public:
  // Keeps a reference to the arguments, which must outlive this object; element 0 is the command
  // word itself. The name is a view of a literal in the command table.
  CommandParse(Command command, const std::vector<std::string>& arguments)
      : arguments_(arguments), name_(CommandName(command)) {
    invocation_.command = command;
    invocation_.action = ActionOf(command);
  }

  Invocation Run() {
    // --help wins over anything else on the line, so it always helps.
    const auto end = std::ranges::find(arguments_, "--");
    // The search starts after the command word and stops at "--", behind which --help is a file
    // name. A --help in the place of an option's value counts as well.
    if (std::any_of(arguments_.begin() + 1, end, IsHelp))
      return Help(invocation_.command);
    if (std::optional<std::string> error = Parse())
      return UsageError(invocation_.command, std::move(*error));
    // Has to follow Parse, as it judges the files, mode and flags that Parse fills in. The first
    // error found is the only one reported.
    if (std::optional<std::string> error = Check())
      return UsageError(invocation_.command, std::move(*error));
    return invocation_;
  }

 private:
  std::string UnknownOption(std::string_view argument) const {
    return std::string(texts::unknownOption) + std::string(argument) + "' for " +
           std::string(name_);
  }

  // CLI11 reads the words after the command, each option of the table that
  // the command takes bound to what it collects; what is wrong, if anything.
  std::optional<std::string> Parse() {
    // A switch given a value is no option of ours (CLI11 would try to read
    // the value as true or false).
    for (std::size_t index = 1; index < arguments_.size() && arguments_[index] != "--"; ++index) {
      const std::string& argument = arguments_[index];
      // Cuts the word at "=", or takes it whole when there is none. For --check=1 the name is
      // --check, a switch without a value, so the word is refused; --color=never passes because
      // its row has a value.
      const OptionSpec* spec =
          FindOption(invocation_.command, std::string_view(argument).substr(0, argument.find('=')));
      if (spec != nullptr && spec->value.empty() && argument.find('=') != std::string::npos)
        return UnknownOption(argument);
    }
    CLI::App app;
    // Called without a name, this removes CLI11's own help option; Run has already dealt with
    // --help.
    app.set_help_flag();
    // Leaves unknown options in remaining() instead of throwing, so they can be reported in this
    // program's words.
    app.allow_extras();
    // Only a word that starts with '-' is an option, on Windows too:
    // "/tmp/x/Form1.wxf" and "/?" are paths there as anywhere.
    app.allow_windows_style_options(false);
    // CLI11 stores references to these map entries and fills them during parse. A std::map does
    // not move its entries when others are added; a container that does would leave the references
    // dangling. Both maps must live until Collected has read them.
    std::map<std::string_view, int> switches;
    std::map<std::string_view, std::vector<std::string>> values;
    // Options of other commands are not registered, so --order given to sort ends up among the
    // extras and is reported as unknown.
    for (const OptionSpec& spec : OptionTable()) {
      if (IsHelp(spec.name) ||
          std::ranges::find(spec.commands, invocation_.command) == spec.commands.end())
        continue;
      const std::string name(spec.name);
      if (spec.value.empty()) {
        // Bound to an int, the flag counts how often it was given.
        app.add_flag(name, switches[spec.name]);
      } else if (spec.valueOptional) {
        // CLI11's notation for a flag with a default, here --color{always}. A bare --color gives
        // "always" and --color=never gives "never"; in "--color never" the second word is left to
        // be a FILE.
        app.add_flag(name + "{" + std::string(spec.implied) + "}", values[spec.name]);
      } else {
        // Each use takes exactly one word, and repeated uses are all kept so that Collected can
        // judge them. Without allow_extra_args(false) an option bound to a vector could go on
        // taking words: in "--order order.txt Form1.wxf" the form would be lost to --order.
        app.add_option(name, values[spec.name])
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->allow_extra_args(false);
      }
    }
    app.add_option("files", invocation_.files);
    // CLI11 takes the words last first.
    std::vector<std::string> words(arguments_.rbegin(), arguments_.rend() - 1);
    // ArgumentMismatch derives from ParseError, so it must be caught first or a missing value
    // would be reported in CLI11's words.
    try {
      app.parse(words);
    } catch (const CLI::ArgumentMismatch& mismatch) {
      return MissingValue(mismatch.what());
    } catch (const CLI::ParseError& error) {
      return std::string(error.what());
    }
    // The separator "--" may be among what is left over and is no error; the first other word is
    // reported.
    for (const std::string& extra : app.remaining()) {
      if (extra != "--")
        return UnknownOption(extra);
    }
    return Collected(switches, values);
  }

  // "--order: 1 required TEXT missing": the option's own words for it.
  static std::string MissingValue(std::string_view what) {
    // The colon belongs to the comparison, so one option's name cannot match the start of a longer
    // one. "--order: ..." becomes "missing LIST after --order"; a message that fits no row is
    // passed on as it is.
    for (const OptionSpec& spec : OptionTable()) {
      if (!spec.value.empty() && what.starts_with(std::string(spec.name) + ":"))
        return std::string(texts::missingValueAfter) + std::string(spec.value) + " after " +
               std::string(spec.name);
    }
    return std::string(what);
  }

  // Turns the raw counts and values into the invocation. The maps are walked in byte order of the
  // names, not in the order typed: with "-j 0 --color=red" the bad colour is reported, as
  // "--color" sorts before "-j". Values of one option keep their order.
  std::optional<std::string> Collected(
      const std::map<std::string_view, int>& switches,
      const std::map<std::string_view, std::vector<std::string>>& values) {
    for (const auto& [name, count] : switches) {
      for (int given = 0; given < count; ++given)
        Switch(name);
    }
    for (const auto& [name, given] : values) {
      // Treated before the duplicate check because -L may be repeated, but only up to three times,
      // which the table's repeatable cannot express.
      if (name == "-L") {
        if (given.size() > 3)
          return std::string(texts::labelsAtMostThree);
        invocation_.merge.labels = given;
        continue;
      }
      // The lookup cannot give null here: the keys were taken from the rows of this very command.
      if (given.size() > 1 && !FindOption(invocation_.command, name)->repeatable)
        return std::string(name) + std::string(texts::givenTwice);
      // An option that was not given has an empty list, so its setting keeps its initial value.
      for (const std::string& value : given) {
        if (std::optional<std::string> error = Valued(name, value))
          return error;
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> MergeValued(std::string_view name, const std::string& value) {
    Invocation::Merge& merge = invocation_.merge;
    if (name == "--path") {
      merge.path = value;
      return std::nullopt;
    }
    if (name == "--marker-size") {
      int size = 0;
      // At most four digits are let through, so std::stoi can neither throw nor overflow. Anything
      // else leaves size at 0, and the one test below then refuses both "abc" and "0".
      const bool number = !value.empty() && value.size() <= 4 &&
                          std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
      if (number)
        size = std::stoi(value);
      if (size < 1)
        return std::string(texts::badMarkerSize) + value + "'";
      merge.markerSize = size;
      return std::nullopt;
    }
    if (value == "merge")
      merge.style = Invocation::ConflictStyle::merge;
    else if (value == "diff3")
      merge.style = Invocation::ConflictStyle::diff3;
    else if (value == "zdiff3")
      merge.style = Invocation::ConflictStyle::zdiff3;
    else
      return std::string(texts::badStyle) + value + "'";
    return std::nullopt;
  }

  void Switch(std::string_view name) {
    if (name == "--sorted") {
      invocation_.sorted = true;
    } else if (name == "--json") {
      invocation_.json = true;
    } else if (name == "-q" || name == "--quiet") {
      invocation_.quiet = true;
    } else if (name == "-v" || name == "--verbose") {
      invocation_.verbose = true;
    } else {
      // Whatever is left is taken for --diff, so a new switch needs a branch of its own above this
      // one.
      invocation_.mode = name == "--check"    ? Invocation::Mode::check
                         : name == "--stdout" ? Invocation::Mode::toStdout
                                              : Invocation::Mode::diff;
      // The last mode given overwrites the earlier one; the count is what lets CheckOptions notice
      // that there were several.
      ++modes_;
    }
  }

  // Sends each value to its setting by name. --color has no test of its own and takes what falls
  // through, so a new option must be handled before that point.
  std::optional<std::string> Valued(std::string_view name, const std::string& value) {
    if (name == "--path" || name == "--marker-size" || name == "--style")
      return MergeValued(name, value);
    if (name == "--order") {
      orderGiven_ = true;
      invocation_.order = value;
      return std::nullopt;
    }
    if (name == "--exclude") {
      invocation_.excludes.push_back(value);
      return std::nullopt;
    }
    if (name == "-j")
      return Jobs(value);
    // Set for auto as well, so that --color without --diff is noticed whatever its value.
    colorGiven_ = true;
    if (value == "auto") {
      invocation_.color = Invocation::Color::automatic;
    } else if (value == "always") {
      invocation_.color = Invocation::Color::always;
    } else if (value == "never") {
      invocation_.color = Invocation::Color::never;
    } else {
      return std::string(texts::badColor) + value + "'";
    }
    return std::nullopt;
  }

  // A count of one or more (the runner takes as many as it can of a large one).
  std::optional<std::string> Jobs(const std::string& value) {
    const bool digits = !value.empty() && std::ranges::all_of(value, [](char character) {
      return character >= '0' && character <= '9';
    });
    // Skips leading zeros: "007" gives 7, while "000" has no other digit and is refused as a count
    // of zero.
    const std::size_t significant = value.find_first_not_of('0');
    if (!digits || significant == std::string::npos)
      return std::string(texts::badJobs) + value + "'";
    const std::string_view number = std::string_view(value).substr(significant);
    // More than six significant digits means at least 1,000,000, so the value is capped without
    // being converted and std::stoul cannot overflow. "1234567" gives 1,000,000 and "999999" stays
    // as it is.
    constexpr unsigned most = 1'000'000;
    invocation_.jobs =
        number.size() > 6 ? most : static_cast<unsigned>(std::stoul(std::string(number)));
    return std::nullopt;
  }

  // What is wrong with the whole, once every argument is read.
  std::optional<std::string> Check() const {
    // Goes from what the command cannot do without to how its options fit together. The merge
    // count comes before the test for no files, so merge without files is told that it takes
    // three.
    const Command command = invocation_.command;
    const std::vector<std::string>& files = invocation_.files;
    if (command == Command::reorder && !orderGiven_)
      return std::string(texts::missingOrder);
    if (command == Command::merge && files.size() != 3)
      return std::string(texts::mergeTakesThree);
    if (files.empty())
      return std::string(texts::missingFile) + std::string(name_);
    if (command == Command::list && files.size() > 1)
      return std::string(texts::listTakesOneFile);
    if (std::optional<std::string> error = CheckOptions())
      return error;
    return CheckStandardInput();
  }

  // Options that do not go together.
  std::optional<std::string> CheckOptions() const {
    // Tested first, because the checks below rely on mode and it holds just the last of several.
    if (modes_ > 1)
      return std::string(texts::modesCombined);
    if (colorGiven_ && invocation_.mode != Invocation::Mode::diff)
      return std::string(texts::colorWithoutDiff);
    if (invocation_.quiet && invocation_.verbose)
      return std::string(texts::quietAndVerbose);
    // Counts words, not forms: a directory is one FILE here however many forms lie below it.
    if (invocation_.mode == Invocation::Mode::toStdout && invocation_.files.size() > 1)
      return std::string(name_) + std::string(texts::takesOneFile);
    return std::nullopt;
  }

  std::optional<std::string> CheckStandardInput() const {
    // The duplicate test comes before the look at the command, so it covers merge too. The rules
    // after it concern sort and reorder alone.
    const auto count = std::ranges::count(invocation_.files, standardInputName);
    if (count > 1)
      return std::string(texts::standardInputTwice);
    const bool reorders =
        invocation_.command == Command::sort || invocation_.command == Command::reorder;
    if (count == 0 || !reorders)
      return std::nullopt;
    if (invocation_.mode == Invocation::Mode::save)
      return std::string(texts::standardInputNotSaved);
    if (invocation_.order == standardInputName)
      return std::string(texts::standardInputListAndFile);
    return std::nullopt;
  }

  const std::vector<std::string>& arguments_;
  std::string_view name_;
  Invocation invocation_;
  int modes_ = 0;
  // Kept apart from the order itself, so that presence does not depend on the text of the value.
  bool orderGiven_ = false;
  bool colorGiven_ = false;
};

// help [COMMAND]: "--help" beside it changes nothing.
Invocation ParseHelp(const std::vector<std::string>& arguments) {
  // The words after "help" without --help and -h, so "help sort --help" shows the help of sort.
  // More than one word left is an error even when the first is a command.
  std::vector<std::string> rest;
  std::copy_if(arguments.begin() + 1, arguments.end(), std::back_inserter(rest),
               [](const std::string& argument) { return !IsHelp(argument); });
  if (rest.size() > 1)
    return UsageError(Command::none, std::string(texts::helpTakesOneCommand));
  if (rest.empty())
    return Help(Command::none);
  const Command command = CommandNamed(rest.front());
  if (command == Command::none)
    return UsageError(Command::none, std::string(texts::unknownCommand) + rest.front() + "'");
  return Help(command);
}

}  // namespace

// A view of the static table, so the caller may keep it for the whole run.
std::span<const OptionSpec> Options() {
  return OptionTable();
}

std::span<const CommandSpec> Commands() {
  return commandTable;
}

// Expects the arguments without the program's name, the command first. Commands are tried before
// help, --help and --version, and a word that is none of these becomes a usage error rather than a
// file name.
Invocation ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty())
    return UsageError(Command::none, std::string(texts::missingCommand));
  const std::string& first = arguments.front();
  if (const Command command = CommandNamed(first); command != Command::none)
    return CommandParse(command, arguments).Run();
  if (first == "help")
    return ParseHelp(arguments);
  if (IsHelp(first) || first == "--version") {
    // Before a command, --help and --version must stand alone; after a command, --help wins over
    // the other words instead.
    if (arguments.size() > 1) {
      return UsageError(Command::none,
                        std::string(texts::unexpectedArgument) + arguments[1] + "' after " + first);
    }
    if (IsHelp(first))
      return Help(Command::none);
    Invocation invocation;
    invocation.action = Invocation::Action::showVersion;
    return invocation;
  }
  // Both ends are usage errors; the dash only decides whether the word is called an option or a
  // command. A lone "-" is reported as an unknown command.
  if (IsOption(first))
    return UsageError(Command::none, std::string(texts::unknownOption) + first + "'");
  return UsageError(Command::none, std::string(texts::unknownCommand) + first + "'");
}

std::string_view CommandName(Command command) {
  for (const CommandSpec& spec : commandTable) {
    if (spec.command == command)
      return spec.name;
  }
  // Reached for none, so a message about the line as a whole can still name the program.
  return "dravik-cli";
}

// none gives the text of the whole program, which is what --help without a command shows.
std::string_view UsageText(Command command) {
  switch (command) {
    case Command::list:
      return texts::listUsage;
    case Command::sort:
      return texts::sortUsage;
    case Command::reorder:
      return texts::reorderUsage;
    case Command::merge:
      return texts::mergeUsage;
    case Command::none:
      break;
  }
  return texts::programUsage;
}

}  // namespace dravik::cli
