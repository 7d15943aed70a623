// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "DravikVersion.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::cli {

// What the user asked for, as read from the arguments (the program name
// left out). Parsing never touches a file.
struct Invocation {
  enum class Action { list, sort, reorder, merge, showHelp, showVersion, usageError };
  enum class Command { none, list, sort, reorder, merge };
  // What sort and reorder do with each file.
  enum class Mode { save, check, toStdout, diff };
  enum class Color { automatic, always, never };
  enum class ConflictStyle { merge, diff3, zdiff3 };
  // What merge is told of the form and its conflict markers (git's %P and
  // %L, and git merge-file's -L).
  struct Merge {
    std::string path;  // --path: the form's name in messages and labels
    int markerSize = 7;
    std::vector<std::string> labels;  // -L: ours, base, theirs
    std::optional<ConflictStyle> style;
  };

  Action action = Action::usageError;
  // The command the help or the usage error is about; none for the program.
  Command command = Command::none;
  bool sorted = false;  // list --sorted
  bool json = false;    // list --json
  Mode mode = Mode::save;
  Color color = Color::automatic;  // --diff --color
  std::string order;               // reorder --order LIST; "-" for standard input
  Merge merge;
  bool quiet = false;    // -q: only errors
  bool verbose = false;  // -v: a line per file and a summary
  // --exclude: patterns of paths under a directory argument to leave out.
  std::vector<std::string> excludes;
  // -j: how many files at once; 0 when not given (one for each core).
  unsigned jobs = 0;
  // The files; for merge BASE, OURS and THEIRS.
  std::vector<std::string> files;
  // One line, without the program prefix, for a usage error.
  std::string error;
};

// The name that stands for standard input, as LIST or as FILE.
inline constexpr std::string_view standardInputName = "-";

// One option of the command line, as the parser, the help's check and the
// shell completions know it.
struct OptionSpec {
  std::string_view name = {};  // "--check"
  // What the value is called ("LIST"), or empty for a switch.
  std::string_view value = {};
  // The value may only follow "=" (--color=WHEN), and the option alone
  // stands for one value.
  bool valueOptional = false;
  std::string_view implied = {};  // the value of the option alone
  // It may be given more than once, each value kept (--exclude).
  bool repeatable = false;
  // The value names a file, which the shells offer.
  bool fileValue = false;
  // The commands that take it.
  std::vector<Invocation::Command> commands = {};
  // The values the shell may offer ("auto always never"), or empty.
  std::string_view choices = {};
  std::string_view summary = {};  // one line for the completions
};

struct CommandSpec {
  Invocation::Command command;
  std::string_view name;
  std::string_view summary;
  // What the arguments are: "FILE", "FILE...", "BASE OURS THEIRS".
  std::string_view operands;
};

std::span<const OptionSpec> Options();
std::span<const CommandSpec> Commands();

// Options may stand before or after the files; "--" ends the options, so a
// file whose name starts with "-" can be named ("-" alone is standard input).
Invocation ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text of a command, or of the whole program for Command::none.
std::string_view UsageText(Invocation::Command command);
std::string_view CommandName(Invocation::Command command);

inline constexpr std::string_view versionText = "dravik-cli " DRAVIK_VERSION "\n";

}  // namespace dravik::cli
