// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// Every text dravik-cli shows of its own (the document's messages are in
// document/Messages.h): a message to change is found here.

#include <cstddef>
#include <string_view>

namespace dravik::cli::texts {

// Holds the wording of the command line tool as string literals behind constexpr views, so nothing
// is built at run time and a view stays valid for the whole run. The usage texts are complete
// blocks ending in a line feed and are picked by command. Many of the shorter texts are pieces of
// a sentence: the code that reports an error appends a name, a value or a closing quote, so a
// blank or an open quote at the edge of a text is part of how it is used. Option names, limits and
// choices are repeated here in prose and have to change together with the option table and the
// parser's checks.
inline constexpr std::string_view programUsage =
    "Usage: dravik-cli list [--sorted] [--json] [--exclude GLOB]... FILE\n"
    "       dravik-cli sort [--check | --stdout | --diff] [OPTION]... FILE...\n"
    "       dravik-cli reorder --order LIST [--check | --stdout | --diff]\n"
    "                          [OPTION]... FILE...\n"
    "       dravik-cli merge [OPTIONS] BASE OURS THEIRS\n"
    "       dravik-cli help [COMMAND] | --help | -h | --version\n"
    "\n"
    "Lists and reorders the user functions of Power++ .wxf form files, loading\n"
    "and saving exactly as the Dravik window does. A FILE of \"-\" is standard\n"
    "input (for list, --check, --stdout and --diff); a FILE that is a directory\n"
    "stands for every .wxf file below it. 'merge' is a git merge driver.\n"
    "Run 'dravik-cli COMMAND --help' for the options of a command.\n"
    "\n"
    "Exit status: 0 success (nothing to change for --check and --diff; a form\n"
    "without user functions has nothing to change), 1 --check or --diff found\n"
    "a file to change (merge: a conflict), 2 a usage error or a file that could\n"
    "not be loaded, reordered or saved (that file is left as it was).\n";

// Returned for list by UsageText. The backslash is doubled in the source because a single one
// before x would start a hex escape of the compiler; the user sees one. By the rule described, a
// line feed inside a name prints as \x0a, which keeps one name on one line and lets the output
// serve as a LIST. The options named here match the rows of the option table that carry
// Command::list, so a new row there needs a paragraph here.
inline constexpr std::string_view listUsage =
    "Usage: dravik-cli list [--sorted] [--json] [--exclude GLOB]... FILE\n"
    "\n"
    "Prints the user functions of FILE (\"-\": standard input) in file order,\n"
    "one name per line. Names are the file's bytes read as Latin-1 and printed\n"
    "as UTF-8, except that the bytes 00-1F, 7F-9F and the backslash are printed\n"
    "as \\xHH (two lower-case hex digits): no name can drive the terminal, and\n"
    "the output is a LIST for 'dravik-cli reorder --order'. A form without\n"
    "user functions prints nothing. A FILE that is a directory lists every\n"
    ".wxf file below it (in byte order of the paths, links to directories not\n"
    "followed, directories whose name begins with \".\" skipped), each after a\n"
    "line of its path and a colon, with an empty line between two files; a\n"
    "directory without forms says so on standard error (exit status 0).\n"
    "\n"
    "  --sorted  list them as sort would order them: the first two functions\n"
    "            without a prototype block held back in front (normally the\n"
    "            constructor and the destructor; the one whose name begins\n"
    "            with \"~\" second), then all others by name\n"
    "  --json    print one JSON object: \"version\" 1 and \"files\", an array\n"
    "            with one object per file: its \"path\", the function\n"
    "            section's first and last line (null when there is no\n"
    "            function) and \"functions\", each with its name, lines and\n"
    "            whether a prototype block follows it (names decoded as\n"
    "            Latin-1, no \\xHH escapes)\n"
    "  --exclude GLOB  leave out the forms below a directory FILE whose path\n"
    "            under it matches GLOB, as for sort\n"
    "  --help    print this help (also -h)\n"
    "\n"
    "Exit status: 0 success, 2 a usage error or a file that could not be loaded.\n";

// Returned for sort by UsageText. Several facts are stated a second time elsewhere and must stay
// in step: the 4 MiB limit also stands in tooLargeToDiff, the three values of WHEN in badColor and
// in the parser, and the single FILE for --stdout in takesOneFile. WHEN has two defaults: without
// --color the colour is decided as for auto, while a bare --color means always, the implied value
// in the option table.
inline constexpr std::string_view sortUsage =
    "Usage: dravik-cli sort [OPTION]... FILE...\n"
    "       dravik-cli sort [OPTION]... --check FILE...\n"
    "       dravik-cli sort [OPTION]... --stdout FILE\n"
    "       dravik-cli sort [OPTION]... --diff [--color[=WHEN]] FILE...\n"
    "\n"
    "Sorts the user functions of each FILE as Sort then Save in the window\n"
    "would: the first two functions without a prototype block are held back\n"
    "in front (normally the constructor and the destructor; the one whose\n"
    "name begins with \"~\" goes second), all others follow by name (A-Z as\n"
    "a-z, other bytes by value, equal names in file order). The previous\n"
    "file stays beside it with the extension \".bak\"; an older .bak is\n"
    "replaced. A file whose bytes the save would not change is left alone:\n"
    "not rewritten, no .bak made or replaced, its modification time kept.\n"
    "A form without user functions has nothing to change. A file that\n"
    "would divide into functions differently once saved in the\n"
    "new order (a listed prototype block right after a function without\n"
    "one, or a function without end line that is no longer last) is refused\n"
    "and left as it was. A file that fails is reported and the others are\n"
    "still sorted. A FILE that is a directory stands for every .wxf file\n"
    "below it (any letter case; links to directories not followed,\n"
    "directories whose name begins with \".\" skipped); one without forms\n"
    "says so on standard error, and the exit status stays 0.\n"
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
    "  --color[=WHEN]  with --diff: colour the diff as git does; WHEN is auto\n"
    "            (the default: only when standard output is a terminal and\n"
    "            NO_COLOR is not set or empty and TERM is not dumb), always\n"
    "            (also --color alone) or never\n"
    "  -q, --quiet  print only errors (no names for --check, no notes)\n"
    "  -v, --verbose  after each FILE, a line on standard error of what became\n"
    "            of it (sorted, unchanged, would change, refused), and a count\n"
    "            of each at the end\n"
    "  --exclude GLOB  leave out the forms below a directory FILE whose path\n"
    "            under it matches GLOB, as git's wildmatch matches: \"*\" and\n"
    "            \"?\" stop at \"/\", \"**/\" is any number of folders; a GLOB\n"
    "            without \"/\" matches any one folder or file name, one with\n"
    "            \"/\" the path from its start or a folder on it; repeatable\n"
    "  -j N      work on N files at once (default: one for each core); the\n"
    "            output comes in the order and the exit status is that of\n"
    "            one file at a time\n"
    "  --help    print this help (also -h)\n"
    "\n"
    "A FILE of \"-\" reads standard input (with --check, --stdout or --diff).\n"
    "\n"
    "Exit status: 0 success (nothing to change for --check and --diff),\n"
    "1 --check or --diff found a file to change, 2 a usage error or a file\n"
    "that could not be loaded, sorted or saved (that file is left as it was).\n";

// Returned for reorder by UsageText. What --exclude, -j, -q and -v do is left to the sort text, so
// a change there changes the meaning here. The rule for repeated names, worked through: with LIST
// lines Paint, Close, Paint, the first line takes the file's first Paint and the third line its
// second Paint. The parser itself enforces that --order is present and that LIST and FILE are not
// both standard input.
inline constexpr std::string_view reorderUsage =
    "Usage: dravik-cli reorder --order LIST [OPTION]... FILE...\n"
    "       dravik-cli reorder --order LIST [OPTION]... --check FILE...\n"
    "       dravik-cli reorder --order LIST [OPTION]... --stdout FILE\n"
    "       dravik-cli reorder --order LIST [OPTION]... --diff [--color[=WHEN]] FILE...\n"
    "\n"
    "Puts the user functions of each FILE in the order LIST gives and saves\n"
    "it as sort does (the previous file kept as .bak; a file whose bytes\n"
    "would not change left alone; a file that would divide into functions\n"
    "differently refused). LIST is a file (\"-\": standard input) of one\n"
    "name per line, written as 'dravik-cli list' prints them (a pipe or\n"
    "<(...) will do as well), so\n"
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
    "reported; reading stops as soon as LIST holds more lines than FILE has\n"
    "functions. A form without user functions takes an empty LIST.\n"
    "\n"
    "  --order LIST  the order (also --order=LIST); required\n"
    "  --check       write nothing; print the name of each FILE whose bytes\n"
    "                the reorder would change (compared byte for byte, line\n"
    "                ends included), and exit with status 1 if there is one\n"
    "  --stdout      write nothing to disk; print the bytes the reorder would\n"
    "                write (one FILE)\n"
    "  --diff        write nothing; print what the reorder would change as a\n"
    "                unified diff, as 'sort --diff' does\n"
    "  --color[=WHEN]  with --diff: auto, always or never, as for sort\n"
    "  -q, -v, --exclude GLOB, -j N  as for sort (reordered for sorted)\n"
    "  --help        print this help (also -h)\n"
    "\n"
    "A FILE of \"-\" reads standard input (with --check, --stdout or --diff,\n"
    "and when LIST is not \"-\" too); a FILE that is a directory stands for\n"
    "every .wxf file below it, as for sort.\n"
    "\n"
    "Exit status: 0 success (nothing to change for --check and --diff),\n"
    "1 --check or --diff found a file to change, 2 a usage error, a LIST that\n"
    "cannot be used, or a file that could not be loaded, reordered or saved\n"
    "(that file is left as it was).\n";

// Returned for merge by UsageText. The percent signs are placeholders git fills in when it runs
// the driver, so this text must not be passed to a printf style function as its format. Git's %O,
// %A and %B are the ancestor, our side and their side, which is the order BASE OURS THEIRS. The -L
// labels follow another order, ours, base, theirs, so the two lists must not be aligned with each
// other.
inline constexpr std::string_view mergeUsage =
    "Usage: dravik-cli merge [OPTIONS] BASE OURS THEIRS\n"
    "\n"
    "A git merge driver for forms: merges the changes from BASE to THEIRS\n"
    "into OURS and writes the result into OURS (nothing else is written, no\n"
    ".bak). Functions are matched by name and occurrence; the order is that\n"
    "of the side that changed it, and each function's lines, and the lines\n"
    "before the first and after the last function, are merged three ways as\n"
    "text. Where neither side changed the order, a file does not load as a\n"
    "form, or a repeated name does not pair, the whole file is merged as\n"
    "text. Every byte is kept; a side with a NUL byte is binary (OURS left as\n"
    "it is, a conflict). Set it up with\n"
    "\n"
    "    git config merge.wxf.name 'Power++ forms'\n"
    "    git config merge.wxf.driver 'dravik-cli merge --path %P --marker-size %L %O %A %B'\n"
    "    echo '*.wxf merge=wxf' >> .gitattributes\n"
    "\n"
    "  --path PATH        the form's path (git's %P), in messages and labels\n"
    "  --marker-size N    conflict markers of N characters (git's %L; 7)\n"
    "  -L LABEL           a conflict label, up to three times: ours, base, theirs\n"
    "  --style STYLE      merge, diff3 or zdiff3 (default: git's\n"
    "                     merge.conflictStyle, else merge)\n"
    "  --help             print this help (also -h)\n"
    "\n"
    "Exit status: 0 a clean merge, 1 conflicts (marked in OURS; both sides\n"
    "reordering differently, or a binary side, counts as one, and is named),\n"
    "2 a usage error or a file that could not be read or written (OURS left\n"
    "as it was).\n";

// What each command and option is, in one line (the shells' completions
// show them).
inline constexpr std::string_view sortedSummary = "list in the order sort would give";
// Like the other summaries, one line without a full stop or line feed, since it is shown beside a
// name and not as a paragraph.
inline constexpr std::string_view jsonSummary = "print JSON";
// Shared by sort and reorder through one table row, so it names neither; the same holds for the
// --stdout and --diff summaries.
inline constexpr std::string_view checkSummary = "name the files that would change";
inline constexpr std::string_view stdoutSummary = "print what would be written";
inline constexpr std::string_view diffSummary = "print what would change as a unified diff";
inline constexpr std::string_view colorSummary = "colour the diff";
// LIST is the placeholder in the option table; this says what such a file holds.
inline constexpr std::string_view orderSummary = "the order, one name a line";
// One row serves list, sort and reorder, so the wording has to fit listing as well as changing
// files.
inline constexpr std::string_view excludeSummary = "leave out the paths a pattern matches";
inline constexpr std::string_view jobsSummary = "work on N files at once";
// Used by two rows, -q and --quiet, which the table keeps as separate options with the same
// effect.
inline constexpr std::string_view quietSummary = "print only errors";
inline constexpr std::string_view verboseSummary = "say what became of each file";
// Used for both --help and -h, with a command and without one.
inline constexpr std::string_view helpSummary = "print the help";
// Its table row belongs to Command::none alone: --version is accepted as the first word, not after
// a command.
inline constexpr std::string_view versionSummary = "print the version";
inline constexpr std::string_view listSummary = "print the user functions of a form";
inline constexpr std::string_view sortSummary = "sort the user functions of forms";
inline constexpr std::string_view reorderSummary = "put the user functions in the order of a LIST";
inline constexpr std::string_view mergeSummary = "merge two sides of a form (a git merge driver)";
inline constexpr std::string_view pathSummary =
    "the path of the form, for messages and labels (git %P)";
// %L is git's placeholder for the marker size, given here as a hint for setting up the driver.
inline constexpr std::string_view markerSizeSummary = "the size of conflict markers (git %L)";
// "In turn" is the rule: the first -L names ours, the second base, the third theirs, and a fourth
// is refused.
inline constexpr std::string_view labelSummary = "a conflict label: ours, base, theirs in turn";
// The three names appear again in the table's choices, in badStyle and in MergeValued; a new style
// has to be added in each of those places.
inline constexpr std::string_view styleSummary = "conflict style: merge, diff3 or zdiff3";
inline constexpr std::string_view helpCommandSummary = "print the help of a command";

// Usage errors: the line after the one that says what is wrong.
inline constexpr std::string_view tryProgramHelp = "Try 'dravik-cli --help'.\n";
// The quote opened here is closed by tryCommandHelpEnd. With sort between the two, the line reads:
// Try 'dravik-cli sort --help'.
inline constexpr std::string_view tryCommandHelpStart = "Try 'dravik-cli ";
inline constexpr std::string_view tryCommandHelpEnd = " --help'.\n";

// What is wrong with a command line.
inline constexpr std::string_view missingCommand = "missing command";
// Ends in an open quote: the caller appends the word and closes it, as in unknown command 'srot'.
inline constexpr std::string_view unknownCommand = "unknown command '";
// Closed in two ways. Before a command is known only the quote follows; inside a command the
// parser adds its name, as in unknown option '--json' for sort.
inline constexpr std::string_view unknownOption = "unknown option '";
// Used when a word follows --help, -h or --version at the start of the line, for example:
// unexpected argument 'x' after --version.
inline constexpr std::string_view unexpectedArgument = "unexpected argument '";
// Counted after --help and -h have been dropped, so "help --help sort" is still one COMMAND.
inline constexpr std::string_view helpTakesOneCommand = "help takes at most one COMMAND";
// Starts with a blank because the option's name goes in front: --order given twice. It is also the
// answer for three or more.
inline constexpr std::string_view givenTwice = " given twice";
// Takes the placeholder and the option after it: for --order without a value the whole reads,
// missing LIST after --order.
inline constexpr std::string_view missingValueAfter = "missing ";
inline constexpr std::string_view missingOrder = "missing --order LIST for reorder";
// The command's name follows, as in missing FILE for sort. Merge does not reach this text, because
// its count of three files is checked first.
inline constexpr std::string_view missingFile = "missing FILE for ";
inline constexpr std::string_view listTakesOneFile = "list takes one FILE";
// Chosen by the number of mode switches on the line, before the checks that depend on which mode
// is set.
inline constexpr std::string_view modesCombined = "--check, --stdout and --diff cannot be combined";
// The command's name goes in front, hence the leading blank: reorder --stdout takes one FILE.
inline constexpr std::string_view takesOneFile = " --stdout takes one FILE";
// Applies to the FILE words of a command, merge included; a stream that has been read to its end
// cannot supply a second file.
inline constexpr std::string_view standardInputTwice =
    "standard input (\"-\") can be read only once";
// Reported for sort and reorder when none of the three modes that leave the file alone was given.
inline constexpr std::string_view standardInputNotSaved =
    "standard input (\"-\") cannot be saved; use --stdout, --check or --diff";
// Only reorder has a LIST, and both names would have to be read from the same stream.
inline constexpr std::string_view standardInputListAndFile =
    "standard input (\"-\") cannot be both LIST and FILE";
// The refused value and a closing quote follow: --color takes auto, always or never, not 'red'.
inline constexpr std::string_view badColor = "--color takes auto, always or never, not '";
inline constexpr std::string_view mergeTakesThree = "merge takes BASE, OURS and THEIRS";
inline constexpr std::string_view labelsAtMostThree = "-L given more than three times";
// The upper end comes from the parser, which accepts at most four digits: 9999 passes, while
// 10000, 0 and -3 end here with the value quoted.
inline constexpr std::string_view badMarkerSize =
    "--marker-size takes a number from 1 to 9999, not '";
inline constexpr std::string_view badStyle = "--style takes merge, diff3 or zdiff3, not '";
// Applies to any value of WHEN, so --color=never without --diff is refused too.
inline constexpr std::string_view colorWithoutDiff = "--color works only with --diff";
inline constexpr std::string_view quietAndVerbose = "-q and -v cannot be combined";
// Zero in any spelling, such as 000, and values with a character other than a digit are quoted
// after this. Large counts are not refused but capped by the parser.
inline constexpr std::string_view badJobs = "-j takes a number of files, 1 or more, not '";

// Messages about a file or the LIST.
inline constexpr std::string_view outputFailed = "Error writing standard output";
// Adjacent literals are joined with nothing between them, so each piece carries its own blank at
// the end. The two cases in brackets are the ones the sort usage describes: both depend on what
// follows a function, which is exactly what a new order changes.
inline constexpr std::string_view dividesDifferently =
    "In this order the file would divide into functions differently when loaded again (a "
    "listed prototype block right after a function without one, or a function without end "
    "line that is no longer last), so nothing was written";
// The 4 MiB here is prose, not a value taken from the code that measures the file; it has to be
// changed by hand with that limit and with the sort usage.
inline constexpr std::string_view tooLargeToDiff =
    "The file is too large to diff (more than 4 MiB); compare the output of --stdout instead";
// This and namedTooOften end in a colon and a blank, so the name in question comes last. They
// separate a name the file does not have from one it has, but fewer times than LIST names it.
inline constexpr std::string_view notAFunction = "Not a function of the file: ";
inline constexpr std::string_view namedTooOften = "Named more often than the file has it: ";
// The trailing blank leaves room for what the name is missing from.
inline constexpr std::string_view missingFrom = "Missing from ";
inline constexpr std::string_view standardInputShown = "standard input";
// A line number goes after the blank, which makes it the start of a sentence rather than a whole
// message.
inline constexpr std::string_view lineWord = "line ";
inline constexpr std::string_view openFileFailed = "Error opening file";
inline constexpr std::string_view readListFailed = "Error reading file";
// Standard input as a FILE, copied aside; the system's reason follows.
inline constexpr std::string_view noTemporaryDirectory =
    "no temporary directory for standard input: ";
// Kept apart from noTemporaryDirectory: there no place for temporary files was found, here the
// place is known but making a private directory in it failed.
inline constexpr std::string_view noSpoolDirectory =
    "cannot make a temporary directory for standard input: ";
inline constexpr std::string_view noSpoolFile = "cannot make a temporary file for standard input: ";
// Speaks of copying as a whole, while standardInputReadFailed names the reading side, so the user
// can tell a full disk from a broken input.
inline constexpr std::string_view spoolCopyFailed =
    "Error copying standard input to a temporary file: ";
inline constexpr std::string_view standardInputReadFailed = "Error reading standard input: ";
// Restates the defaults of SpoolLimits: 1 << 30 lines is 1,073,741,824 and 4 << 30 bytes is
// 4,294,967,296. A change to those defaults has to be repeated in this text.
inline constexpr std::string_view standardInputTooLarge =
    "standard input is larger than any form the command takes (2^30 lines or 4 GiB)";
inline constexpr std::string_view noInput = "no input: standard input is closed";
inline constexpr std::string_view outOfMemory = "Out of memory, so nothing of the file was changed";
// Starts with a blank since its subject, the line, is written in front of it.
inline constexpr std::string_view lineTooLong = " is longer than any name can be";
inline constexpr std::string_view directoryReadFailed = "Error reading directory";
// A directory FILE below which no form is left; then how many --exclude took.
inline constexpr std::string_view noForms = "No .wxf files found";
// Opens the bracket that excludedEnd closes around a number. With two forms excluded the message
// becomes: No .wxf files found (2 left out by --exclude).
inline constexpr std::string_view excludedStart = " (";
inline constexpr std::string_view excludedEnd = " left out by --exclude)";

// -v: what became of a file, and the count at the end ("3 files: 1 sorted,
// 2 unchanged").
inline constexpr std::string_view sortedWord = "sorted";
// The counterpart of sortedWord for the reorder command; the remaining words serve both commands.
inline constexpr std::string_view reorderedWord = "reordered";
// For the modes that write nothing, where the file differs from what a save would give but has not
// been touched.
inline constexpr std::string_view wouldChangeWord = "would change";
inline constexpr std::string_view unchangedWord = "unchanged";
inline constexpr std::string_view printedWord = "printed";
inline constexpr std::string_view refusedWord = "refused";
// The singular and filesWord the plural, each with its own leading blank after the number: 1 file,
// 3 files.
inline constexpr std::string_view fileWord = " file";
inline constexpr std::string_view filesWord = " files";
inline constexpr std::string_view writeFileFailed = "Error writing file";
// The empty line sets the reason apart from what happened to OURS. This text already holds the
// second part, so oursLeft is not needed after it.
inline constexpr std::string_view mergeBinary =
    "Cannot merge binary files (a side holds a NUL byte)\n\nOURS was left as it was (a conflict "
    "to resolve)";
inline constexpr std::string_view mergeCreateFailed = "Error creating the merged file beside it";
inline constexpr std::string_view mergeAttributesFailed =
    "Error giving the merged file the attributes of OURS";
inline constexpr std::string_view mergeReplaceFailed = "Error putting the merged file in place";
// Differs from the other merge errors in its outcome: the new content is already in place when the
// flush fails, so oursLeft would be untrue after this message.
inline constexpr std::string_view mergeSyncFailed =
    "Error flushing the folder after the merge (OURS holds the merge)";
// Begins with an empty line so that it can be appended to an error, for example: Error writing
// file, then below it, OURS was left as it was. It fits only failures from before OURS is
// replaced.
inline constexpr std::string_view oursLeft = "\n\nOURS was left as it was";
// Reported as a conflict although the lines themselves may have merged without one, since the
// choice of order is still left to the user.
inline constexpr std::string_view bothReordered =
    "Both sides reordered the functions, each differently: the order of ours was kept (a "
    "conflict to resolve)";
// Has neither a subject nor a leading blank, unlike lineTooLong, so the caller supplies both;
// beyondLatin1 is built the same way.
inline constexpr std::string_view notUtf8 = "is not UTF-8";
inline constexpr std::string_view beyondLatin1 = "holds a character beyond U+00FF";
// A name quoted in a message is cut after this many bytes, and this follows.
inline constexpr std::size_t quotedNameLimit = 200;
// Not counted in quotedNameLimit: a name of 250 bytes is shown as 200 bytes and these three, 203
// in all.
inline constexpr std::string_view cutMark = "...";

}  // namespace dravik::cli::texts
