// SPDX-License-Identifier: BSD-2-Clause
#include "CommandLine.h"

#include "CliTexts.h"

#include <algorithm>
#include <optional>

namespace dravik::cli {
namespace {

using Command = Invocation::Command;

const std::vector<OptionSpec>& OptionTable() {
  static const std::vector<OptionSpec> table = {
      {.name = "--sorted",
       .commands = {Command::list},
       .summary = "list in the order sort would give"},
      {.name = "--json", .commands = {Command::list}, .summary = "print JSON"},
      {.name = "--check",
       .commands = {Command::sort, Command::reorder},
       .summary = "name the files that would change"},
      {.name = "--stdout",
       .commands = {Command::sort, Command::reorder},
       .summary = "print what would be written"},
      {.name = "--diff",
       .commands = {Command::sort, Command::reorder},
       .summary = "print what would change as a unified diff"},
      {.name = "--color",
       .value = "WHEN",
       .valueOptional = true,
       .commands = {Command::sort, Command::reorder},
       .choices = "auto always never",
       .summary = "colour the diff"},
      {.name = "--order",
       .value = "LIST",
       .commands = {Command::reorder},
       .summary = "the order, one name a line"},
      {.name = "--help",
       .commands = {Command::none, Command::list, Command::sort, Command::reorder, Command::merge},
       .summary = "print the help"},
      {.name = "-h",
       .commands = {Command::none, Command::list, Command::sort, Command::reorder, Command::merge},
       .summary = "print the help"},
      {.name = "--version", .commands = {Command::none}, .summary = "print the version"},
  };
  return table;
}

constexpr CommandSpec commandTable[] = {
    {Command::list, "list", "print the user functions of a form", "FILE"},
    {Command::sort, "sort", "sort the user functions of forms", "FILE..."},
    {Command::reorder, "reorder", "put the user functions in the order of a LIST", "FILE..."},
    {Command::merge, "merge", "merge two sides of a form (a git merge driver)", "BASE OURS THEIRS"},
};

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

bool IsOption(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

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

Command CommandNamed(std::string_view name) {
  for (const CommandSpec& spec : commandTable) {
    if (spec.name == name)
      return spec.command;
  }
  return Command::none;
}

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
  CommandParse(Command command, const std::vector<std::string>& arguments)
      : arguments_(arguments), name_(CommandName(command)) {
    invocation_.command = command;
    invocation_.action = ActionOf(command);
  }

  Invocation Run() {
    // --help wins over anything else on the line, so it always helps.
    const auto end = std::ranges::find(arguments_, "--");
    if (std::any_of(arguments_.begin() + 1, end, IsHelp))
      return Help(invocation_.command);
    bool optionsEnded = false;
    for (index_ = 1; index_ < arguments_.size(); ++index_) {
      const std::string& argument = arguments_[index_];
      if (optionsEnded || !IsOption(argument)) {
        invocation_.files.push_back(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (std::optional<std::string> error = Option(argument)) {
        return UsageError(invocation_.command, std::move(*error));
      }
    }
    if (std::optional<std::string> error = Check())
      return UsageError(invocation_.command, std::move(*error));
    return invocation_;
  }

 private:
  // Takes one option (and its value); what is wrong, if anything.
  std::optional<std::string> Option(const std::string& argument) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = std::string_view(argument).substr(0, equals);
    const OptionSpec* spec = FindOption(invocation_.command, name);
    if (spec == nullptr || (spec->value.empty() && equals != std::string::npos))
      return std::string(texts::unknownOption) + argument + "' for " + std::string(name_);
    if (spec->value.empty())
      return Switch(name);
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (spec->valueOptional) {
      value = "always";
    } else if (index_ + 1 < arguments_.size()) {
      value = arguments_[++index_];
    } else {
      return std::string(texts::missingValueAfter) + std::string(spec->value) + " after " +
             std::string(name);
    }
    return Valued(name, value);
  }

  std::optional<std::string> Switch(std::string_view name) {
    if (name == "--sorted") {
      invocation_.sorted = true;
    } else if (name == "--json") {
      invocation_.json = true;
    } else {
      invocation_.mode = name == "--check"    ? Invocation::Mode::check
                         : name == "--stdout" ? Invocation::Mode::toStdout
                                              : Invocation::Mode::diff;
      ++modes_;
    }
    return std::nullopt;
  }

  std::optional<std::string> Valued(std::string_view name, const std::string& value) {
    bool& given = name == "--order" ? orderGiven_ : colorGiven_;
    if (given)
      return std::string(name) + std::string(texts::givenTwice);
    given = true;
    if (name == "--order") {
      invocation_.order = value;
      return std::nullopt;
    }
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

  // What is wrong with the whole, once every argument is read.
  std::optional<std::string> Check() const {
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
    if (modes_ > 1)
      return std::string(texts::modesCombined);
    if (invocation_.mode == Invocation::Mode::toStdout && files.size() > 1)
      return std::string(name_) + std::string(texts::takesOneFile);
    return CheckStandardInput();
  }

  std::optional<std::string> CheckStandardInput() const {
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
  std::size_t index_ = 1;
  int modes_ = 0;
  bool orderGiven_ = false;
  bool colorGiven_ = false;
};

// help [COMMAND]: "--help" beside it changes nothing.
Invocation ParseHelp(const std::vector<std::string>& arguments) {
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

std::span<const OptionSpec> Options() {
  return OptionTable();
}

std::span<const CommandSpec> Commands() {
  return commandTable;
}

Invocation ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty())
    return UsageError(Command::none, std::string(texts::missingCommand));
  const std::string& first = arguments.front();
  if (const Command command = CommandNamed(first); command != Command::none)
    return CommandParse(command, arguments).Run();
  if (first == "help")
    return ParseHelp(arguments);
  if (IsHelp(first) || first == "--version") {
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
  if (IsOption(first))
    return UsageError(Command::none, std::string(texts::unknownOption) + first + "'");
  return UsageError(Command::none, std::string(texts::unknownCommand) + first + "'");
}

std::string_view CommandName(Command command) {
  for (const CommandSpec& spec : commandTable) {
    if (spec.command == command)
      return spec.name;
  }
  return "dravik-cli";
}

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
