#include "CommandLine.h"

namespace dravik::cli {
namespace {

constexpr std::string_view programUsage =
    "Usage: dravik-cli list [--sorted] [--json] FILE\n"
    "       dravik-cli sort FILE...\n"
    "       dravik-cli sort --check FILE...\n"
    "       dravik-cli sort --stdout FILE\n"
    "       dravik-cli --help | --version\n"
    "\n"
    "Lists and sorts the user functions of Power++ .wxf form files.\n"
    "Run 'dravik-cli COMMAND --help' for the options of a command.\n"
    "\n"
    "Exit status: 0 success, 1 'sort --check' found a file to change,\n"
    "2 a usage error or a file that could not be loaded or saved.\n";

constexpr std::string_view listUsage =
    "Usage: dravik-cli list [--sorted] [--json] FILE\n"
    "\n"
    "Prints the user functions of FILE in list order, one name per line.\n"
    "\n"
    "  --sorted  list them as Sort would: constructor and destructor first,\n"
    "            then the others by name\n"
    "  --json    print one JSON object with the function section's first and\n"
    "            last line and each function's name, lines and whether a\n"
    "            prototype block follows it (names decoded as Latin-1)\n"
    "  --help    print this help\n";

constexpr std::string_view sortUsage =
    "Usage: dravik-cli sort FILE...\n"
    "       dravik-cli sort --check FILE...\n"
    "       dravik-cli sort --stdout FILE\n"
    "\n"
    "Sorts the user functions of each FILE as Sort then Save would, keeping\n"
    "the previous file beside it with the extension \".bak\". A file that\n"
    "fails is reported and the others are still sorted.\n"
    "\n"
    "  --check   write nothing; print the name of each FILE that sorting\n"
    "            would change, and exit with status 1 if there is one\n"
    "  --stdout  write nothing to disk; print the bytes sorting would write\n"
    "  --help    print this help\n";

Invocation UsageError(Invocation::Command command, std::string error) {
  Invocation invocation;
  invocation.action = Invocation::Action::usageError;
  invocation.command = command;
  invocation.error = std::move(error);
  return invocation;
}

Invocation ParseCommandArguments(Invocation::Command command,
                                 const std::vector<std::string>& arguments) {
  Invocation invocation;
  invocation.command = command;
  invocation.action =
      command == Invocation::Command::list ? Invocation::Action::list : Invocation::Action::sort;
  const std::string_view commandName = command == Invocation::Command::list ? "list" : "sort";

  // --help wins over anything else on the line, so it always helps.
  for (std::size_t index = 1; index < arguments.size() && arguments[index] != "--"; ++index) {
    if (arguments[index] == "--help") {
      invocation.action = Invocation::Action::showHelp;
      return invocation;
    }
  }

  bool optionsEnded = false;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    const bool isOption = !optionsEnded && argument.size() > 1 && argument.front() == '-';
    if (!isOption) {
      invocation.files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (command == Invocation::Command::list && argument == "--sorted") {
      invocation.sorted = true;
    } else if (command == Invocation::Command::list && argument == "--json") {
      invocation.json = true;
    } else if (command == Invocation::Command::sort && argument == "--check") {
      invocation.check = true;
    } else if (command == Invocation::Command::sort && argument == "--stdout") {
      invocation.toStdout = true;
    } else {
      return UsageError(command,
                        "unknown option '" + argument + "' for " + std::string(commandName));
    }
  }

  if (invocation.files.empty()) {
    return UsageError(command, "missing FILE for " + std::string(commandName));
  }
  if (command == Invocation::Command::list && invocation.files.size() > 1) {
    return UsageError(command, "list takes one FILE");
  }
  if (invocation.check && invocation.toStdout) {
    return UsageError(command, "--check and --stdout cannot be combined");
  }
  if (invocation.toStdout && invocation.files.size() > 1) {
    return UsageError(command, "sort --stdout takes one FILE");
  }
  return invocation;
}

}  // namespace

Invocation ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    return UsageError(Invocation::Command::none, "missing command");
  }
  const std::string& first = arguments.front();
  if (first == "list") {
    return ParseCommandArguments(Invocation::Command::list, arguments);
  }
  if (first == "sort") {
    return ParseCommandArguments(Invocation::Command::sort, arguments);
  }
  if (first == "--help" || first == "--version") {
    if (arguments.size() > 1) {
      return UsageError(Invocation::Command::none,
                        "unexpected argument '" + arguments[1] + "' after " + first);
    }
    Invocation invocation;
    invocation.action =
        first == "--help" ? Invocation::Action::showHelp : Invocation::Action::showVersion;
    return invocation;
  }
  if (first.size() > 1 && first.front() == '-') {
    return UsageError(Invocation::Command::none, "unknown option '" + first + "'");
  }
  return UsageError(Invocation::Command::none, "unknown command '" + first + "'");
}

std::string_view UsageText(Invocation::Command command) {
  switch (command) {
    case Invocation::Command::list:
      return listUsage;
    case Invocation::Command::sort:
      return sortUsage;
    case Invocation::Command::none:
      break;
  }
  return programUsage;
}

}  // namespace dravik::cli
