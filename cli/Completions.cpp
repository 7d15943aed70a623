// SPDX-License-Identifier: BSD-2-Clause
#include "Completions.h"

// GCC 12 at -O3 warns of an overlapping copy inside std::string where a
// literal is prepended to a temporary string (GCC bug 105329): a warning
// about its own library, not this code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "CliTexts.h"
#include "CommandLine.h"

#include <algorithm>
#include <vector>

namespace dravik::cli {
namespace {

using Command = Invocation::Command;

// Command::none in an option's list stands for the program itself, before a command is named.
// OptionWords and ZshScript pick options through this test. BashValueCases goes through the whole
// table instead, because a value is completed by its option's name whatever the command.
bool Takes(const OptionSpec& option, Command command) {
  return std::ranges::find(option.commands, command) != option.commands.end();
}

// The options of a command (Command::none: of the program), by name.
std::string OptionWords(Command command) {
  // An option with an optional value gives two words, the bare name and the name with "=": an
  // option --opt becomes "--opt --opt=". The result is pasted between single quotes into compgen
  // -W and bare after zsh's compadd, so names must hold no blanks or quotes.
  std::string words;
  for (const OptionSpec& option : Options()) {
    if (!Takes(option, command))
      continue;
    words += words.empty() ? "" : " ";
    words += option.name;
    if (!option.value.empty() && option.valueOptional)
      words += std::string(" ") + std::string(option.name) + "=";
  }
  return words;
}

std::string CommandWords() {
  // Here, in CommandAlternatives and in the zsh and fish scripts, help is added by hand. Adding it
  // to the Commands() table as well would offer it twice.
  std::string words;
  for (const CommandSpec& command : Commands())
    words += std::string(command.name) + " ";
  return words + "help";
}

// The commands as one pattern of a case: "help|list|sort...".
std::string CommandAlternatives() {
  // Starting with help lets each command bring its own "|" in front. A bar left over at the end
  // would be a syntax error in the bash case.
  std::string alternatives = "help";
  for (const CommandSpec& command : Commands())
    alternatives += "|" + std::string(command.name);
  return alternatives;
}

// A value: bash splits "--opt=value" at "=", so the option stands one or
// two words back; an optional value only ever follows "=". A value that is
// neither a choice nor a file (a pattern, a count) is offered nothing.
std::string BashValueCases() {
  // For "--opt=ab" the words are "--opt", "=" and "ab", so prev is "=" and the option is two words
  // back. With the cursor right after "=", cur is "=" itself, prev is the option, and value is
  // emptied so that every choice matches. For "-j 4" neither test holds and attached stays empty.
  std::string text =
      "  local option=$prev value=$cur attached=''\n"
      "  if [[ $prev == = ]]; then\n"
      "    option=${COMP_WORDS[COMP_CWORD - 2]} attached=1\n"
      "  elif [[ $cur == = ]]; then\n"
      "    value='' attached=1\n"
      "  fi\n"
      "  case $option in\n";
  for (const OptionSpec& option : Options()) {
    if (option.value.empty())
      continue;
    // Choices win over a file value, the same order as in ZshOption and FishOption. compgen -W
    // splits the choices at blanks, so the table must list them separated by blanks.
    const std::string values =
        !option.choices.empty()
            ? "COMPREPLY=($(compgen -W '" + std::string(option.choices) + "' -- \"$value\"))"
        : option.fileValue ? std::string("_dravik_cli_files any \"$value\"")
                           : std::string("COMPREPLY=()");
    text += "    " + std::string(option.name) + ")\n";
    // Without "=", the word after such an option is not its value, so the case falls through to
    // the option and file completion further down. An option that must have a value returns at
    // once, even with nothing to offer, so no file names appear in its place.
    if (option.valueOptional)
      text += "      if [[ -n $attached ]]; then " + values + "; return; fi ;;\n";
    else
      text += "      " + values + "; return ;;\n";
  }
  return text + "  esac\n";
}

// The names compgen finds for a word, each kept whole however many blanks
// it holds (a word split of compgen's output would cut "My Form.wxf" in
// two), the word first read as the shell will read it ("My\\ F" and
// "'My F" are both "My F"). forms: folders and .wxf files; any: every file.
constexpr std::string_view bashFileFunctions =
    "_dravik_cli_dequote() {\n"
    "  local word=$1 text='' quote='' index character\n"
    "  for ((index = 0; index < ${#word}; index++)); do\n"
    "    character=${word:index:1}\n"
    "    if [[ $quote == \"'\" ]]; then\n"
    "      [[ $character == \"'\" ]] && quote='' || text+=$character\n"
    "    elif [[ $character == '\\' ]]; then\n"
    "      index=$((index + 1))\n"
    "      text+=${word:index:1}\n"
    "    elif [[ $character == '\"' ]]; then\n"
    "      [[ $quote == '\"' ]] && quote='' || quote=$character\n"
    "    elif [[ $character == \"'\" && -z $quote ]]; then\n"
    "      quote=$character\n"
    "    else\n"
    "      text+=$character\n"
    "    fi\n"
    "  done\n"
    "  printf '%s' \"$text\"\n"
    "}\n"
    "_dravik_cli_files() {\n"
    "  local word name\n"
    "  word=$(_dravik_cli_dequote \"$2\")\n"
    "  COMPREPLY=()\n"
    "  if [[ $1 == any ]]; then\n"
    "    while IFS= read -r name; do COMPREPLY+=(\"$name\"); done < <(compgen -f -- \"$word\")\n"
    "    return\n"
    "  fi\n"
    "  while IFS= read -r name; do COMPREPLY+=(\"$name\"); done < <(compgen -d -- \"$word\")\n"
    "  while IFS= read -r name; do\n"
    "    [[ -d $name ]] || COMPREPLY+=(\"$name\")\n"
    "  done < <(compgen -f -X '!*.[wW][xX][fF]' -- \"$word\")\n"
    "}\n";

// The options of the command being completed.
std::string BashOptionCases() {
  // The text ends inside the case and the if it opens; BashScript writes the closing "esac" and
  // "fi". help needs no branch, because BashScript's function has returned for it before this
  // point.
  std::string text =
      "  if [[ $cur == -* ]]; then\n"
      "    case $command in\n";
  for (const CommandSpec& command : Commands()) {
    text += "      " + std::string(command.name) + ") COMPREPLY=($(compgen -W '" +
            OptionWords(command.command) + "' -- \"$cur\")) ;;\n";
  }
  return text;
}

// The bash function first looks for the command, taking the first word before the cursor that
// matches a command name. With none found it offers program options or command names, and after
// help it offers command names. Only then come values, options and files, each step returning when
// it applies.
std::string BashScript() {
  std::string text =
      "# bash completion for dravik-cli, made from its table of commands and options\n" +
      std::string(bashFileFunctions) +
      "_dravik_cli() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "  local command='' index\n"
      "  for ((index = 1; index < COMP_CWORD; index++)); do\n"
      "    case ${COMP_WORDS[index]} in\n"
      "      " +
      CommandAlternatives() +
      ") command=${COMP_WORDS[index]}; break ;;\n"
      "    esac\n"
      "  done\n"
      "  if [[ -z $command && $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W '" +
      OptionWords(Command::none) +
      "' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  if [[ -z $command ]]; then\n"
      "    COMPREPLY=($(compgen -W '" +
      CommandWords() +
      "' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  if [[ $command == help ]]; then\n"
      "    COMPREPLY=($(compgen -W '" +
      CommandWords() +
      "' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n";
  // Values come before options: the word after an option that needs a value belongs to that
  // option, even when it starts with "-".
  text += BashValueCases();
  text += BashOptionCases();
  // nospace keeps the cursor right behind a completed "--opt=", ready for the value. "-o
  // filenames" makes bash quote the names and add the slash to folders, which is why the file
  // functions can put raw names into COMPREPLY.
  text +=
      "    esac\n"
      "    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace\n"
      "    return\n"
      "  fi\n"
      "  if [[ $command == merge ]]; then\n"
      "    _dravik_cli_files any \"$cur\"\n"
      "  else\n"
      "    _dravik_cli_files forms \"$cur\"\n"
      "  fi\n"
      "}\n"
      "complete -o filenames -F _dravik_cli dravik-cli\n";
  return text;
}

// zsh's _arguments spec of one option ("*" first where it may come again;
// "+" for a short option's value, in the same word or the next).
std::string ZshOption(const OptionSpec& option) {
  // The table's texts go into the single-quoted spec unescaped, so a quote or "]" in a summary
  // would end it early.
  const std::string name = (option.repeatable ? "*" : "") + std::string(option.name);
  const std::string summary = "[" + std::string(option.summary) + "]";
  if (option.value.empty())
    return "'" + name + summary + "'";
  // A single blank as the action tells _arguments that a value is expected but cannot be
  // completed; zsh then shows only its description.
  const std::string values = !option.choices.empty() ? "(" + std::string(option.choices) + ")"
                             : option.fileValue      ? std::string("_files")
                                                     : std::string(" ");
  const std::string value = ":" + std::string(option.value) + ":" + values + "'";
  // "=-" demands the value in the same word after "=", and the second colon makes it optional,
  // giving '--opt=-[summary]::value:(a b)'.
  if (option.valueOptional)
    return "'" + name + "=-" + summary + ":" + value;
  if (!option.name.starts_with("--"))
    return "'" + name + "+" + summary + value;
  // A plain "=" accepts both "--opt=value" and "--opt value".
  return "'" + name + "=" + summary + value;
}

std::string ZshScript() {
  std::string text =
      "#compdef dravik-cli\n"
      "# zsh completion for dravik-cli, made from its table of commands and options\n"
      "_dravik_cli() {\n"
      "  local -a commands\n"
      "  commands=(\n";
  // _describe splits each entry at its first colon into name and description, so a command name
  // must not contain one.
  for (const CommandSpec& command : Commands())
    text += "    '" + std::string(command.name) + ":" + std::string(command.summary) + "'\n";
  // The second word may be a command or a program option, so both are offered. The "--" after
  // compadd keeps the option words from being read as compadd's own flags.
  text += "    'help:" + std::string(texts::helpCommandSummary) +
          "'\n"
          "  )\n"
          "  if (( CURRENT == 2 )); then\n"
          "    _describe command commands\n"
          "    compadd -- " +
          OptionWords(Command::none) +
          "\n"
          "    return\n"
          "  fi\n"
          "  case $words[2] in\n"
          "    help) _describe command commands ;;\n";
  for (const CommandSpec& command : Commands()) {
    text += "    " + std::string(command.name) + ") _arguments";
    for (const OptionSpec& option : Options()) {
      if (Takes(option, command.command))
        text += " " + ZshOption(option);
    }
    // merge takes files of any name. For the others, (#i) ignores the case of the extension and
    // (-.) keeps regular files, links to them included.
    text += command.command == Command::merge ? " '*:file:_files' ;;\n"
                                              : " '*:form:_files -g \"*.(#i)wxf(-.)\"' ;;\n";
  }
  // zsh loads the file as the body of _dravik_cli on first use; the closing call makes that first
  // completion give results too.
  text +=
      "  esac\n"
      "}\n"
      "_dravik_cli \"$@\"\n";
  return text;
}

// fish's flags of one option, after the condition.
std::string FishOption(const OptionSpec& option) {
  const std::string name(option.name);
  // fish wants names without dashes: "--opt" becomes "-l opt" and "-j" becomes "-s j".
  std::string text = name.starts_with("--") ? "-l " + name.substr(2) : "-s " + name.substr(1);
  // -x requires a value and shuts out file names. -r -F requires one and allows files again, which
  // the script's opening "complete -c dravik-cli -f" turned off.
  if (!option.choices.empty())
    text += " -x -a '" + std::string(option.choices) + "'";
  else if (option.fileValue)
    text += " -r -F";
  else if (!option.value.empty())
    text += " -x";
  return text + " -d '" + std::string(option.summary) + "'";
}

std::string FishScript() {
  // fish completes files for a command it does not know, so asking for an invented one yields its
  // file list. Each line is a name, perhaps followed by a tab and a description; the pattern keeps
  // names ending in "/" or, in any case, ".wxf".
  std::string text =
      "# fish completion for dravik-cli, made from its table of commands and options\n"
      "complete -c dravik-cli -f\n"
      "# fish's own completion of file names (quotes, ~ and all), kept to\n"
      "# folders and .wxf files\n"
      "function __dravik_cli_forms\n"
      "    set -l token (commandline -ct)\n"
      "    complete -C \"__dravik_cli_no_such_command $token\" |\n"
      "        string match -r -i -- '^[^\\t]*(?:/|\\.wxf)(?:\\t.*)?$'\n"
      "end\n";
  for (const CommandSpec& command : Commands()) {
    text += "complete -c dravik-cli -n __fish_use_subcommand -a " + std::string(command.name) +
            " -d '" + std::string(command.summary) + "'\n";
  }
  text +=
      "complete -c dravik-cli -n __fish_use_subcommand -a help -d 'print the help of a "
      "command'\n"
      "complete -c dravik-cli -n '__fish_seen_subcommand_from help' -a '" +
      CommandWords() + "'\n";
  for (const OptionSpec& option : Options()) {
    std::string where;
    // Command::none adds no name here; ofProgram records it instead.
    for (const Command command : option.commands) {
      where += command == Command::none ? "" : " " + std::string(CommandName(command));
    }
    const bool ofProgram =
        std::ranges::find(option.commands, Command::none) != option.commands.end();
    // An option of both the program and some commands gets two lines, one per condition, since no
    // command has been seen in the first case and one must have been in the second.
    std::vector<std::string> conditions;
    if (ofProgram)
      conditions.emplace_back("__fish_use_subcommand");
    if (!where.empty())
      conditions.push_back("'__fish_seen_subcommand_from" + where + "'");
    for (const std::string& condition : conditions)
      text += "complete -c dravik-cli -n " + condition + " " + FishOption(option) + "\n";
  }
  // The quote opened here is closed by the text after the loop. merge is left out because it gets
  // its own line that allows every file.
  text += "complete -c dravik-cli -n '__fish_seen_subcommand_from";
  for (const CommandSpec& command : Commands()) {
    if (command.command != Command::merge)
      text += " " + std::string(command.name);
  }
  text +=
      "' -a '(__dravik_cli_forms)'\n"
      "complete -c dravik-cli -n '__fish_seen_subcommand_from merge' -F\n";
  return text;
}

}  // namespace

// The shell's name must match exactly, in lower case; CompletionsMain turns nullopt into a message
// and exit status 2.
std::optional<std::string> CompletionScript(std::string_view shell) {
  if (shell == "bash")
    return BashScript();
  if (shell == "zsh")
    return ZshScript();
  if (shell == "fish")
    return FishScript();
  return std::nullopt;
}

}  // namespace dravik::cli
