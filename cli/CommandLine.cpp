// SPDX-License-Identifier: BSD-2-Clause
#include "CommandLine.h"

#include <algorithm>

namespace dravik::cli {
namespace {

constexpr std::string_view programUsage =
    "Usage: dravik-cli list [--sorted] [--json] FILE\n"
    "       dravik-cli sort [--check | --stdout | --diff] FILE...\n"
    "       dravik-cli reorder --order LIST [--check | --stdout | --diff] FILE...\n"
    "       dravik-cli help [COMMAND] | --help | -h | --version\n"
    "\n"
    "Lists and reorders the user functions of Power++ .wxf form files, loading\n"
    "and saving exactly as the Dravik window does. A FILE of \"-\" is standard\n"
    "input (for list, --check, --stdout and --diff).\n"
    "Run 'dravik-cli COMMAND --help' for the options of a command.\n"
    "\n"
    "Exit status: 0 success (nothing to change for --check and --diff),\n"
    "1 --check or --diff found a file to change, 2 a usage error or a file\n"
    "that could not be loaded, reordered or saved (that file is left as it was).\n";

constexpr std::string_view listUsage =
    "Usage: dravik-cli list [--sorted] [--json] FILE\n"
    "\n"
    "Prints the user functions of FILE (\"-\": standard input) in file order,\n"
    "one name per line. Names are the file's bytes read as Latin-1 and printed\n"
    "as UTF-8, except that the bytes 00-1F, 7F-9F and the backslash are printed\n"
    "as \\xHH (two lower-case hex digits): no name can drive the terminal, and\n"
    "the output is a LIST for 'dravik-cli reorder --order'.\n"
    "\n"
    "  --sorted  list them as sort would order them: the first two functions\n"
    "            without a prototype block held back in front (normally the\n"
    "            constructor and the destructor; the one whose name begins\n"
    "            with \"~\" second), then all others by name\n"
    "  --json    print one JSON object with the function section's first and\n"
    "            last line and each function's name, lines and whether a\n"
    "            prototype block follows it (names decoded as Latin-1, no\n"
    "            \\xHH escapes)\n"
    "  --help    print this help (also -h)\n"
    "\n"
    "Exit status: 0 success, 2 a usage error or a file that could not be loaded.\n";

constexpr std::string_view sortUsage =
    "Usage: dravik-cli sort FILE...\n"
    "       dravik-cli sort --check FILE...\n"
    "       dravik-cli sort --stdout FILE\n"
    "       dravik-cli sort --diff FILE...\n"
    "\n"
    "Sorts the user functions of each FILE as Sort then Save in the window\n"
    "would: the first two functions without a prototype block are held back\n"
    "in front (normally the constructor and the destructor; the one whose\n"
    "name begins with \"~\" goes second), all others follow by name (A-Z as\n"
    "a-z, other bytes by value, equal names in file order). The previous\n"
    "file stays beside it with the extension \".bak\"; an older .bak is\n"
    "replaced. A file whose bytes the save would not change is left alone:\n"
    "not rewritten, no .bak made or replaced, its modification time kept.\n"
    "A file that would divide into functions differently once saved in the\n"
    "new order (a listed prototype block right after a function without\n"
    "one, or a function without end line that is no longer last) is refused\n"
    "and left as it was. A file that fails is reported and the others are\n"
    "still sorted.\n"
    "\n"
    "  --check   write nothing; print the name of each FILE whose bytes a sort\n"
    "            would change, and exit with status 1 if there is one. The\n"
    "            comparison is of bytes, line ends included: a save writes\n"
    "            CR LF, so a sorted file with LF line ends is named too, as is\n"
    "            one with empty lines between functions (a save drops them)\n"
    "  --stdout  write nothing to disk; print the bytes a sort would write\n"
    "            (one FILE)\n"
    "  --diff    write nothing; print what a sort would change as a unified\n"
    "            diff (diff -u, headers \"--- FILE\" and \"+++ FILE\", three\n"
    "            lines of context; 'patch -p0' applies it), nothing for a file\n"
    "            that would not change; exit status as for --check. A file\n"
    "            larger than 4 MiB is refused as too large to diff\n"
    "  --help    print this help (also -h)\n"
    "\n"
    "A FILE of \"-\" reads standard input (with --check, --stdout or --diff).\n"
    "\n"
    "Exit status: 0 success (nothing to change for --check and --diff),\n"
    "1 --check or --diff found a file to change, 2 a usage error or a file\n"
    "that could not be loaded, sorted or saved (that file is left as it was).\n";

constexpr std::string_view reorderUsage =
    "Usage: dravik-cli reorder --order LIST FILE...\n"
    "       dravik-cli reorder --order LIST --check FILE...\n"
    "       dravik-cli reorder --order LIST --stdout FILE\n"
    "       dravik-cli reorder --order LIST --diff FILE...\n"
    "\n"
    "Puts the user functions of each FILE in the order LIST gives and saves\n"
    "it as sort does (the previous file kept as .bak; a file whose bytes\n"
    "would not change left alone; a file that would divide into functions\n"
    "differently refused). LIST is a file (\"-\": standard input) of one\n"
    "name per line, written as 'dravik-cli list' prints them, so\n"
    "\n"
    "    dravik-cli list Form1.wxf > order.txt\n"
    "    (edit order.txt)\n"
    "    dravik-cli reorder --order order.txt Form1.wxf\n"
    "\n"
    "Each line ends with LF (a CR before it is dropped; the last LF may be\n"
    "missing); an empty line is an empty name. \\x and two hex digits stand\n"
    "for that byte, every other character for its Latin-1 byte; a line that\n"
    "is not UTF-8 or holds a character beyond U+00FF is refused. A name that\n"
    "occurs several times maps its k-th line to the k-th function of that\n"
    "name in the file. LIST must name every function of FILE exactly once:\n"
    "otherwise nothing is written and the first missing or unknown name is\n"
    "reported.\n"
    "\n"
    "  --order LIST  the order (also --order=LIST); required\n"
    "  --check       write nothing; print the name of each FILE whose bytes\n"
    "                the reorder would change (compared byte for byte, line\n"
    "                ends included), and exit with status 1 if there is one\n"
    "  --stdout      write nothing to disk; print the bytes the reorder would\n"
    "                write (one FILE)\n"
    "  --diff        write nothing; print what the reorder would change as a\n"
    "                unified diff, as 'sort --diff' does\n"
    "  --help        print this help (also -h)\n"
    "\n"
    "A FILE of \"-\" reads standard input (with --check, --stdout or --diff,\n"
    "and when LIST is not \"-\" too).\n"
    "\n"
    "Exit status: 0 success (nothing to change for --check and --diff),\n"
    "1 --check or --diff found a file to change, 2 a usage error, a LIST that\n"
    "cannot be used, or a file that could not be loaded, reordered or saved\n"
    "(that file is left as it was).\n";

Invocation UsageError(Invocation::Command command, std::string error) {
  Invocation invocation;
  invocation.action = Invocation::Action::usageError;
  invocation.command = command;
  invocation.error = std::move(error);
  return invocation;
}

bool IsHelp(std::string_view argument) {
  return argument == "--help" || argument == "-h";
}

std::string_view CommandName(Invocation::Command command) {
  switch (command) {
    case Invocation::Command::list:
      return "list";
    case Invocation::Command::sort:
      return "sort";
    case Invocation::Command::reorder:
      return "reorder";
    case Invocation::Command::none:
      break;
  }
  return "dravik-cli";
}

Invocation::Action ActionOf(Invocation::Command command) {
  switch (command) {
    case Invocation::Command::list:
      return Invocation::Action::list;
    case Invocation::Command::sort:
      return Invocation::Action::sort;
    case Invocation::Command::reorder:
      return Invocation::Action::reorder;
    case Invocation::Command::none:
      break;
  }
  return Invocation::Action::usageError;
}

Invocation::Command CommandNamed(std::string_view name) {
  if (name == "list")
    return Invocation::Command::list;
  if (name == "sort")
    return Invocation::Command::sort;
  if (name == "reorder")
    return Invocation::Command::reorder;
  return Invocation::Command::none;
}

Invocation ParseCommandArguments(Invocation::Command command,
                                 const std::vector<std::string>& arguments) {
  Invocation invocation;
  invocation.command = command;
  invocation.action = ActionOf(command);
  const std::string commandName(CommandName(command));

  // --help wins over anything else on the line, so it always helps.
  for (std::size_t index = 1; index < arguments.size() && arguments[index] != "--"; ++index) {
    if (IsHelp(arguments[index])) {
      invocation.action = Invocation::Action::showHelp;
      return invocation;
    }
  }

  const bool reorders =
      command == Invocation::Command::sort || command == Invocation::Command::reorder;
  bool optionsEnded = false;
  bool orderGiven = false;
  int modes = 0;
  const auto setMode = [&](Invocation::Mode mode) {
    invocation.mode = mode;
    ++modes;
  };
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
    } else if (reorders && argument == "--check") {
      setMode(Invocation::Mode::check);
    } else if (reorders && argument == "--stdout") {
      setMode(Invocation::Mode::toStdout);
    } else if (reorders && argument == "--diff") {
      setMode(Invocation::Mode::diff);
    } else if (command == Invocation::Command::reorder &&
               (argument == "--order" || argument.starts_with("--order="))) {
      if (orderGiven)
        return UsageError(command, "--order given twice");
      if (argument == "--order") {
        if (index + 1 == arguments.size())
          return UsageError(command, "missing LIST after --order");
        invocation.order = arguments[++index];
      } else {
        invocation.order = argument.substr(std::string_view("--order=").size());
      }
      orderGiven = true;
    } else {
      return UsageError(command, "unknown option '" + argument + "' for " + commandName);
    }
  }

  if (command == Invocation::Command::reorder && !orderGiven)
    return UsageError(command, "missing --order LIST for reorder");
  if (invocation.files.empty())
    return UsageError(command, "missing FILE for " + commandName);
  if (command == Invocation::Command::list && invocation.files.size() > 1)
    return UsageError(command, "list takes one FILE");
  if (modes > 1)
    return UsageError(command, "--check, --stdout and --diff cannot be combined");
  if (invocation.mode == Invocation::Mode::toStdout && invocation.files.size() > 1)
    return UsageError(command, commandName + " --stdout takes one FILE");
  const auto fromStandardInput =
      std::count(invocation.files.begin(), invocation.files.end(), standardInputName);
  if (fromStandardInput > 1)
    return UsageError(command, "standard input (\"-\") can be read only once");
  if (fromStandardInput == 1 && reorders) {
    if (invocation.mode == Invocation::Mode::save) {
      return UsageError(command,
                        "standard input (\"-\") cannot be saved; use --stdout, --check or --diff");
    }
    if (invocation.order == standardInputName)
      return UsageError(command, "standard input (\"-\") cannot be both LIST and FILE");
  }
  return invocation;
}

}  // namespace

Invocation ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty())
    return UsageError(Invocation::Command::none, "missing command");
  const std::string& first = arguments.front();
  if (const Invocation::Command command = CommandNamed(first);
      command != Invocation::Command::none) {
    return ParseCommandArguments(command, arguments);
  }
  if (first == "help") {
    Invocation invocation;
    invocation.action = Invocation::Action::showHelp;
    if (arguments.size() > 2)
      return UsageError(Invocation::Command::none, "help takes at most one COMMAND");
    if (arguments.size() == 2) {
      invocation.command = CommandNamed(arguments[1]);
      if (invocation.command == Invocation::Command::none)
        return UsageError(Invocation::Command::none, "unknown command '" + arguments[1] + "'");
    }
    return invocation;
  }
  if (IsHelp(first) || first == "--version") {
    if (arguments.size() > 1) {
      return UsageError(Invocation::Command::none,
                        "unexpected argument '" + arguments[1] + "' after " + first);
    }
    Invocation invocation;
    invocation.action =
        IsHelp(first) ? Invocation::Action::showHelp : Invocation::Action::showVersion;
    return invocation;
  }
  if (first.size() > 1 && first.front() == '-')
    return UsageError(Invocation::Command::none, "unknown option '" + first + "'");
  return UsageError(Invocation::Command::none, "unknown command '" + first + "'");
}

std::string_view UsageText(Invocation::Command command) {
  switch (command) {
    case Invocation::Command::list:
      return listUsage;
    case Invocation::Command::sort:
      return sortUsage;
    case Invocation::Command::reorder:
      return reorderUsage;
    case Invocation::Command::none:
      break;
  }
  return programUsage;
}

}  // namespace dravik::cli
