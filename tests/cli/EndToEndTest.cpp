// SPDX-License-Identifier: BSD-2-Clause
// Runs the built dravik-cli on files in a temporary directory and compares
// exit status, standard output, standard error and every file left behind.

#include "Bytes.h"
#include "CliTestSupport.h"
#include "DravikVersion.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace dravik::cli::testing {
namespace {

// The fixtures as Power++ writes them, with CR LF line ends.
std::string Prototypes() {
  // The fixture is stored with LF and converted on each call. Without the conversion a save would
  // change the line ends too, and a case meant to show only the order of functions would also show
  // rewritten line ends.
  return WithCrLf(ReadFixture("prototypes.wxf"));
}
// What sort must make of Prototypes(). It is a stored fixture and not something computed from
// Prototypes(), so an expected result does not rest on the program under test.
std::string PrototypesSorted() {
  return WithCrLf(ReadFixture("prototypes.sorted.wxf"));
}
// The usual unsorted form. In file order it lists ~Form1, Open_Click, Form1, about_Click, so the
// destructor stands before the constructor and the other two names are out of order as well.
std::string Constructors() {
  return WithCrLf(ReadFixture("constructors.wxf"));
}
// The bytes that sort must make of Constructors(). The helpers below derive their variants from
// this text by searching for exact pieces of it, so a change to the fixture's function names or
// bodies can break them.
std::string Sorted() {
  return WithCrLf(ReadFixture("sorted.wxf"));
}
// A form without a user function. The commands take it as a success with nothing to do: list
// prints no name, sort writes nothing, and --stdout passes the bytes through.
std::string NoFunctions() {
  return WithCrLf(ReadFixture("no-functions.wxf"));
}

// Sorted in every way, but with LF line ends, which a save makes CR LF.
std::string SortedWithLfOnly() {
  // The fixture as stored, without WithCrLf. The order is already right, so the line ends are the
  // sole reason for a save to write other bytes.
  return ReadFixture("sorted.wxf");
}

// Sorted, but with an empty line between two functions, which a save drops.
std::string SortedWithGap() {
  // The search text names ~Form1, so the empty line goes between the first function of the sorted
  // form and the second. If the fixture stopped holding this text, find would return npos and
  // replace would throw std::out_of_range, so a changed fixture cannot turn this into a plain
  // Sorted().
  std::string text = Sorted();
  const std::string seam = "@end;\r\n@begin UserFunction ~Form1";
  text.replace(text.find(seam), seam.size(), "@end;\r\n\r\n@begin UserFunction ~Form1");
  return text;
}

// Sorted, and a save keeps a last line without line end as it is.
std::string SortedWithoutFinalLineEnd() {
  std::string text = Sorted();
  // Takes off the last CR and LF. This relies on Sorted() ending in CR LF; with LF alone, the byte
  // before it would be lost too.
  text.resize(text.size() - 2);
  return text;
}

// Sorted, with a body far longer than one write buffer, so the comparison
// of --check runs over many pieces; with a gap after all of that, when asked.
std::string SortedAndLong(bool gapNearTheEnd) {
  // 4000 comment lines of 51 to 54 bytes make 214,890 bytes of body. Long runs of equal bytes thus
  // come before the place where the gap may follow.
  std::string body;
  for (int line = 0; line < 4000; ++line) {
    // The number makes each line different, so a piece that was skipped or compared against the
    // wrong place shows up as a difference instead of matching a neighbour by chance.
    body += "    // a comment line of the destructor, number " + std::to_string(line) + "\r\n";
  }
  std::string text = Sorted();
  // The lines go in front of the destructor's own first line of code, inside its function block.
  // If that line were not found, insert would throw std::out_of_range.
  text.insert(text.find("    Form1::~Form1()"), body);
  if (gapNearTheEnd) {
    // Open_Click is the last function of the sorted form, so this gap comes after the whole long
    // body. A comparison that stopped after its first pieces would call the file unchanged.
    const std::string seam = "@end;\r\n@begin UserFunction Open_Click";
    text.replace(text.find(seam), seam.size(), "@end;\r\n\r\n@begin UserFunction Open_Click");
  }
  return text;
}

// The old end-of-file mark as last byte: harmless, and not written back.
std::string SortedWithFinalEndOfFileMark() {
  // Appended behind the final CR LF, so that the mark is the very last byte. One position earlier,
  // or with text behind it, it would be an inner mark, which sort refuses.
  return Sorted() + '\x1A';
}

// A 0x1A inside the header: the file lists, but a save would copy wrongly.
std::string SortedWithInnerEndOfFileMark() {
  std::string text = Sorted();
  // The first CR LF ends the first line, so the mark becomes the last character of that line and
  // the rest of the form follows it. Since list reads on past it, the same names come out as for
  // Sorted().
  text.insert(text.find("\r\n"), "\x1A");
  return text;
}

// Names with Latin-1 bytes and a NUL byte, which must survive as they are.
std::string Latin1Names() {
  using namespace std::string_literals;
  return "Save Format v2.0(1)\r\n"
         "@begin UserFunction Gr\xFC\xDF"
         "e\r\n"
         "@end;\r\n"
         "@begin UserFunction \"Prototype for Gr\xFC\xDF"
         "e\"\r\n"
         "@end;\r\n"
         "@begin UserFunction \xE9t\xE9\r\n"
         "@end;\r\n"
         "@begin UserFunction Nul\0Name\r\n"s
         "@end;\r\n";
}

// Names that a terminal would act on, or that hold the escape character
// itself: each must list as text that reads back as the same bytes.
std::string AwkwardNames() {
  using namespace std::string_literals;
  // The second name holds a real backslash followed by x41, which is no escape in the file. The
  // \x9B literal is split before 2J because 2 would be taken as a further hex digit, and the s
  // suffix keeps the NUL and what follows it.
  return "Save Format v2.0(1)\r\n"
         "@begin UserFunction Red\x1B[31m\r\n"
         "@end;\r\n"
         "@begin UserFunction C:\\x41\r\n"
         "@end;\r\n"
         "@begin UserFunction \x9B"
         "2J\x7F\r\n"
         "@end;\r\n"
         "@begin UserFunction caf\xE9\r\n"
         "@end;\r\n"
         "@begin UserFunction Nul\0\r\n"s
         "@end;\r\n";
}

// The plain listing of AwkwardNames(). The backslash itself is written as \x5c, so C:\x41 lists as
// C:\x5cx41; printed as it is, it would read back as C:A. The byte E9 is a printable Latin-1
// character and comes out as UTF-8, while 9B is a control byte and is escaped.
const char* const awkwardNamesListed =
    "Red\\x1b[31m\n"
    "C:\\x5cx41\n"
    "\\x9b2J\\x7f\n"
    "caf\xC3\xA9\n"
    "Nul\\x00\n";

// A prototype block standing alone before a function: sorted, it would
// follow the other function without one and join it on the next load.
std::string StandAlonePrototypes() {
  // Read from the fixture directory itself, not its cli folder, and without WithCrLf, so the form
  // keeps the line ends it is stored with.
  return ReadBytes(std::filesystem::path(DRAVIK_FIXTURES_DIR) / "stand-alone-prototypes.wxf");
}

// The full message for one refused file, compared exactly by the cases that use it. The argument
// is the path as the command reports it, for example forms/c.wxf when the directory forms was
// given.
std::string DividesDifferently(const std::string& file) {
  return "dravik-cli: " + file +
         ": In this order the file would divide into functions differently when loaded again (a "
         "listed prototype block right after a function without one, or a function without end "
         "line that is no longer last), so nothing was written\n";
}

// list --json is one document for any number of files: the object of each
// file (as below) with its path, in "files".
std::string JsonOfFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  // Builds the expected document from expected objects. Each object must end with a line feed and
  // have its opening brace alone on the first line, because the steps below take off the one and
  // insert behind the other.
  std::string text = "{\n  \"version\": 1,\n  \"files\": [";
  for (std::size_t index = 0; index < files.size(); ++index) {
    std::string object = files[index].second;
    // Left in, this line feed would be followed by four spaces of indent, and the comma between
    // two files would land on a line of its own.
    object.pop_back();  // the final LF
    // The first line gets its indent here and each later one after its line feed, so the whole
    // object moves four columns to the right: its keys, two spaces deep, end up at six.
    std::string indented = "    ";
    for (const char character : object) {
      indented += character;
      if (character == '\n')
        indented += "    ";
    }
    // The first line feed follows the opening brace, so the path becomes the first key of the
    // object. Its six spaces are written out here because the indent loop has already run.
    indented.insert(indented.find('\n') + 1, "      \"path\": \"" + files[index].first + "\",\n");
    // The separator goes in front of an object, not behind it, so the last one has no trailing
    // comma. For two files the text reads: bracket, line feed, first object, comma, line feed,
    // second object.
    text += (index == 0 ? "\n" : ",\n") + indented;
  }
  // With no files the bracket closes on the line that opened it, as in "files": []; otherwise it
  // closes on a line of its own, two spaces deep.
  return text + (files.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// Nearly every JSON case lists one file of this name. The single file still comes inside the
// "files" array, so readers of the output meet one shape whatever was listed.
std::string JsonOfForm(const std::string& object) {
  return JsonOfFiles({{"form.wxf", object}});
}

// No functions: the section's lines null, the functions an empty array.
const char* const noFunctionsObject = R"({
  "firstFunctionLine": null,
  "lastFunctionLine": null,
  "functions": []
}
)";

const char* const prototypesJson = R"({
  "firstFunctionLine": 5,
  "lastFunctionLine": 31,
  "functions": [
    {
      "name": "Form1",
      "firstLine": 5,
      "lastLine": 9,
      "prototype": false
    },
    {
      "name": "Open_Click",
      "firstLine": 11,
      "lastLine": 21,
      "prototype": true
    },
    {
      "name": "About_Click",
      "firstLine": 22,
      "lastLine": 31,
      "prototype": true
    }
  ]
}
)";

// In a sorted load the function without prototype block (the constructor)
// comes first, then the others by name.
const char* const prototypesSortedJson = R"({
  "firstFunctionLine": 5,
  "lastFunctionLine": 31,
  "functions": [
    {
      "name": "Form1",
      "firstLine": 5,
      "lastLine": 9,
      "prototype": false
    },
    {
      "name": "About_Click",
      "firstLine": 22,
      "lastLine": 31,
      "prototype": true
    },
    {
      "name": "Open_Click",
      "firstLine": 11,
      "lastLine": 21,
      "prototype": true
    }
  ]
}
)";

const char* const latin1Json =
    "{\n"
    "  \"firstFunctionLine\": 2,\n"
    "  \"lastFunctionLine\": 9,\n"
    "  \"functions\": [\n"
    "    {\n"
    "      \"name\": \"Gr\xC3\xBC\xC3\x9F"
    "e\",\n"
    "      \"firstLine\": 2,\n"
    "      \"lastLine\": 5,\n"
    "      \"prototype\": true\n"
    "    },\n"
    "    {\n"
    "      \"name\": \"\xC3\xA9t\xC3\xA9\",\n"
    "      \"firstLine\": 6,\n"
    "      \"lastLine\": 7,\n"
    "      \"prototype\": false\n"
    "    },\n"
    "    {\n"
    "      \"name\": \"Nul\\u0000Name\",\n"
    "      \"firstLine\": 8,\n"
    "      \"lastLine\": 9,\n"
    "      \"prototype\": false\n"
    "    }\n"
    "  ]\n"
    "}\n";

// The names of the sorted form, one per line. Form1 and ~Form1 are held back in front; then
// about_Click comes before Open_Click, so letter case does not decide, for in byte order the
// capital O would come first. The same text also serves as a LIST for reorder.
const char* const sortedNames = "Form1\n~Form1\nabout_Click\nOpen_Click\n";

// One run of the program with what it must leave behind. The tables fill it with designated
// initializers, which C++ accepts only in the order of the members here, so moving a member breaks
// the tables. Members left out keep their defaults: success, no input, empty standard error, and
// an unchanged directory.
struct CliCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores, and must
  // be unique within one instantiated suite. Different suites may share a name, as List and Sort
  // do with Directory.
  std::string name = {};
  // Maps a path relative to the test directory to its bytes. A path that ends in a slash stands
  // for a directory and has empty contents; parent directories are listed before the files in
  // them.
  DirectoryContents filesBefore = {};
  std::vector<std::string> arguments = {};
  // Standard input.
  std::string input = {};
  // The statuses the cases expect: 0 for success, 1 when --check or --diff found something to
  // change, and 2 for a usage error or a file that failed. When both 1 and 2 would apply to
  // different files, 2 wins.
  int exitStatus = 0;
  // Exactly this on standard output, or (when unset) each of outParts.
  std::optional<std::string> out = {};
  // Each part is searched for on its own from the start of the output, so neither their order nor
  // a repetition is checked. Where the exact text matters, out is the stricter choice; with both
  // left empty, standard output is not checked.
  std::vector<std::string> outParts = {};
  // Exactly this on standard error, or (when unset) each of errorParts;
  // none given means it must be empty.
  std::optional<std::string> errors = {};
  // Also searched for one by one. Used where a message continues with text the case does not want
  // to pin down, such as the explanation behind the refusal of a .bak file.
  std::vector<std::string> errorParts = {};
  // The whole directory afterwards; unset means exactly as before.
  std::optional<DirectoryContents> filesAfter = {};
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the raw bytes of the struct instead of the case's name.
void PrintTo(const CliCase& cliCase, std::ostream* stream) {
  *stream << cliCase.name;
}

// Cases for list. None of them sets filesAfter, so each one also checks that listing leaves the
// directory untouched, even when the file holds something a save would rewrite or refuse.
std::vector<CliCase> ListCases() {
  using namespace std::string_literals;
  // A file given by name lists bare names. A directory argument puts the path and a colon above
  // each form, with an empty line between forms, even when exclusions leave a single form. A
  // directory without forms brings a notice on standard error but still exits 0, and with --json
  // the document is printed with an empty array.
  return {
      {.name = "NamesInFileOrder",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"list", "form.wxf"},
       .out = "~Form1\nOpen_Click\nForm1\nabout_Click\n"},
      {.name = "SortedDestructorBeforeConstructorInFile",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"list", "--sorted", "form.wxf"},
       .out = sortedNames},
      {.name = "SortedConstructorBeforeDestructorInFile",
       .filesBefore = {{"form.wxf", Sorted()}},
       .arguments = {"list", "form.wxf", "--sorted"},
       .out = sortedNames},
      {.name = "JsonWithPrototypeBlocks",
       .filesBefore = {{"form.wxf", Prototypes()}},
       .arguments = {"list", "--json", "form.wxf"},
       .out = JsonOfForm(prototypesJson)},
      {.name = "JsonSorted",
       .filesBefore = {{"form.wxf", Prototypes()}},
       .arguments = {"list", "--sorted", "--json", "form.wxf"},
       .out = JsonOfForm(prototypesSortedJson)},
      {.name = "JsonDecodesNamesAsLatin1",
       .filesBefore = {{"form.wxf", Latin1Names()}},
       .arguments = {"list", "--json", "form.wxf"},
       .out = JsonOfForm(latin1Json)},
      {.name = "PlainNamesLatin1AsUtf8",
       .filesBefore = {{"form.wxf", Latin1Names()}},
       .arguments = {"list", "form.wxf"},
       .out = "Gr\xC3\xBC\xC3\x9F"
              "e\n\xC3\xA9t\xC3\xA9\nNul\\x00Name\n"},
      {.name = "PlainNamesControlBytesAndBackslashEscaped",
       .filesBefore = {{"form.wxf", AwkwardNames()}},
       .arguments = {"list", "form.wxf"},
       .out = awkwardNamesListed},
      {.name = "JsonKeepsControlBytesAndBackslash",
       .filesBefore = {{"form.wxf", AwkwardNames()}},
       .arguments = {"list", "--json", "form.wxf"},
       .outParts = {"\"name\": \"Red\\u001b[31m\"", "\"name\": \"C:\\\\x41\"",
                    "\"name\": \"\xC2\x9B"
                    "2J\x7F\""}},
      {.name = "StandardInput",
       .filesBefore = {},
       .arguments = {"list", "-"},
       .input = Constructors(),
       .out = "~Form1\nOpen_Click\nForm1\nabout_Click\n"},
      {.name = "StandardInputSorted",
       .filesBefore = {},
       .arguments = {"list", "--sorted", "-"},
       .input = Constructors(),
       .out = sortedNames},
      // A form without code is common: nothing to list, and no failure.
      {.name = "StandardInputWithoutFunctions",
       .filesBefore = {},
       .arguments = {"list", "-"},
       .input = NoFunctions(),
       .out = ""},
      {.name = "InnerEndOfFileMarkStillLists",
       .filesBefore = {{"form.wxf", SortedWithInnerEndOfFileMark()}},
       .arguments = {"list", "form.wxf"},
       .out = sortedNames},
      {.name = "BackupFileLists",
       .filesBefore = {{"form.bak", Sorted()}},
       .arguments = {"list", "form.bak"},
       .out = sortedNames},
      {.name = "FileNamedWithDashAfterOptionsEnd",
       .filesBefore = {{"-form.wxf", Sorted()}},
       .arguments = {"list", "--", "-form.wxf"},
       .out = sortedNames},
      {.name = "MissingFile",
       .filesBefore = {{"form.wxf", Sorted()}},
       .arguments = {"list", "gone.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: gone.wxf: Error opening file: gone: No such file or directory\n"},
      // A directory stands for the forms below it, and this one has none,
      // which is said (a mistyped path is no silent success).
      {.name = "Directory",
       .filesBefore = {{"folder.wxf/", ""}},
       .arguments = {"list", "folder.wxf"},
       .out = "",
       .errors = "dravik-cli: folder.wxf: No .wxf files found\n"},
      // Any letter case of ".wxf", byte order of the paths, hidden
      // directories and other files left out, a form without functions too.
      {.name = "DirectoryListsFormsBelowInByteOrder",
       .filesBefore = {{"forms/", ""},
                       {"forms/b.wxf", Sorted()},
                       {"forms/A.WXF", Constructors()},
                       {"forms/sub/", ""},
                       {"forms/sub/c.wxf", NoFunctions()},
                       {"forms/.git/", ""},
                       {"forms/.git/x.wxf", Sorted()},
                       {"forms/notes.txt", Sorted()}},
       .arguments = {"list", "forms"},
       .out = "forms/A.WXF:\n~Form1\nOpen_Click\nForm1\nabout_Click\n\nforms/b.wxf:\n" +
              std::string(sortedNames) + "\nforms/sub/c.wxf:\n"},
      {.name = "DirectoryAsOneJsonDocument",
       .filesBefore = {{"forms/", ""},
                       {"forms/a.wxf", Prototypes()},
                       {"forms/b.wxf", NoFunctions()}},
       .arguments = {"list", "--json", "forms/"},
       .out = JsonOfFiles({{"forms/a.wxf", prototypesJson}, {"forms/b.wxf", noFunctionsObject}})},
      {.name = "DirectoryWithoutFormsAsJson",
       .filesBefore = {{"forms/", ""}},
       .arguments = {"list", "--json", "forms"},
       .out = JsonOfFiles({}),
       .errors = "dravik-cli: forms: No .wxf files found\n"},
      {.name = "DirectoryWithExclusions",
       .filesBefore = {{"forms/", ""},
                       {"forms/b.wxf", Sorted()},
                       {"forms/build/", ""},
                       {"forms/build/gen.wxf", Constructors()}},
       .arguments = {"list", "--exclude", "build", "forms"},
       .out = "forms/b.wxf:\n" + std::string(sortedNames)},
      {.name = "NoUserFunctionsListsNothing",
       .filesBefore = {{"form.wxf", NoFunctions()}},
       .arguments = {"list", "form.wxf"},
       .out = ""},
      {.name = "MissingDirectoryOnTheWay",
       .filesBefore = {},
       .arguments = {"list", "forms/Form1.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors =
           "dravik-cli: forms/Form1.wxf: Error opening file: Form1: No such file or directory\n"},
      {.name = "FileNameWithControlByteShownEscaped",
       .filesBefore = {},
       .arguments = {"list", "a\x1b[2Jb.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: a\\x1b[2Jb.wxf: Error opening file: a\\x1b[2Jb: No such file or "
                 "directory\n"},
      {.name = "NoUserFunctions",
       .filesBefore = {{"form.wxf", NoFunctions()}},
       .arguments = {"list", "--json", "form.wxf"},
       .out = JsonOfForm(noFunctionsObject)},
  };
}

// Cases for sort that saves in place. A case without filesAfter claims that no file was rewritten
// and no backup made, which covers forms that are sorted already as well as those that are
// refused.
std::vector<CliCase> SortCases() {
  // The backup is named by replacing the last extension, so form.v2.wxf is kept as form.v2.bak,
  // and it holds the bytes from just before the save, replacing an older backup. Files are handled
  // independently: with b.wxf missing between a.wxf and c.wxf, both others are sorted and saved,
  // and only the exit status of 2 tells of the failure.
  return {
      {.name = "ConstructorAndDestructorFirstWithBackup",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"sort", "form.wxf"},
       .out = "",
       .filesAfter = DirectoryContents{{"form.wxf", Sorted()}, {"form.bak", Constructors()}}},
      {.name = "OlderBackupReplaced",
       .filesBefore = {{"form.wxf", Constructors()}, {"form.bak", "an older backup\r\n"}},
       .arguments = {"sort", "form.wxf"},
       .out = "",
       .filesAfter = DirectoryContents{{"form.wxf", Sorted()}, {"form.bak", Constructors()}}},
      {.name = "OnlyLastExtensionReplaced",
       .filesBefore = {{"form.v2.wxf", Prototypes()}},
       .arguments = {"sort", "form.v2.wxf"},
       .out = "",
       .filesAfter =
           DirectoryContents{{"form.v2.wxf", PrototypesSorted()}, {"form.v2.bak", Prototypes()}}},
      // Nothing to change: the file keeps its inode and modification time,
      // and no backup is made (the harness checks both).
      {.name = "SortedFileUntouchedNoBackupMade",
       .filesBefore = {{"form.wxf", Sorted()}},
       .arguments = {"sort", "form.wxf"},
       .out = ""},
      {.name = "SortedFileUntouchedOldBackupKept",
       .filesBefore = {{"form.wxf", Sorted()}, {"form.bak", "an older backup\r\n"}},
       .arguments = {"sort", "form.wxf"},
       .out = ""},
      {.name = "SortedFileWithoutFinalLineEndUntouched",
       .filesBefore = {{"form.wxf", SortedWithoutFinalLineEnd()}},
       .arguments = {"sort", "form.wxf"},
       .out = ""},
      {.name = "UntouchedBesideChanged",
       .filesBefore = {{"a.wxf", Sorted()}, {"b.wxf", Constructors()}},
       .arguments = {"sort", "a.wxf", "b.wxf"},
       .out = "",
       .filesAfter =
           DirectoryContents{{"a.wxf", Sorted()}, {"b.wxf", Sorted()}, {"b.bak", Constructors()}}},
      {.name = "SortThatWouldDivideDifferentlyRefused",
       .filesBefore = {{"form.wxf", StandAlonePrototypes()}},
       .arguments = {"sort", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = DividesDifferently("form.wxf")},
      {.name = "StandardInputIsNotSaved",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"sort", "-"},
       .input = Constructors(),
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: standard input (\"-\") cannot be saved; use --stdout, "
                      "--check or --diff\n"}},
      {.name = "LfLineEndsBecomeCrLf",
       .filesBefore = {{"form.wxf", SortedWithLfOnly()}},
       .arguments = {"sort", "form.wxf"},
       .out = "",
       .filesAfter = DirectoryContents{{"form.wxf", Sorted()}, {"form.bak", SortedWithLfOnly()}}},
      {.name = "FinalEndOfFileMarkDropped",
       .filesBefore = {{"form.wxf", SortedWithFinalEndOfFileMark()}},
       .arguments = {"sort", "form.wxf"},
       .out = "",
       .filesAfter =
           DirectoryContents{{"form.wxf", Sorted()}, {"form.bak", SortedWithFinalEndOfFileMark()}}},
      {.name = "SeveralFilesOneMissingInTheMiddle",
       .filesBefore = {{"a.wxf", Constructors()}, {"c.wxf", Prototypes()}},
       .arguments = {"sort", "a.wxf", "b.wxf", "c.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: b.wxf: Error opening file: b: No such file or directory\n",
       .filesAfter = DirectoryContents{{"a.wxf", Sorted()},
                                       {"a.bak", Constructors()},
                                       {"c.wxf", PrototypesSorted()},
                                       {"c.bak", Prototypes()}}},
      {.name = "InnerEndOfFileMarkRefused",
       .filesBefore = {{"form.wxf", SortedWithInnerEndOfFileMark()}},
       .arguments = {"sort", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: form.wxf: The file holds an end-of-file mark (Ctrl-Z) before its "
                 "end and cannot be saved safely: form.wxf\n"},
      {.name = "BackupFileRefused",
       .filesBefore = {{"form.bak", Constructors()}},
       .arguments = {"sort", "form.bak"},
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: form.bak: A \".bak\" file is not saved"}},
      {.name = "BackupFileRefusedInAnyLetterCase",
       .filesBefore = {{"form.BaK", Constructors()}},
       .arguments = {"sort", "form.BaK"},
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: form.BaK: A \".bak\" file is not saved"}},
      // Nothing to change: untouched, no backup, exit 0.
      {.name = "NoUserFunctions",
       .filesBefore = {{"form.wxf", NoFunctions()}},
       .arguments = {"sort", "form.wxf"},
       .out = ""},
      {.name = "Directory",
       .filesBefore = {{"folder.wxf/", ""}},
       .arguments = {"sort", "folder.wxf"},
       .out = "",
       .errors = "dravik-cli: folder.wxf: No .wxf files found\n"},
      {.name = "DirectorySortsEveryFormBelow",
       .filesBefore = {{"forms/", ""},
                       {"forms/a.wxf", Constructors()},
                       {"forms/sub/", ""},
                       {"forms/sub/b.Wxf", Prototypes()},
                       {"forms/sub/empty.wxf", NoFunctions()},
                       {"forms/c.txt", Constructors()}},
       .arguments = {"sort", "forms"},
       .out = "",
       .filesAfter = DirectoryContents{{"forms/", ""},
                                       {"forms/a.wxf", Sorted()},
                                       {"forms/a.bak", Constructors()},
                                       {"forms/sub/", ""},
                                       {"forms/sub/b.Wxf", PrototypesSorted()},
                                       {"forms/sub/b.bak", Prototypes()},
                                       {"forms/sub/empty.wxf", NoFunctions()},
                                       {"forms/c.txt", Constructors()}}},
      {.name = "DirectoryFailureNamesThePathUnderIt",
       .filesBefore = {{"forms/", ""},
                       {"forms/a.wxf", SortedWithInnerEndOfFileMark()},
                       {"forms/b.wxf", Constructors()}},
       .arguments = {"sort", "forms"},
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: forms/a.wxf: The file holds an end-of-file mark"},
       .filesAfter = DirectoryContents{{"forms/", ""},
                                       {"forms/a.wxf", SortedWithInnerEndOfFileMark()},
                                       {"forms/b.wxf", Sorted()},
                                       {"forms/b.bak", Constructors()}}},
      {.name = "NoUserFunctionsBesideOneToSort",
       .filesBefore = {{"a.wxf", NoFunctions()}, {"b.wxf", Constructors()}},
       .arguments = {"sort", "a.wxf", "b.wxf"},
       .out = "",
       .filesAfter =
           DirectoryContents{
               {"a.wxf", NoFunctions()}, {"b.wxf", Sorted()}, {"b.bak", Constructors()}}},
  };
}

// Cases for sort --check, which prints the paths that sort would rewrite and writes nothing;
// filesAfter is unset throughout, so the test holds it to that.
std::vector<CliCase> CheckCases() {
  // What counts is whether the saved bytes would differ, not just the order, so a sorted file is
  // named for LF line ends, a gap between functions or a final 0x1A. A file that sort would refuse
  // is an error here too: the status is 2, and it is not printed among the files to change.
  // Standard input is named by its dash.
  return {
      {.name = "SortedFileNeedsNothing",
       .filesBefore = {{"form.wxf", Sorted()}},
       .arguments = {"sort", "--check", "form.wxf"},
       .out = ""},
      {.name = "SortedFileWithoutFinalLineEndNeedsNothing",
       .filesBefore = {{"form.wxf", SortedWithoutFinalLineEnd()}},
       .arguments = {"sort", "--check", "form.wxf"},
       .out = ""},
      {.name = "UnsortedFileNamed",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"sort", "--check", "form.wxf"},
       .exitStatus = 1,
       .out = "form.wxf\n"},
      {.name = "SortedButLfLineEnds",
       .filesBefore = {{"form.wxf", SortedWithLfOnly()}},
       .arguments = {"sort", "form.wxf", "--check"},
       .exitStatus = 1,
       .out = "form.wxf\n"},
      {.name = "SortedButGapBetweenFunctions",
       .filesBefore = {{"form.wxf", SortedWithGap()}},
       .arguments = {"sort", "--check", "form.wxf"},
       .exitStatus = 1,
       .out = "form.wxf\n"},
      {.name = "SortedButFinalEndOfFileMark",
       .filesBefore = {{"form.wxf", SortedWithFinalEndOfFileMark()}},
       .arguments = {"sort", "--check", "form.wxf"},
       .exitStatus = 1,
       .out = "form.wxf\n"},
      {.name = "LongSortedFileNeedsNothing",
       .filesBefore = {{"form.wxf", SortedAndLong(false)}},
       .arguments = {"sort", "--check", "form.wxf"},
       .out = ""},
      {.name = "LongSortedFileWithGapFarIn",
       .filesBefore = {{"form.wxf", SortedAndLong(true)}},
       .arguments = {"sort", "--check", "form.wxf"},
       .exitStatus = 1,
       .out = "form.wxf\n"},
      {.name = "SeveralFilesOnlyChangedOnesNamed",
       .filesBefore = {{"a.wxf", Sorted()}, {"b.wxf", Constructors()}, {"c.wxf", Prototypes()}},
       .arguments = {"sort", "--check", "a.wxf", "b.wxf", "c.wxf"},
       .exitStatus = 1,
       .out = "b.wxf\nc.wxf\n"},
      {.name = "MissingFileWinsOverChanges",
       .filesBefore = {{"a.wxf", Constructors()}, {"c.wxf", Sorted()}},
       .arguments = {"sort", "--check", "a.wxf", "b.wxf", "c.wxf"},
       .exitStatus = 2,
       .out = "a.wxf\n",
       .errors = "dravik-cli: b.wxf: Error opening file: b: No such file or directory\n"},
      {.name = "InnerEndOfFileMarkRefused",
       .filesBefore = {{"form.wxf", SortedWithInnerEndOfFileMark()}},
       .arguments = {"sort", "--check", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: form.wxf: The file holds an end-of-file mark"}},
      {.name = "BackupFileRefused",
       .filesBefore = {{"form.bak", Sorted()}},
       .arguments = {"sort", "--check", "form.bak"},
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: form.bak: A \".bak\" file is not saved"}},
      {.name = "WouldDivideDifferentlyExitsTwo",
       .filesBefore = {{"form.wxf", StandAlonePrototypes()}},
       .arguments = {"sort", "--check", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = DividesDifferently("form.wxf")},
      {.name = "StandardInputToChange",
       .filesBefore = {},
       .arguments = {"sort", "--check", "-"},
       .input = Constructors(),
       .exitStatus = 1,
       .out = "-\n"},
      {.name = "StandardInputSorted",
       .filesBefore = {},
       .arguments = {"sort", "--check", "-"},
       .input = Sorted(),
       .out = ""},
      {.name = "NoUserFunctionsNothingToChange",
       .filesBefore = {{"form.wxf", NoFunctions()}},
       .arguments = {"sort", "--check", "form.wxf"},
       .out = ""},
      {.name = "DirectoryNamesFilesByPathUnderIt",
       .filesBefore = {{"forms/", ""}, {"forms/a.wxf", Sorted()}, {"forms/b.wxf", Constructors()}},
       .arguments = {"sort", "--check", "forms/"},
       .exitStatus = 1,
       .out = "forms/b.wxf\n"},
  };
}

// Cases for sort --stdout, which prints what a save would write and leaves the file alone. On a
// refusal or a missing file nothing is printed, so half a form cannot pass for a whole one.
std::vector<CliCase> StdoutCases() {
  // The large input goes in as SortedAndLong(true) and must come out as SortedAndLong(false): the
  // bytes differ by a single empty line near the end, after more than 200,000 bytes that have to
  // pass through unchanged.
  return {
      {.name = "SortedBytes",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"sort", "--stdout", "form.wxf"},
       .out = Sorted()},
      {.name = "SortedBytesWithGapInsideRange",
       .filesBefore = {{"form.wxf", Prototypes()}},
       .arguments = {"sort", "form.wxf", "--stdout"},
       .out = PrototypesSorted()},
      {.name = "InnerEndOfFileMarkPrintsNothing",
       .filesBefore = {{"form.wxf", SortedWithInnerEndOfFileMark()}},
       .arguments = {"sort", "--stdout", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: form.wxf: The file holds an end-of-file mark"}},
      {.name = "MissingFile",
       .filesBefore = {},
       .arguments = {"sort", "--stdout", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: form.wxf: Error opening file: form: No such file or directory\n"},
      {.name = "StandardInput",
       .filesBefore = {},
       .arguments = {"sort", "--stdout", "-"},
       .input = Constructors(),
       .out = Sorted()},
      {.name = "StandardInputLargerThanOneBlock",
       .filesBefore = {},
       .arguments = {"sort", "--stdout", "-"},
       .input = SortedAndLong(true),
       .out = SortedAndLong(false)},
      {.name = "WouldDivideDifferentlyPrintsNothing",
       .filesBefore = {{"form.wxf", StandAlonePrototypes()}},
       .arguments = {"sort", "--stdout", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = DividesDifferently("form.wxf")},
      // Nothing to change, so the bytes as they are: a pipe through it
      // must not lose the form.
      {.name = "NoUserFunctionsPrintedAsTheyAre",
       .filesBefore = {},
       .arguments = {"sort", "--stdout", "-"},
       .input = NoFunctions(),
       .out = NoFunctions()},
  };
}

// Two functions of one name, told apart by their bodies.
std::string DuplicateNames(std::initializer_list<std::string_view> order) {
  // Builds a form whose blocks follow the given words, so that input and expected result are
  // written as two orders of the same words. For first, other, second the two functions named Dup
  // enclose Other.
  std::string text = "Save Format v2.0(1)\r\n";
  for (const std::string_view block : order) {
    // The two blocks named Dup differ in nothing but their comment. That line shows which of them
    // ended up where after a reorder, as their names cannot.
    if (block == "first") {
      text += "@begin UserFunction Dup\r\n    // first\r\n@end;\r\n";
    } else if (block == "second") {
      text += "@begin UserFunction Dup\r\n    // second\r\n@end;\r\n";
    } else {
      // Taken for any word but first and second, so a misspelt word quietly gives a function named
      // Other.
      text += "@begin UserFunction Other\r\n@end;\r\n";
    }
  }
  // A block that is no user function closes the form. It has to stay behind the functions whatever
  // order they are put in.
  return text + "@begin Menu ID_Form1_menuMain\r\n@end;\r\n";
}

// AwkwardNames() with its functions in another order.
std::string AwkwardNamesReversed() {
  using namespace std::string_literals;
  // Must hold the very blocks of AwkwardNames(), byte for byte, or the expected result of
  // EscapedNamesReorder no longer fits. The s suffix is needed here as well, since a NUL stands in
  // the first name.
  return "Save Format v2.0(1)\r\n"
         "@begin UserFunction Nul\0\r\n"s
         "@end;\r\n"
         "@begin UserFunction caf\xE9\r\n"
         "@end;\r\n"
         "@begin UserFunction \x9B"
         "2J\x7F\r\n"
         "@end;\r\n"
         "@begin UserFunction C:\\x41\r\n"
         "@end;\r\n"
         "@begin UserFunction Red\x1B[31m\r\n"
         "@end;\r\n";
}

// A LIST that gives the order sort would choose. Cases that feed it to reorder on Constructors()
// can therefore expect Sorted() as the result.
const char* const sortedOrder = "Form1\n~Form1\nabout_Click\nOpen_Click\n";

// The orders that are carried out.
std::vector<CliCase> ReorderCarriedOut() {
  // Names in a LIST are read back from the form list prints. An escape needs a small x, while its
  // digits may be of either case: \x9B2J\x7f finds its function, but in \X9b the backslash stands
  // for itself, and the message quotes it as \x5cX9b. An unescaped C:\x41 reads as C:A and is no
  // function of the form. Of two equal names, the first line takes the first function in the file
  // and the second line the second.
  return {
      {.name = "ByListFile",
       .filesBefore = {{"form.wxf", Constructors()}, {"order.txt", sortedOrder}},
       .arguments = {"reorder", "--order", "order.txt", "form.wxf"},
       .out = "",
       .filesAfter =
           DirectoryContents{
               {"form.wxf", Sorted()}, {"form.bak", Constructors()}, {"order.txt", sortedOrder}}},
      {.name = "FromStandardInput",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--order=-", "form.wxf"},
       .input = sortedOrder,
       .out = "",
       .filesAfter = DirectoryContents{{"form.wxf", Sorted()}, {"form.bak", Constructors()}}},
      {.name = "ListWithCrLfAndNoFinalLineEnd",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Form1\r\n~Form1\r\nabout_Click\r\nOpen_Click",
       .out = "",
       .filesAfter = DirectoryContents{{"form.wxf", Sorted()}, {"form.bak", Constructors()}}},
      {.name = "DuplicatesMapByOccurrence",
       .filesBefore = {{"form.wxf", DuplicateNames({"first", "other", "second"})}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Other\nDup\nDup\n",
       .out = "",
       .filesAfter = DirectoryContents{{"form.wxf", DuplicateNames({"other", "first", "second"})},
                                       {"form.bak", DuplicateNames({"first", "other", "second"})}}},
      {.name = "EscapedNamesReadBack",
       .filesBefore = {{"form.wxf", AwkwardNames()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       // Upper-case hex digits too; a backslash not before \x stands for itself.
       .input = "Nul\\x00\ncaf\xC3\xA9\n\\X9b2J\\x7F\n"
                "C:\\x5cx41\nRed\\x1B[31m\n",
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: form.wxf: Not a function of the file: \\x5cX9b2J\\x7f (standard "
                 "input line 3)\n"},
      {.name = "EscapedNamesReorder",
       .filesBefore = {{"form.wxf", AwkwardNames()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Nul\\x00\ncaf\xC3\xA9\n\\x9B2J\\x7f\nC:\\x5cx41\nRed\\x1B[31m\n",
       .out = "",
       .filesAfter =
           DirectoryContents{{"form.wxf", AwkwardNamesReversed()}, {"form.bak", AwkwardNames()}}},
      {.name = "BackslashStandsForItself",
       .filesBefore = {{"form.wxf", AwkwardNames()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Nul\\x00\ncaf\xC3\xA9\n\\x9B2J\\x7f\nC:\\x41\nRed\\x1B[31m\n",
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: form.wxf: Not a function of the file: C:A (standard input line "
                 "4)\n"},
      {.name = "SameOrderUntouched",
       .filesBefore = {{"form.wxf", Sorted()}, {"form.bak", "an older backup\r\n"}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Form1\n~Form1\nabout_Click\nOpen_Click\n",
       .out = ""},
  };
}

// The lists that are refused, and what the command does beside them.
std::vector<CliCase> ReorderRefusedAndOtherwise() {
  return {
      {.name = "MissingName",
       .filesBefore = {{"form.wxf", Constructors()}, {"order.txt", "Form1\n~Form1\nabout_Click\n"}},
       .arguments = {"reorder", "--order", "order.txt", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: form.wxf: Missing from order.txt: Open_Click\n"},
      {.name = "MissingOneOfTwoOfAName",
       .filesBefore = {{"form.wxf", DuplicateNames({"first", "other", "second"})}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Dup\nOther\n",
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: form.wxf: Missing from standard input: Dup\n"},
      {.name = "UnknownName",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Form1\nNope\n~Form1\nabout_Click\nOpen_Click\n",
       .exitStatus = 2,
       .out = "",
       .errors =
           "dravik-cli: form.wxf: Not a function of the file: Nope (standard input line 2)\n"},
      {.name = "NameMoreOftenThanInTheFile",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Form1\n~Form1\nabout_Click\nOpen_Click\nForm1\n",
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: form.wxf: Named more often than the file has it: Form1 (standard "
                 "input line 5)\n"},
      {.name = "EmptyLineIsAnEmptyName",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Form1\n~Form1\n\nabout_Click\nOpen_Click\n",
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: form.wxf: Not a function of the file:  (standard input line 3)\n"},
      {.name = "ListNotUtf8",
       .filesBefore = {{"form.wxf", Constructors()}, {"order.txt", "Form1\ncaf\xE9\n"}},
       .arguments = {"reorder", "--order", "order.txt", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: order.txt: line 2 is not UTF-8\n"},
      {.name = "ListBeyondLatin1",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Form1\n\xE2\x82\xAC\n",
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: standard input: line 2 holds a character beyond U+00FF\n"},
      {.name = "ListMissing",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "gone.txt", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: gone.txt: Error opening file: No such file or directory\n"},
      {.name = "ListIsADirectory",
       .filesBefore = {{"form.wxf", Constructors()}, {"order/", ""}},
       .arguments = {"reorder", "--order", "order", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: order: Error opening file: Is a directory\n"},
      {.name = "OrderThatWouldDivideDifferentlyRefused",
       .filesBefore = {{"form.wxf", StandAlonePrototypes()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Prototype for lonely()\nPrototype for g()\nf()\n",
       .exitStatus = 2,
       .out = "",
       .errors = DividesDifferently("form.wxf")},
      {.name = "OneFileRefusedTheOtherSaved",
       .filesBefore = {{"a.wxf", DuplicateNames({"first", "other", "second"})},
                       {"b.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "-", "a.wxf", "b.wxf"},
       .input = sortedOrder,
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: a.wxf: Not a function of the file: Form1 (standard input line 1)\n",
       .filesAfter = DirectoryContents{{"a.wxf", DuplicateNames({"first", "other", "second"})},
                                       {"b.wxf", Sorted()},
                                       {"b.bak", Constructors()}}},
      // The second form takes the lines the first read, then more.
      {.name = "LargerFormReadsOnAfterTheLinesKept",
       .filesBefore = {{"a.wxf",
                        "Save Format v2.0(1)\r\n@begin UserFunction ~Form1\r\n@end;\r\n"
                        "@begin UserFunction Form1\r\n@end;\r\n"},
                       {"b.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "-", "a.wxf", "b.wxf"},
       .input = sortedOrder,
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: a.wxf: Not a function of the file: about_Click (standard input line "
                 "3)\n",
       .filesAfter = DirectoryContents{{"a.wxf",
                                        "Save Format v2.0(1)\r\n@begin UserFunction ~Form1\r\n"
                                        "@end;\r\n@begin UserFunction Form1\r\n@end;\r\n"},
                                       {"b.wxf", Sorted()},
                                       {"b.bak", Constructors()}}},
      // The same with a LIST file, which each form reads from its start.
      {.name = "LargerFormReadsTheListFileAgain",
       .filesBefore = {{"a.wxf",
                        "Save Format v2.0(1)\r\n@begin UserFunction ~Form1\r\n@end;\r\n"
                        "@begin UserFunction Form1\r\n@end;\r\n"},
                       {"b.wxf", Constructors()},
                       {"order.txt", sortedOrder}},
       .arguments = {"reorder", "--order", "order.txt", "a.wxf", "b.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: a.wxf: Not a function of the file: about_Click (order.txt line 3)\n",
       .filesAfter = DirectoryContents{{"a.wxf",
                                        "Save Format v2.0(1)\r\n@begin UserFunction ~Form1\r\n"
                                        "@end;\r\n@begin UserFunction Form1\r\n@end;\r\n"},
                                       {"b.wxf", Sorted()},
                                       {"b.bak", Constructors()},
                                       {"order.txt", sortedOrder}}},
      // A line that cannot be read fails the LIST, though a name before it
      // was refused already.
      {.name = "UnreadableLineAfterARefusedName",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Form1\nNope\ncaf\xE9\n",
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: standard input: line 3 is not UTF-8\n"},
      {.name = "CheckNamesFileToChange",
       .filesBefore = {{"a.wxf", Constructors()}, {"b.wxf", Sorted()}},
       .arguments = {"reorder", "--check", "--order", "-", "a.wxf", "b.wxf"},
       .input = sortedOrder,
       .exitStatus = 1,
       .out = "a.wxf\n"},
      {.name = "StdoutPrintsTheBytes",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--stdout", "--order", "-", "form.wxf"},
       .input = sortedOrder,
       .out = Sorted()},
      {.name = "StdoutOfStandardInput",
       .filesBefore = {{"order.txt", sortedOrder}},
       .arguments = {"reorder", "--stdout", "--order", "order.txt", "-"},
       .input = Constructors(),
       .out = Sorted()},
  };
}

// Joins both tables, so that they run as one suite named Reorder. Case names must therefore differ
// across the two tables, not just within each.
std::vector<CliCase> ReorderCases() {
  std::vector<CliCase> cases = ReorderCarriedOut();
  // The vector returned by the call lives until the loop ends, and its elements are not const, so
  // each case can be moved out instead of copied.
  for (CliCase& refused : ReorderRefusedAndOtherwise())
    cases.push_back(std::move(refused));
  return cases;
}

// functionCount functions numbered in reverse, each with a body of
// bodyLines lines and a prototype block: sorting moves every one.
std::string ReversedForm(int functionCount, int bodyLines) {
  // The block in front of the functions gives the form a header that sorting must leave in place.
  // CliMemoryTest cuts the text at the first UserFunction and at the Menu block, so both landmarks
  // have to stay.
  std::string text = "Save Format v2.0(1)\r\n@begin Form Form1\r\n@end;\r\n";
  // Counts down, so f1000003, f1000002, f1000001 for three functions. Each has a prototype block,
  // hence none is held back in front, and a sort turns the whole order round.
  for (int number = functionCount; number > 0; --number) {
    // The added million keeps the names at eight characters for the counts used here. Without it
    // f10 would sort before f9, and the byte order of the names would no longer be that of the
    // numbers.
    const std::string name = "f" + std::to_string(1'000'000 + number);
    text += "@begin UserFunction " + name + "\r\n";
    // With no body lines a function still has its two lines and its prototype block. With 18
    // lines, one function and its prototype block come to 980 bytes, from which the sizes in
    // CliMemoryTest follow.
    for (int line = 0; line < bodyLines; ++line) {
      text += "    // line " + std::to_string(line) + " of " + name + ", long enough to count\r\n";
    }
    // The prototype block directly follows the function it belongs to, which is what makes it part
    // of that function when the form is loaded. It has to move along with it.
    text += "@end;\r\n@begin UserFunction \"Prototype for " + name + "\"\r\n@end;\r\n";
  }
  return text + "@begin Menu ID_Form1_menuMain\r\n@end;\r\n";
}

// Letters in reverse, two held back in front, prototype blocks behind
// three: a sort moves most lines, the header and the trailer stay.
std::string Letters() {
  return "Save Format v2.0(1)\r\n@begin Form Form1\r\n@end;\r\n"
         "@begin UserFunction Form1\r\n@end;\r\n@begin UserFunction ~Form1\r\n@end;\r\n"
         "@begin UserFunction d\r\n    // d\r\n@end;\r\n"
         "@begin UserFunction c\r\n    // c\r\n@end;\r\n"
         "@begin UserFunction \"Prototype for c\"\r\n@end;\r\n"
         "@begin UserFunction b\r\n@end;\r\n"
         "@begin UserFunction \"Prototype for b\"\r\n@end;\r\n"
         "@begin UserFunction a\r\n    // a\r\n    // a again\r\n@end;\r\n"
         "@begin UserFunction \"Prototype for a\"\r\n@end;\r\n"
         "@begin Menu M\r\n@end;\r\n";
}

const char* const lettersSortDiff =
    "--- form.wxf\n"
    "+++ form.wxf\n"
    "@@ -5,23 +5,23 @@\n"
    " @end;\r\n"
    " @begin UserFunction ~Form1\r\n"
    " @end;\r\n"
    "-@begin UserFunction d\r\n"
    "-    // d\r\n"
    "+@begin UserFunction a\r\n"
    "+    // a\r\n"
    "+    // a again\r\n"
    " @end;\r\n"
    "-@begin UserFunction c\r\n"
    "-    // c\r\n"
    "+@begin UserFunction \"Prototype for a\"\r\n"
    " @end;\r\n"
    "-@begin UserFunction \"Prototype for c\"\r\n"
    "-@end;\r\n"
    " @begin UserFunction b\r\n"
    " @end;\r\n"
    " @begin UserFunction \"Prototype for b\"\r\n"
    " @end;\r\n"
    "-@begin UserFunction a\r\n"
    "-    // a\r\n"
    "-    // a again\r\n"
    "+@begin UserFunction c\r\n"
    "+    // c\r\n"
    " @end;\r\n"
    "-@begin UserFunction \"Prototype for a\"\r\n"
    "+@begin UserFunction \"Prototype for c\"\r\n"
    "+@end;\r\n"
    "+@begin UserFunction d\r\n"
    "+    // d\r\n"
    " @end;\r\n"
    " @begin Menu M\r\n"
    " @end;\r\n";

// Line ends a save writes otherwise: a CR alone inside a line goes (it
// never reads), CR CR LF stays, the last line gets its line end when it
// moves.
std::string CarriageReturnsAndNoFinalLineEnd() {
  // Seven lines, the last without a line end. The third holds a lone CR between x and y, the
  // fourth ends in CR CR LF, and the function a, which ends the file, has to move in front of b.
  return "Save\r\n@begin UserFunction b\r\n    x\ry\r\n    p\r\r\n@end;\r\n"
         "@begin UserFunction a\r\n@end;";
}

// The line feed behind the removed @end; belongs to the diff, not to the form, and the marker line
// below says so. The added @end; carries CR LF, as it is no longer last. The line with p appears
// as context, since its CR CR LF is written back unchanged.
const char* const carriageReturnsDiff =
    "--- form.wxf\n"
    "+++ form.wxf\n"
    "@@ -1,7 +1,7 @@\n"
    " Save\r\n"
    "+@begin UserFunction a\r\n"
    "+@end;\r\n"
    " @begin UserFunction b\r\n"
    "-    x\ry\r\n"
    "+    xy\r\n"
    "     p\r\r\n"
    " @end;\r\n"
    "-@begin UserFunction a\r\n"
    "-@end;\n"
    "\\ No newline at end of file\n";

// A small unsorted form with LF throughout, so that new line ends and a new order fall into one
// diff.
std::string BareLineFeeds() {
  return "Save Format v2.0(1)\n@begin Form Form1\n@end;\n@begin UserFunction b\n    // b\n@end;\n"
         "@begin UserFunction a\n    // a\n@end;\n@begin Menu M\n@end;\n";
}

// Because the CR counts as part of a line, no line of the old text equals one of the new. The diff
// has no context at all: 11 lines go and 11 come, even for the header and trailer, whose text
// stays the same.
const char* const bareLineFeedsDiff =
    "--- form.wxf\n"
    "+++ form.wxf\n"
    "@@ -1,11 +1,11 @@\n"
    "-Save Format v2.0(1)\n"
    "-@begin Form Form1\n"
    "-@end;\n"
    "-@begin UserFunction b\n"
    "-    // b\n"
    "-@end;\n"
    "-@begin UserFunction a\n"
    "-    // a\n"
    "-@end;\n"
    "-@begin Menu M\n"
    "-@end;\n"
    "+Save Format v2.0(1)\r\n"
    "+@begin Form Form1\r\n"
    "+@end;\r\n"
    "+@begin UserFunction a\r\n"
    "+    // a\r\n"
    "+@end;\r\n"
    "+@begin UserFunction b\r\n"
    "+    // b\r\n"
    "+@end;\r\n"
    "+@begin Menu M\r\n"
    "+@end;\r\n";

// Cases for --diff with sort and reorder. It exits 1 when it prints something and 0 when there is
// nothing to change, and like --check it must leave the directory untouched.
std::vector<CliCase> DiffCases() {
  // The LF form of 35 lines is replaced whole, though its order is right. For the size limit, 4
  // MiB of filler alone would just reach it, and the form in front takes the file over it. In the
  // coloured output the reset stands before the CR LF, so the line end stays outside the colour.
  // Plain output is expected in full again for --color=never and --color=auto.
  return {
      {.name = "SortOfSmallForm",
       .filesBefore = {{"form.wxf", Letters()}},
       .arguments = {"sort", "--diff", "form.wxf"},
       .exitStatus = 1,
       .out = lettersSortDiff},
      {.name = "UnchangedFilePrintsNothing",
       .filesBefore = {{"form.wxf", Sorted()}},
       .arguments = {"sort", "--diff", "form.wxf"},
       .out = ""},
      {.name = "ReorderRewritingLineEnds",
       .filesBefore = {{"form.wxf", CarriageReturnsAndNoFinalLineEnd()}},
       .arguments = {"reorder", "--diff", "--order", "-", "form.wxf"},
       .input = "a\nb\n",
       .exitStatus = 1,
       .out = carriageReturnsDiff},
      {.name = "ReorderOfBareLineFeeds",
       .filesBefore = {{"form.wxf", BareLineFeeds()}},
       .arguments = {"reorder", "--diff", "--order", "-", "form.wxf"},
       .input = "a\nb\n",
       .exitStatus = 1,
       .out = bareLineFeedsDiff},
      {.name = "SameOrderButBareLineFeeds",
       .filesBefore = {{"form.wxf", SortedWithLfOnly()}},
       .arguments = {"sort", "--diff", "form.wxf"},
       .exitStatus = 1,
       .outParts = {"--- form.wxf\n+++ form.wxf\n@@ -1,35 +1,35 @@\n-Save Format v2.0(1)\n",
                    "+Save Format v2.0(1)\r\n"}},
      {.name = "OnlyChangedFilesShown",
       .filesBefore = {{"a.wxf", Sorted()}, {"b.wxf", Letters()}},
       .arguments = {"sort", "--diff", "a.wxf", "b.wxf"},
       .exitStatus = 1,
       .outParts = {"--- b.wxf\n+++ b.wxf\n@@ -5,23 +5,23 @@\n"}},
      {.name = "StandardInput",
       .filesBefore = {},
       .arguments = {"sort", "--diff", "-"},
       .input = Letters(),
       .exitStatus = 1,
       .outParts = {"--- -\n+++ -\n@@ -5,23 +5,23 @@\n"}},
      {.name = "WouldDivideDifferentlyExitsTwo",
       .filesBefore = {{"form.wxf", StandAlonePrototypes()}},
       .arguments = {"sort", "--diff", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = DividesDifferently("form.wxf")},
      {.name = "TooLargeToDiff",
       .filesBefore = {{"form.wxf", SortedAndLong(false) + std::string(4 * 1024 * 1024, 'x')}},
       .arguments = {"sort", "--diff", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: form.wxf: The file is too large to diff (more than 4 MiB); compare "
                 "the output of --stdout instead\n"},
      {.name = "MissingFile",
       .filesBefore = {},
       .arguments = {"sort", "--diff", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: form.wxf: Error opening file: form: No such file or directory\n"},
      {.name = "NoUserFunctionsNoDiff",
       .filesBefore = {{"form.wxf", NoFunctions()}},
       .arguments = {"sort", "--diff", "form.wxf"},
       .out = ""},
      // git's colours: bold file lines, cyan hunk header, red and green
      // lines, the reset before the line end.
      {.name = "ColorAlways",
       .filesBefore = {{"form.wxf", Letters()}},
       .arguments = {"sort", "--diff", "--color=always", "form.wxf"},
       .exitStatus = 1,
       .outParts = {"\x1b[1m--- form.wxf\x1b[m\n\x1b[1m+++ form.wxf\x1b[m\n"
                    "\x1b[36m@@ -5,23 +5,23 @@\x1b[m\n @end;\r\n",
                    "\n\x1b[31m-@begin UserFunction d\x1b[m\r\n",
                    "\n\x1b[32m+@begin UserFunction a\x1b[m\r\n"}},
      {.name = "ColorAloneIsAlways",
       .filesBefore = {{"form.wxf", Letters()}},
       .arguments = {"reorder", "--order", "-", "--diff", "--color", "form.wxf"},
       .input = "Form1\n~Form1\na\nb\nc\nd\n",
       .exitStatus = 1,
       .outParts = {"\x1b[36m@@ -5,23 +5,23 @@\x1b[m\n"}},
      {.name = "ColorNever",
       .filesBefore = {{"form.wxf", Letters()}},
       .arguments = {"sort", "--diff", "--color=never", "form.wxf"},
       .exitStatus = 1,
       .out = lettersSortDiff},
      // Standard output here is a pipe, not a terminal.
      {.name = "ColorAutoIsPlainInAPipe",
       .filesBefore = {{"form.wxf", Letters()}},
       .arguments = {"sort", "--diff", "--color=auto", "form.wxf"},
       .exitStatus = 1,
       .out = lettersSortDiff},
  };
}

// The names of ReversedForm(functionCount, ...) in its order, in CR LF.
std::string ManyNamesInFileOrder(int functionCount) {
  // Has to follow the naming of ReversedForm(); if the names there change, this list no longer
  // fits the form.
  std::string text;
  // Ten bytes a line, so 8000 names make 80,000 bytes. Name and CR LF can thus fall on either side
  // of a read boundary at various places.
  for (int number = functionCount; number > 0; --number)
    text += "f" + std::to_string(1'000'000 + number) + "\r\n";
  return text;
}

// The LIST for forms without functions, long names and lines, directories.
std::vector<CliCase> ReorderListCases() {
  return {
      {.name = "NoUserFunctionsTakeAnEmptyList",
       .filesBefore = {{"form.wxf", NoFunctions()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "",
       .out = ""},
      {.name = "NoUserFunctionsRefuseAName",
       .filesBefore = {{"form.wxf", NoFunctions()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = "Form1\n",
       .exitStatus = 2,
       .out = "",
       .errors =
           "dravik-cli: form.wxf: Not a function of the file: Form1 (standard input line 1)\n"},
      // A name is quoted to 200 bytes at most, no escape cut in two.
      {.name = "LongNameQuotedCut",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = std::string(198, 'x') + "\\x01yyy\n",
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: form.wxf: Not a function of the file: " + std::string(198, 'x') +
                 "... (standard input line 1)\n"},
      // No name is this long, so the line is refused before it is all read.
      {.name = "LineLongerThanAnyName",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = std::string(200'000, 'x'),
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: standard input: line 1 is longer than any name can be\n"},
      // More lines than one read brings, in CR LF: names cut between reads.
      {.name = "ListOfManyReads",
       .filesBefore = {{"form.wxf", ReversedForm(8000, 0)}},
       .arguments = {"reorder", "--order", "-", "form.wxf"},
       .input = ManyNamesInFileOrder(8000),
       .out = ""},
      {.name = "DirectoryOfForms",
       .filesBefore = {{"forms/", ""},
                       {"forms/a.wxf", Constructors()},
                       {"forms/b.wxf", Constructors()},
                       {"order.txt", sortedOrder}},
       .arguments = {"reorder", "--check", "--order", "order.txt", "forms"},
       .exitStatus = 1,
       .out = "forms/a.wxf\nforms/b.wxf\n"},
  };
}

const char* const programUsageLine = "dravik-cli list [--sorted] [--json] FILE\n";

// Cases for refused command lines, for help and for the version. The help cases match single
// phrases, some of them with a line break inside, so wrapping the help text differently makes them
// fail.
std::vector<CliCase> UsageCases() {
  // The form is unsorted on purpose. A command that went on to work in spite of its bad arguments
  // would change it or add a backup, and the check for an untouched directory would catch that.
  const DirectoryContents oneFile = {{"form.wxf", Constructors()}};
  // Two lines: what is wrong, and where the help is.
  const auto usageError = [&](std::string name, std::vector<std::string> arguments,
                              std::string error, std::string usage) {
    // The program's name and the space behind it take 11 characters, so the search starts at the
    // first letter of the command and stops at the space after it. For sortUsage this cuts out
    // "dravik-cli sort".
    const std::string command = usage.substr(0, usage.find_first_of(" ", 11));
    // Decides whose help the second line points to. With list as first argument and listUsage, the
    // command is named; for an unknown command such as frobnicate the first argument does not
    // match, and the hint is for the program's own --help. With no arguments there is no front()
    // to look at, which the empty() test takes care of.
    const bool ofCommand = usage != programUsageLine && !arguments.empty() &&
                           command == "dravik-cli " + arguments.front();
    // The arguments are moved into the case here, so ofCommand, which looks at the first of them,
    // has to be worked out above. Standard error is compared exactly, which means a usage error
    // prints these two lines and nothing more.
    return CliCase{.name = std::move(name),
                   .filesBefore = oneFile,
                   .arguments = std::move(arguments),
                   .exitStatus = 2,
                   .out = "",
                   .errors = "dravik-cli: " + error + "\n" + "Try '" +
                             (ofCommand ? command : std::string("dravik-cli")) + " --help'.\n"};
  };
  // Also the usage for an unknown command or option of the program, where the hint names no
  // command.
  const std::string programUsage = "dravik-cli list [--sorted] [--json] [--exclude GLOB]... FILE\n";
  // The second line feed asks for an empty line right after the usage line. Without it this text
  // would equal programUsage, and the help of list could not be told from the help of the program.
  const std::string listUsage = "dravik-cli list [--sorted] [--json] [--exclude GLOB]... FILE\n\n";
  const std::string sortUsage = "dravik-cli sort [OPTION]... FILE...\n";
  const std::string reorderUsage = "dravik-cli reorder --order LIST [OPTION]... FILE...\n";
  // --help wins over a file and over an unknown option beside it, wherever it stands among a
  // command's arguments. Options that exclude each other are refused in either order, and giving
  // an option twice is an error even if the values would agree.
  return {
      usageError("NoArguments", {}, "missing command", programUsage),
      usageError("UnknownCommand", {"frobnicate", "form.wxf"}, "unknown command 'frobnicate'",
                 programUsage),
      usageError("UnknownProgramOption", {"--frob"}, "unknown option '--frob'", programUsage),
      usageError("VersionWithArgument", {"--version", "form.wxf"},
                 "unexpected argument 'form.wxf' after --version", programUsage),
      usageError("ListUnknownOption", {"list", "--check", "form.wxf"},
                 "unknown option '--check' for list", listUsage),
      usageError("ListMissingFile", {"list", "--json"}, "missing FILE for list", listUsage),
      usageError("ListTwoFiles", {"list", "form.wxf", "form.wxf"}, "list takes one FILE",
                 listUsage),
      usageError("SortUnknownOption", {"sort", "--sorted", "form.wxf"},
                 "unknown option '--sorted' for sort", sortUsage),
      usageError("SortMissingFile", {"sort"}, "missing FILE for sort", sortUsage),
      usageError("CheckMissingFile", {"sort", "--check"}, "missing FILE for sort", sortUsage),
      usageError("CheckAndStdout", {"sort", "--check", "--stdout", "form.wxf"},
                 "--check, --stdout and --diff cannot be combined", sortUsage),
      usageError("CheckAndDiff", {"sort", "--diff", "--check", "form.wxf"},
                 "--check, --stdout and --diff cannot be combined", sortUsage),
      usageError("StandardInputTwice", {"sort", "--check", "-", "-"},
                 "standard input (\"-\") can be read only once", sortUsage),
      usageError("ReorderWithoutOrder", {"reorder", "form.wxf"}, "missing --order LIST for reorder",
                 reorderUsage),
      usageError("ReorderOrderWithoutList", {"reorder", "form.wxf", "--order"},
                 "missing LIST after --order", reorderUsage),
      usageError("ReorderOrderTwice", {"reorder", "--order", "a", "--order=b", "form.wxf"},
                 "--order given twice", reorderUsage),
      usageError("ReorderStandardInputBothListAndFile",
                 {"reorder", "--order", "-", "--stdout", "-"},
                 "standard input (\"-\") cannot be both LIST and FILE", reorderUsage),
      usageError("ReorderStdoutTwoFiles", {"reorder", "--order=o", "--stdout", "a", "b"},
                 "reorder --stdout takes one FILE", reorderUsage),
      usageError("SortUnknownOrderOption", {"sort", "--order", "o", "form.wxf"},
                 "unknown option '--order' for sort", sortUsage),
      usageError("HelpOfUnknownCommand", {"help", "frob"}, "unknown command 'frob'", programUsage),
      usageError("StdoutTwoFiles", {"sort", "--stdout", "form.wxf", "form.wxf"},
                 "sort --stdout takes one FILE", sortUsage),
      usageError("ColorOfNoKnownKind", {"sort", "--diff", "--color=pink", "form.wxf"},
                 "--color takes auto, always or never, not 'pink'", sortUsage),
      usageError("ColorTwice", {"sort", "--diff", "--color", "--color=never", "form.wxf"},
                 "--color given twice", sortUsage),
      // Colour can only be printed by --diff: elsewhere it is refused, and
      // nothing is written (the sort below would otherwise change the file).
      usageError("ColorWithoutDiff", {"sort", "--color", "form.wxf"},
                 "--color works only with --diff", sortUsage),
      usageError("ColorWithCheck", {"reorder", "--order=o", "--check", "--color=never", "form.wxf"},
                 "--color works only with --diff", reorderUsage),
      usageError("QuietAndVerbose", {"sort", "-q", "--verbose", "form.wxf"},
                 "-q and -v cannot be combined", sortUsage),
      usageError("NoJobs", {"sort", "-j", "0", "form.wxf"},
                 "-j takes a number of files, 1 or more, not '0'", sortUsage),
      usageError("JobsNotANumber", {"sort", "-j", "four", "form.wxf"},
                 "-j takes a number of files, 1 or more, not 'four'", sortUsage),
      usageError("JobsTwice", {"sort", "-j", "2", "-j3", "form.wxf"}, "-j given twice", sortUsage),
      usageError("ExcludeWithoutGlob", {"sort", "form.wxf", "--exclude"},
                 "missing GLOB after --exclude", sortUsage),
      usageError("ListHasNoJobs", {"list", "-j", "2", "form.wxf"}, "unknown option '-j' for list",
                 listUsage),
      {.name = "HelpOfHelp",
       .filesBefore = oneFile,
       .arguments = {"help", "--help"},
       .outParts = {"Usage: " + programUsage, "Exit status: 0"}},
      {.name = "HelpOfCommandWithHelp",
       .filesBefore = oneFile,
       .arguments = {"help", "sort", "--help"},
       .outParts = {"Usage: " + sortUsage}},
      {.name = "Version",
       .filesBefore = oneFile,
       .arguments = {"--version"},
       .out = "dravik-cli " DRAVIK_VERSION "\n"},
      {.name = "ProgramHelp",
       .filesBefore = oneFile,
       .arguments = {"--help"},
       .outParts = {"Usage: " + programUsage,
                    "dravik-cli sort [--check | --stdout | --diff] [OPTION]... FILE...\n",
                    "dravik-cli reorder --order LIST [--check | --stdout | --diff]\n",
                    "\"-\" is standard\ninput", "Exit status: 0", "1 --check or --diff",
                    "2 a usage error"}},
      {.name = "ProgramHelpShortOption",
       .filesBefore = oneFile,
       .arguments = {"-h"},
       .outParts = {"Usage: " + programUsage, "Exit status: 0"}},
      {.name = "ProgramHelpCommand",
       .filesBefore = oneFile,
       .arguments = {"help"},
       .outParts = {"Usage: " + programUsage, "Exit status: 0"}},
      {.name = "HelpOfSort",
       .filesBefore = oneFile,
       .arguments = {"help", "sort"},
       .outParts = {"Usage: " + sortUsage}},
      {.name = "SortHelpShortOption",
       .filesBefore = oneFile,
       .arguments = {"sort", "-h"},
       .outParts = {"Usage: " + sortUsage}},
      {.name = "SortHelpDocumentsEverything",
       .filesBefore = oneFile,
       .arguments = {"sort", "--help"},
       .outParts =
           {"first two functions without a prototype block are held back",
            "normally the constructor and the destructor",
            "left alone:\nnot rewritten, no .bak made or replaced, its modification time kept",
            "would divide into functions differently",
            "comparison is of bytes, line ends "
            "included",
            "CR LF, so a sorted file with LF line ends is named too", "--stdout", "--diff",
            "three\n            lines of context", "too large to diff",
            "A FILE of \"-\" reads standard input", "Exit status: 0 success",
            "1 --check or --diff found a file to change", "2 a usage error"}},
      {.name = "ReorderHelpDocumentsEverything",
       .filesBefore = oneFile,
       .arguments = {"reorder", "--help"},
       .outParts = {"Usage: " + reorderUsage, "dravik-cli list Form1.wxf > order.txt",
                    "dravik-cli reorder --order order.txt Form1.wxf", "k-th line", "exactly once",
                    "\\x and two hex digits", "beyond U+00FF", "--check",
                    "line\n                ends included", "--stdout", "--diff",
                    "(\"-\": standard input)", "Exit status: 0 success",
                    "1 --check or --diff found a file to change", "2 a usage error"}},
      {.name = "ListHelpDocumentsEscapes",
       .filesBefore = oneFile,
       .arguments = {"list", "-h"},
       .outParts = {"Usage: " + listUsage, "00-1F, 7F-9F and the backslash",
                    "\\xHH (two lower-case hex digits)",
                    "first two functions\n"
                    "            without a prototype block held back",
                    "Exit status: 0 success"}},
      {.name = "ListHelpWinsOverFile",
       .filesBefore = oneFile,
       .arguments = {"list", "form.wxf", "--help"},
       .outParts = {"Usage: " + listUsage, "--sorted", "--json"}},
      {.name = "SortHelpWinsOverUnknownOption",
       .filesBefore = oneFile,
       .arguments = {"sort", "--frob", "--help", "form.wxf"},
       .outParts = {"Usage: " + sortUsage, "--check", "--stdout"}},
  };
}

// The habits of formatters: -q, -v, --exclude and a directory without forms.
std::vector<CliCase> HabitsCases() {
  // One form to sort, one sorted and one that is refused, so that a single run over forms meets
  // each of these outcomes. Its exit status is 2 because of the last.
  const DirectoryContents mixed = {{"forms/", ""},
                                   {"forms/a.wxf", Constructors()},
                                   {"forms/b.wxf", Sorted()},
                                   {"forms/c.wxf", StandAlonePrototypes()}};
  // Two folders named build at different depths. They tell apart a pattern without a slash, which
  // matches a folder of that name anywhere below the argument, from one with a slash, which is
  // matched from the argument itself.
  const DirectoryContents generated = {{"forms/", ""},
                                       {"forms/a.wxf", Sorted()},
                                       {"forms/build/", ""},
                                       {"forms/build/gen.wxf", Constructors()},
                                       {"forms/sub/", ""},
                                       {"forms/sub/build/", ""},
                                       {"forms/sub/build/gen.wxf", Constructors()}};
  // What a sort of mixed leaves: a.wxf is saved and gets its backup, b.wxf was sorted already, and
  // the refused c.wxf keeps its bytes.
  DirectoryContents mixedSorted = mixed;
  mixedSorted["forms/a.wxf"] = Sorted();
  mixedSorted["forms/a.bak"] = Constructors();
  // -q drops the list of files and the notice about an empty directory, but neither errors nor the
  // exit status. -v adds one line a file and a count, all on standard error, so standard output
  // can still be piped. With --exclude=build/gen.wxf the file forms/sub/build/gen.wxf remains and
  // is named. Exclusions apply to what a directory argument finds, not to files named themselves.
  return {
      {.name = "QuietCheckNamesNothing",
       .filesBefore = mixed,
       .arguments = {"sort", "--check", "-q", "forms/a.wxf", "forms/b.wxf"},
       .exitStatus = 1,
       .out = ""},
      {.name = "QuietKeepsErrors",
       .filesBefore = mixed,
       .arguments = {"sort", "--quiet", "--check", "forms"},
       .exitStatus = 2,
       .out = "",
       .errors = DividesDifferently("forms/c.wxf")},
      {.name = "QuietSaysNothingOfAnEmptyDirectory",
       .filesBefore = {{"empty/", ""}},
       .arguments = {"sort", "-q", "empty"},
       .out = ""},
      {.name = "VerboseLineForEachFileAndSummary",
       .filesBefore = mixed,
       .arguments = {"sort", "-v", "forms"},
       .exitStatus = 2,
       .out = "",
       .errors = "dravik-cli: forms/a.wxf: sorted\n"
                 "dravik-cli: forms/b.wxf: unchanged\n" +
                 DividesDifferently("forms/c.wxf") +
                 "dravik-cli: forms/c.wxf: refused\n"
                 "dravik-cli: 3 files: 1 sorted, 1 unchanged, 1 refused\n",
       .filesAfter = mixedSorted},
      {.name = "VerboseCheckSaysWhatWouldChange",
       .filesBefore = mixed,
       .arguments = {"sort", "--check", "--verbose", "forms/b.wxf", "forms/a.wxf"},
       .exitStatus = 1,
       .out = "forms/a.wxf\n",
       .errors = "dravik-cli: forms/b.wxf: unchanged\n"
                 "dravik-cli: forms/a.wxf: would change\n"
                 "dravik-cli: 2 files: 1 would change, 1 unchanged\n"},
      // The order sort gives, so the bytes sort writes.
      {.name = "VerboseReorderOfOneFile",
       .filesBefore = {{"form.wxf", Constructors()}},
       .arguments = {"reorder", "--order", "-", "-v", "form.wxf"},
       .input = sortedNames,
       .out = "",
       .errors = "dravik-cli: form.wxf: reordered\ndravik-cli: 1 file: 1 reordered\n",
       .filesAfter = DirectoryContents{{"form.wxf", Sorted()}, {"form.bak", Constructors()}}},
      {.name = "VerboseOfAnEmptyDirectory",
       .filesBefore = {{"empty/", ""}},
       .arguments = {"sort", "-v", "--check", "empty"},
       .out = "",
       .errors = "dravik-cli: empty: No .wxf files found\ndravik-cli: 0 files\n"},
      {.name = "EmptyDirectorySaysSoAndPasses",
       .filesBefore = {{"forms/", ""}, {"forms/notes.txt", Sorted()}, {"other.wxf", Sorted()}},
       .arguments = {"sort", "--check", "other.wxf", "forms/"},
       .out = "",
       .errors = "dravik-cli: forms/: No .wxf files found\n"},
      {.name = "ExcludeWithoutSlashAnyFolder",
       .filesBefore = generated,
       .arguments = {"sort", "--check", "--exclude", "build", "forms"},
       .out = ""},
      {.name = "ExcludeWithSlashFromTheDirectory",
       .filesBefore = generated,
       .arguments = {"sort", "--check", "--exclude=build/gen.wxf", "forms"},
       .exitStatus = 1,
       .out = "forms/sub/build/gen.wxf\n"},
      {.name = "ExcludeRepeated",
       .filesBefore = generated,
       .arguments = {"sort", "--check", "--exclude", "build/*", "--exclude", "sub/**/*.wxf",
                     "forms"},
       .out = ""},
      {.name = "ExcludeLeavesNamedFilesAlone",
       .filesBefore = generated,
       .arguments = {"sort", "--check", "--exclude", "*.wxf", "forms/build/gen.wxf"},
       .exitStatus = 1,
       .out = "forms/build/gen.wxf\n"},
      {.name = "ExcludedAllSaysHowMany",
       .filesBefore = generated,
       .arguments = {"sort", "--exclude", "*.wxf", "forms"},
       .out = "",
       .errors = "dravik-cli: forms: No .wxf files found (3 left out by --exclude)\n"},
  };
}

// Shared by all the tables of CliCase. It needs no members, as each test makes its own directory.
class CliTest : public ::testing::TestWithParam<CliCase> {};

// Sets up the files, runs the program once and compares the four results. The checks are EXPECTs,
// so one failure still shows the others, for example the message on standard error that explains a
// wrong exit status.
TEST_P(CliTest, ExitStatusOutputAndFiles) {
  const CliCase& cliCase = GetParam();
  // A fresh directory for each case, removed when the test ends, so cases can all use the name
  // form.wxf and may run side by side.
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(), cliCase.filesBefore);
  // Has to be taken after the files are written and before the program runs; it is the state an
  // untouched directory is compared with at the end.
  const auto identities = IdentifyDirectory(directory.Path());

  const ProgramResult result =
      RunCli(cliCase.arguments, directory.Path(), RunOptions{.input = cliCase.input});

  EXPECT_EQ(result.exitStatus, cliCase.exitStatus) << "stderr: " << result.errors;
  // An optional that holds an empty string is set, so a case with .out = "" demands that nothing
  // is printed, while a case without out leaves that open.
  if (cliCase.out) {
    EXPECT_EQ(result.out, *cliCase.out);
  }
  for (const std::string& part : cliCase.outParts) {
    EXPECT_NE(result.out.find(part), std::string::npos) << "missing: " << part;
  }
  if (cliCase.errors) {
    // The expected texts hold the system's reasons in POSIX wording, such as "No such file or
    // directory". The actual text is passed through WithPosixReasons first, so that one table
    // serves all systems.
    EXPECT_EQ(WithPosixReasons(result.errors, *cliCase.errors), *cliCase.errors);
  } else if (cliCase.errorParts.empty()) {
    // A case that names no error text does not ignore standard error: an unexpected message fails
    // it, even with the right exit status.
    EXPECT_EQ(result.errors, "");
  }
  for (const std::string& part : cliCase.errorParts) {
    EXPECT_NE(result.errors.find(part), std::string::npos)
        << "missing: " << part << "\nin: " << result.errors;
  }
  // Compares the whole directory and not just the named files, so a leftover temporary file or an
  // unexpected backup fails the case. Without filesAfter the state before the run is the expected
  // one.
  EXPECT_EQ(ReadDirectory(directory.Path()), cliCase.filesAfter.value_or(cliCase.filesBefore));
  // A directory as before is also untouched: no file rewritten, even with
  // the same bytes.
  if (!cliCase.filesAfter) {
    // Comparing contents cannot see a file that was replaced by an equal one, which the identities
    // can. For sort that matters: a sorted file must keep its inode and modification time.
    EXPECT_EQ(IdentifyDirectory(directory.Path()), identities);
  }
}

// Ends the test's name with the name of the case instead of a number, so that a filter can pick it
// and its name does not change when cases are added in front.
std::string CaseName(const ::testing::TestParamInfo<CliCase>& info) {
  return info.param.name;
}

// The first argument becomes the prefix of the test names and keeps equal case names in different
// tables apart. The table is built when GoogleTest registers the tests, so the fixtures are read
// even in a run whose filter leaves these cases out.
INSTANTIATE_TEST_SUITE_P(List, CliTest, ::testing::ValuesIn(ListCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Sort, CliTest, ::testing::ValuesIn(SortCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Check, CliTest, ::testing::ValuesIn(CheckCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Stdout, CliTest, ::testing::ValuesIn(StdoutCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Usage, CliTest, ::testing::ValuesIn(UsageCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Habits, CliTest, ::testing::ValuesIn(HabitsCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Diff, CliTest, ::testing::ValuesIn(DiffCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Reorder, CliTest, ::testing::ValuesIn(ReorderCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(ReorderList, CliTest, ::testing::ValuesIn(ReorderListCases()), CaseName);

// A tree of 500 small forms of every kind: to sort, sorted, refused,
// without functions, with and without prototype blocks.
DirectoryContents TreeOfForms() {
  // Five kinds, taken in turn. With 500 forms each kind comes up 100 times, so that tasks of
  // different length and outcome overlap when four run at once.
  const std::string kinds[] = {Constructors(), Sorted(), Prototypes(), StandAlonePrototypes(),
                               NoFunctions()};
  // The text file holds a valid form but lacks the extension. A directory argument must pass over
  // it, in both runs alike.
  DirectoryContents tree = {{"forms/", ""}, {"forms/notes.txt", Sorted()}};
  for (int index = 0; index < 500; ++index) {
    // Spreads the forms over 10 folders with 3 subfolders each. Form 7, for example, is
    // forms/d7/s1/f7.wxf and of the third kind, a copy of Prototypes().
    const std::string folder = "forms/d" + std::to_string(index % 10) + "/";
    const std::string subfolder = folder + "s" + std::to_string(index % 3) + "/";
    // Set again for each form that shares the folder, which changes nothing after the first time.
    // The entries are needed so that the expected tree names its directories.
    tree[folder] = "";
    tree[subfolder] = "";
    tree[subfolder + "f" + std::to_string(index) + ".wxf"] = kinds[index % 5];
  }
  return tree;
}

// One command line that is run twice, with one job and with four. It carries no expected output:
// the run with one job supplies it.
struct JobsCase {
  std::string name;
  std::vector<std::string> arguments;  // "forms" and -j follow
  // Given to both runs alike; the cases that read their LIST from standard input need it.
  std::string input = {};
};

void PrintTo(const JobsCase& jobsCase, std::ostream* stream) {
  *stream << jobsCase.name;
}

class CliJobsTest : public ::testing::TestWithParam<JobsCase> {};

// -j 4 shows what -j 1 shows, in the same order, exits as it does and
// leaves the same files.
TEST_P(CliJobsTest, FourAtOnceAsOneAtATime) {
  const JobsCase& jobsCase = GetParam();
  const DirectoryContents tree = TreeOfForms();
  // Two directories with equal trees, because sort changes the files it is run on. In a shared one
  // the second run would find everything sorted already.
  TemporaryDirectory serial;
  TemporaryDirectory parallel;
  WriteDirectory(serial.Path(), tree);
  WriteDirectory(parallel.Path(), tree);
  std::vector<std::string> arguments = jobsCase.arguments;
  // The order of these three matters: the job count has to stay second from the end, where it is
  // replaced for the second run.
  arguments.insert(arguments.end(), {"-j", "1", "forms"});
  const ProgramResult one = RunCli(arguments, serial.Path(), RunOptions{.input = jobsCase.input});
  // For the arguments sort, -v, -j, 1, forms the size is 5, and index 3 is the 1.
  arguments[arguments.size() - 2] = "4";
  const ProgramResult four =
      RunCli(arguments, parallel.Path(), RunOptions{.input = jobsCase.input});

  // The output is compared as a whole and in order, so messages of forms that finish early must
  // wait for those before them. What is right for one job at a time is checked by the tables
  // above, not here.
  EXPECT_EQ(four.exitStatus, one.exitStatus);
  EXPECT_EQ(four.out, one.out);
  EXPECT_EQ(four.errors, one.errors);
  // The files and backups must be the same too, including where a run stops at a LIST that cannot
  // be read.
  EXPECT_EQ(ReadDirectory(parallel.Path()), ReadDirectory(serial.Path()));
  // Each run did something of every kind.
  EXPECT_NE(one.errors, "");
}

// The cases print to standard output, to standard error or to both, and cover saving as well as
// mere checking. Where the LIST comes from standard input, it is read by all the forms in turn, so
// the jobs have to share it without changing which line a form sees.
INSTANTIATE_TEST_SUITE_P(
    Jobs, CliJobsTest,
    ::testing::Values(JobsCase{"Sort", {"sort", "-v"}},
                      JobsCase{"Check", {"sort", "--check", "-v"}},
                      JobsCase{"Diff", {"sort", "--diff"}},
                      // Forms of other names refused, the right ones reordered.
                      JobsCase{"ReorderFromPipe", {"reorder", "-v", "--order", "-"}, sortedNames},
                      // The LIST's fifth line is read for the first form of four
                      // functions, and fails: nothing after that form is done.
                      JobsCase{"ReorderStopsAtABadLine",
                               {"reorder", "--order", "-"},
                               std::string(sortedNames) + "\xFF\n"}),
    [](const auto& info) { return info.param.name; });

// Inputs whose bytes take the save's less common paths; for each, what
// --stdout prints must be exactly what sort writes.
struct SaveInput {
  // Used as the end of the test's name, so letters and digits only, and unique within the suite,
  // also among those that DiffInputs() adds.
  std::string name;
  std::string bytes;
};

void PrintTo(const SaveInput& input, std::ostream* stream) {
  *stream << input.name;
}

// Used by two suites. StdoutMatchesSortTest expects a backup after sort, so an input that sort
// would leave untouched must not be added here; DiffInputs() is the place for it.
std::vector<SaveInput> SaveInputs() {
  // A line longer than 255 characters, placed in the constructor's body, so that reading and
  // writing cannot rely on a short line buffer.
  const std::string longLine(300, 'x');
  std::string longLineFile = Constructors();
  longLineFile.insert(longLineFile.find("    Form1::Form1()"), "    // " + longLine + "\r\n");
  // The inserted line has two CRs between a and b and ends in three CRs and an LF. It goes into
  // the destructor's body, so it also moves when the form is sorted.
  std::string carriageReturns = Constructors();
  // CR CR reads as one CR, which must be written so that it reads back.
  carriageReturns.insert(carriageReturns.find("    Form1::~Form1()"), "    a\r\rb\r\r\r\n");
  // The input named LfOnly is the stored fixture without conversion, which makes sort change line
  // ends and order in one save. NoFinalLineEnd cuts off the closing CR LF, so the last line has to
  // be copied without one.
  return {
      {"Unsorted", Constructors()},
      {"GapInsideRange", Prototypes()},
      {"LfOnly", ReadFixture("constructors.wxf")},
      {"NoFinalLineEnd", Constructors().substr(0, Constructors().size() - 2)},
      {"LineOfThreeHundredCharacters", longLineFile},
      {"CarriageReturnsInsideLines", carriageReturns},
      {"FinalEndOfFileMark", Constructors() + '\x1A'},
      {"Latin1AndNulNames", Latin1Names()},
      {"LongerThanOneWriteBuffer", SortedAndLong(true)},
  };
}

class StdoutMatchesSortTest : public ::testing::TestWithParam<SaveInput> {};

// The order of the runs matters. Everything that needs the original form, the printed bytes and
// the sorted listing, is taken first, because sort then replaces the file.
TEST_P(StdoutMatchesSortTest, SameBytesAndSortingAgainChangesNothing) {
  const SaveInput& input = GetParam();
  TemporaryDirectory directory;
  WriteFileBytes(directory.Path() / "form.wxf", input.bytes);

  const ProgramResult printed = RunCli({"sort", "--stdout", "form.wxf"}, directory.Path());
  // An assertion rather than an expectation: the printed bytes are what the saved file is compared
  // with, so going on after a failure would bring only misleading differences.
  ASSERT_EQ(printed.exitStatus, 0) << printed.errors;
  // --stdout must neither touch the file nor leave a backup or a temporary file beside it.
  ASSERT_EQ(ReadDirectory(directory.Path()), (DirectoryContents{{"form.wxf", input.bytes}}));
  // Taken from the original bytes. After the save the same names must come out in plain file
  // order.
  const ProgramResult listedSorted = RunCli({"list", "--sorted", "form.wxf"}, directory.Path());
  ASSERT_EQ(listedSorted.exitStatus, 0) << listedSorted.errors;

  const ProgramResult sorted = RunCli({"sort", "form.wxf"}, directory.Path());
  ASSERT_EQ(sorted.exitStatus, 0) << sorted.errors;
  // Exactly two files: the form with the bytes that were printed before, and a backup with the
  // original ones.
  EXPECT_EQ(ReadDirectory(directory.Path()),
            (DirectoryContents{{"form.wxf", printed.out}, {"form.bak", input.bytes}}));

  // The written file lists in file order as the original did sorted, and
  // sorting it again would write the same bytes.
  const ProgramResult listed = RunCli({"list", "form.wxf"}, directory.Path());
  EXPECT_EQ(listed.out, listedSorted.out);
  // Exit status 0 from --check means that saving the written file once more would give the same
  // bytes, so a second sort finds nothing to do.
  const ProgramResult checked = RunCli({"sort", "--check", "form.wxf"}, directory.Path());
  EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.errors;
}

INSTANTIATE_TEST_SUITE_P(SaveInputs, StdoutMatchesSortTest, ::testing::ValuesIn(SaveInputs()),
                         [](const auto& info) { return info.param.name; });

// What --diff prints, applied by patch to a copy of the file, gives exactly
// the bytes --stdout prints.
class DiffPatchesTest : public ::testing::TestWithParam<SaveInput> {};

// Checks the diff by applying it with an independent program. This finds wrong line counts,
// missing markers for a last line without line end, and lost CRs, which a comparison with a stored
// text would show only for the inputs that have one.
TEST_P(DiffPatchesTest, PatchOfCopyGivesStdoutBytes) {
  // A status of 0 means that the shell found the program and it ran. Without it the test is
  // skipped, not failed, since patch is a tool of the test and not of dravik-cli.
  if (std::system("patch --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no patch program (scripts/setup installs it)";
  }
  const SaveInput& input = GetParam();
  TemporaryDirectory directory;
  WriteFileBytes(directory.Path() / "form.wxf", input.bytes);
  const ProgramResult printed = RunCli({"sort", "--stdout", "form.wxf"}, directory.Path());
  ASSERT_EQ(printed.exitStatus, 0) << printed.errors;
  const ProgramResult diff = RunCli({"sort", "--diff", "form.wxf"}, directory.Path());
  // The status has to follow from the bytes: 0 when a save would change nothing, 1 otherwise.
  // Among the inputs, Sorted is one that gives 0.
  ASSERT_EQ(diff.exitStatus, printed.out == input.bytes ? 0 : 1) << diff.errors;
  // Output and status must agree: no text without a change, and no change without text.
  ASSERT_EQ(diff.out.empty(), printed.out == input.bytes);

  // A second directory keeps the diff file and whatever patch writes away from the form the
  // program is run on.
  TemporaryDirectory copy;
  WriteFileBytes(copy.Path() / "form.wxf", input.bytes);
  WriteFileBytes(copy.Path() / "changes.diff", diff.out);
  // The header lines of the diff name form.wxf without a prefix, so -p0 is needed to take the path
  // as it is. --no-backup-if-mismatch keeps patch from leaving a copy of the original when a hunk
  // does not fit exactly.
  const std::string command = "cd '" + copy.Path().string() +
                              "' && patch -p0 --quiet --no-backup-if-mismatch < changes.diff";
  // For an unchanged form there is nothing to apply, and the copy must equal the printed bytes as
  // it stands.
  if (!diff.out.empty()) {
    ASSERT_EQ(std::system(command.c_str()), 0) << diff.out;
  }
  EXPECT_EQ(ReadBytes(copy.Path() / "form.wxf"), printed.out);
}

// Adds inputs that StdoutMatchesSortTest has no use for or that are hard for a diff, such as a
// form that needs no change and one where whole stretches are replaced.
std::vector<SaveInput> DiffInputs() {
  std::vector<SaveInput> inputs = SaveInputs();
  inputs.push_back({"Sorted", Sorted()});
  inputs.push_back({"Letters", Letters()});
  inputs.push_back({"BareLineFeeds", BareLineFeeds()});
  inputs.push_back({"CarriageReturnsAndNoFinalLineEnd", CarriageReturnsAndNoFinalLineEnd()});
  std::string crCrLf = Constructors();
  // Puts a CR before every CR LF. At a find the text then holds CR CR LF from at to at + 2, so the
  // search goes on at at + 3; from at + 1 it would find the same line end again and never finish.
  for (std::size_t at = crCrLf.find("\r\n"); at != std::string::npos;
       at = crCrLf.find("\r\n", at + 3)) {
    crCrLf.insert(at, "\r");
  }
  inputs.push_back({"CrCrLfEverywhere", crCrLf});
  // Too many blocks to compare one by one: the diff replaces the stretch.
  inputs.push_back({"ManyFunctionsReversed", ReversedForm(900, 4)});
  return inputs;
}

INSTANTIATE_TEST_SUITE_P(SaveInputs, DiffPatchesTest, ::testing::ValuesIn(DiffInputs()),
                         [](const auto& info) { return info.param.name; });

// /dev/full, file modes and setpriv are POSIX's.
#ifndef _WIN32

// A full disk behind standard output must not pass for success.
class FullOutputTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// On /dev/full a write fails with the reason "No space left on device". The program must report
// that and exit 2 also where the command itself went well.
TEST_P(FullOutputTest, FailedWriteOfStandardOutputExitsTwo) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full on this system to make writes fail";
  }
  TemporaryDirectory directory;
  const DirectoryContents files = {{"form.wxf", Constructors()}};
  WriteDirectory(directory.Path(), files);

  // Standard output goes to /dev/full, while standard error is still collected, so the message can
  // be checked.
  const ProgramResult result = RunCli(GetParam(), directory.Path(), "/dev/full");

  // For sort --check this also shows which status wins: the form needs a change, which alone would
  // give 1, but the failed write makes it 2.
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.errors.find("Error writing standard output: No space left on device\n"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(ReadDirectory(directory.Path()), files);
}

// Builds a test name from a command line: sort, --check, form.wxf becomes sort_check_formwxf.
// GoogleTest allows no dashes or dots in it, so they are dropped, and an underscore stands between
// arguments.
std::string ArgumentsName(const ::testing::TestParamInfo<std::vector<std::string>>& info) {
  std::string name;
  for (const std::string& argument : info.param) {
    for (const char character : argument) {
      // std::isalnum is undefined for negative values other than EOF, and char may be signed,
      // hence the cast.
      if (std::isalnum(static_cast<unsigned char>(character)))
        name.push_back(character);
    }
    name.push_back('_');
  }
  // Takes off the underscore behind the last argument. With an empty command line there would be
  // nothing to take off, and pop_back on an empty string is undefined, so the suite must not hold
  // one.
  name.pop_back();
  return name;
}

// A short output such as that of --version can sit in a buffer until the program ends. These cases
// therefore need the last flush to be checked as well as the writes before it.
INSTANTIATE_TEST_SUITE_P(Commands, FullOutputTest,
                         ::testing::Values(std::vector<std::string>{"list", "form.wxf"},
                                           std::vector<std::string>{"list", "--json", "form.wxf"},
                                           std::vector<std::string>{"sort", "--stdout", "form.wxf"},
                                           std::vector<std::string>{"sort", "--check", "form.wxf"},
                                           std::vector<std::string>{"--version"},
                                           std::vector<std::string>{"--help"}),
                         ArgumentsName);

// A file the user may not read: as an ordinary user through its mode, as
// root (in CI) by running the program as nobody.
TEST(CliPermissionTest, MessageCarriesTheSystemsReason) {
  // The refusal has to come from the mode of the form itself. That takes a directory others may
  // enter, a file nobody may read, and a user who is bound by modes.
  TemporaryDirectory directory;
  // The run as root drops to a different user, who could not enter a directory open to its owner
  // alone. The read and search rights for group and others let that user reach the form.
  std::filesystem::permissions(directory.Path(), std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
  WriteFileBytes(directory.Path() / "form.wxf", Constructors());
  std::filesystem::permissions(directory.Path() / "form.wxf", std::filesystem::perms::none);
  RunOptions options;
  // Root may read a file whatever its mode, so the program would succeed and the test would fail
  // for the wrong reason.
  if (geteuid() == 0) {
    if (!std::filesystem::exists("/usr/bin/setpriv")) {
      GTEST_SKIP() << "running as root without setpriv to drop to nobody";
    }
    // Changes user and group to 65534 and drops the supplementary groups, so that no right of
    // root's remains through a group. The two dashes end setpriv's own options, and the program
    // with its arguments follows.
    options.runThrough = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          "--"};
  }

  // One command that reads, one that compares and one that would save. They must fail alike and
  // with the same message, since all of them open the form first.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"list", "form.wxf"},
        std::vector<std::string>{"sort", "--check", "form.wxf"},
        std::vector<std::string>{"sort", "form.wxf"}}) {
    const ProgramResult result = RunCli(arguments, directory.Path(), options);
    EXPECT_EQ(result.exitStatus, 2) << arguments[1];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.errors, "dravik-cli: form.wxf: Error opening file: form: Permission denied\n");
  }
  // The mode has to be given back before the form is compared, as an ordinary user could not read
  // it either. The comparison then shows that sort neither changed the form nor left a backup.
  std::filesystem::permissions(directory.Path() / "form.wxf", std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadDirectory(directory.Path()), (DirectoryContents{{"form.wxf", Constructors()}}));
}

#endif  // _WIN32

// Every fixture: its own listing, given back as the order, leaves the file
// untouched, except where a save in file order writes other bytes; then it
// is saved and keeps its order.
struct Fixture {
  std::string name;
  std::string bytes;
};

void PrintTo(const Fixture& fixture, std::ostream* stream) {
  *stream << fixture.name;
}

// Collects the forms from the fixture directory when the tests are registered, so a new .wxf file
// there becomes a test without a change here, unless a save rewrites it.
std::vector<Fixture> AllFixtures() {
  std::vector<Fixture> fixtures;
  const std::filesystem::path root = DRAVIK_FIXTURES_DIR;
  // This iterator does not go into subdirectories, so the forms in cli are not read twice; they
  // follow below, converted to CR LF.
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (entry.path().extension() == ".wxf") {
      fixtures.push_back({entry.path().stem().string(), ReadBytes(entry.path())});
    }
  }
  // The command-line fixtures are stored with LF; Power++ writes CR LF.
  for (const auto& entry : std::filesystem::directory_iterator(root / "cli")) {
    // The prefix keeps a form here apart from one of the same name in the directory above, as test
    // names must be unique.
    fixtures.push_back({"cli-" + entry.path().stem().string(), WithCrLf(ReadBytes(entry.path()))});
  }
  // The order in which a directory is read is not specified. Sorting makes the order of the tests
  // the same on each run and system.
  std::sort(fixtures.begin(), fixtures.end(),
            [](const Fixture& left, const Fixture& right) { return left.name < right.name; });
  for (Fixture& fixture : fixtures) {
    // Dashes and the like become underscores, as GoogleTest requires. A fixture
    // cli/constructors.wxf ends up as cli_constructors, which is the form ListIntoReorderTest
    // knows it by.
    for (char& character : fixture.name) {
      if (!std::isalnum(static_cast<unsigned char>(character)))
        character = '_';
    }
  }
  return fixtures;
}

class ListIntoReorderTest : public ::testing::TestWithParam<Fixture> {};

// Feeds the output of list back into reorder, so both must agree on how names are escaped and on
// functions with equal names. A form that comes back in its own order must not be rewritten
// without need.
TEST_P(ListIntoReorderTest, OwnOrderGivesTheFileBack) {
  const Fixture& fixture = GetParam();
  TemporaryDirectory directory;
  WriteFileBytes(directory.Path() / "form.wxf", fixture.bytes);
  // Taken before any command runs, so that a file which reorder rewrote with equal bytes is
  // noticed too.
  const auto identities = IdentifyDirectory(directory.Path());

  const ProgramResult listed = RunCli({"list", "form.wxf"}, directory.Path());
  if (listed.exitStatus != 0) {
    // Only a file without functions has no listing.
    EXPECT_EQ(listed.errors, "dravik-cli: form.wxf: Could not find any user functions\n");
    return;
  }
  // Run before the reorder that saves, while the form still has its original bytes. It tells what
  // a save in file order would write.
  const ProgramResult printed = RunCli({"reorder", "--stdout", "--order", "-", "form.wxf"},
                                       directory.Path(), RunOptions{.input = listed.out});
  ASSERT_EQ(printed.exitStatus, 0) << printed.errors;

  const ProgramResult reordered = RunCli({"reorder", "--order", "-", "form.wxf"}, directory.Path(),
                                         RunOptions{.input = listed.out});
  EXPECT_EQ(reordered.exitStatus, 0) << reordered.errors;
  EXPECT_EQ(reordered.out, "");
  EXPECT_EQ(reordered.errors, "");
  // The fixtures with empty lines between functions, which a save drops.
  const bool rewritten = fixture.name == "header_and_gaps" || fixture.name == "cli_constructors" ||
                         fixture.name == "cli_prototypes";
  // Checked in both directions: a fixture named above must change, and one not named must come
  // back byte for byte. A new fixture whose bytes a save changes has to be added to the names
  // above.
  EXPECT_EQ(printed.out != fixture.bytes, rewritten);
  if (!rewritten) {
    EXPECT_EQ(IdentifyDirectory(directory.Path()), identities);
    EXPECT_EQ(ReadDirectory(directory.Path()), (DirectoryContents{{"form.wxf", fixture.bytes}}));
  } else {
    // When a save was needed, it must write what --stdout printed and keep the original bytes as
    // the backup.
    EXPECT_EQ(ReadDirectory(directory.Path()),
              (DirectoryContents{{"form.wxf", printed.out}, {"form.bak", fixture.bytes}}));
  }
  // Whether the form was rewritten or not, its functions must still be the same and in the same
  // order.
  const ProgramResult listedAgain = RunCli({"list", "form.wxf"}, directory.Path());
  EXPECT_EQ(listedAgain.out, listed.out);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ListIntoReorderTest, ::testing::ValuesIn(AllFixtures()),
                         [](const auto& info) { return info.param.name; });

// Memory stays bounded whatever the size of the form: --stdout streams, a
// --diff of a file too large for it says so. Not timed; the peak resident
// set is the measure (meaningless under the sanitizers, which skip it).
#if defined(__SANITIZE_ADDRESS__)
#define DRAVIK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for the feature stands in an #if of its own, because a preprocessor that lacks
// __has_feature could not parse the call, even behind a defined() in the same condition.
#define DRAVIK_SANITIZED 1
#endif
#endif

// Measures the peak memory of three runs: a large form that is streamed, the same form refused by
// --diff, and a diff near its size limit, which is the most work --diff accepts.
TEST(CliMemoryTest, LargeFormInBoundedMemory) {
#ifdef DRAVIK_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory hides what the program itself holds";
#endif
  // 64 MiB, counted in KiB as the peak is. The form is larger than 80 MiB, so a program that held
  // all of it in memory would go over this.
  constexpr std::int64_t goalKibibytes = 64 * 1024;
  TemporaryDirectory directory;
  {
    // About 90 MB, written a function at a time.
    std::ofstream form(directory.Path() / "form.wxf", std::ios::binary);
    // A complete form with the one function f1000001 serves as a template: all before the first
    // UserFunction is the header, all from the Menu block on is the trailer, and between them lies
    // the function with its prototype block.
    const std::string block = ReversedForm(1, 18);
    const std::size_t bodyStart = block.find("@begin UserFunction");
    const std::size_t bodyEnd = block.find("@begin Menu");
    form << block.substr(0, bodyStart);
    // 95,000 functions of 980 bytes make 93,100,000 bytes. Counting down puts the names in
    // reverse, so a sort has to move functions across the whole file.
    for (int number = 95'000; number > 0; --number) {
      // A fresh copy each time, since the search below looks for the name in the template.
      std::string function = block.substr(bodyStart, bodyEnd - bodyStart);
      // The name stands in the begin line, in each of the 18 comment lines and in the prototype
      // block. The search goes on one character further, so it ends even for number 1, where the
      // name is replaced by itself.
      for (std::size_t at = function.find("f1000001"); at != std::string::npos;
           at = function.find("f1000001", at + 1)) {
        // The new name has eight characters as well, because 1,000,000 plus the number has seven
        // digits up to the largest one used. The length of the function therefore stays the same.
        function.replace(at, 8, "f" + std::to_string(1'000'000 + number));
      }
      form << function;
    }
    form << block.substr(bodyEnd);
    // Catches a full disk, for example. The stream is closed at the brace below, so all bytes are
    // in the file before its size is taken.
    ASSERT_TRUE(form.good());
  }
  const std::int64_t size =
      static_cast<std::int64_t>(std::filesystem::file_size(directory.Path() / "form.wxf"));
  // Guards the measurement: if the form were no longer clearly larger than the goal, the checks
  // below would pass without showing anything.
  ASSERT_GT(size, 80 * 1024 * 1024);

  // The printed form is sent to /dev/null, as nobody looks at it here and collecting it would take
  // some 90 MB in the test itself.
  const ProgramResult printed = RunCli({"sort", "--stdout", "form.wxf"}, directory.Path(),
                                       RunOptions{.outputFile = "/dev/null"});
  EXPECT_EQ(printed.exitStatus, 0) << printed.errors;
  EXPECT_LT(printed.peakKibibytes, goalKibibytes);

  const ProgramResult diffed = RunCli({"sort", "--diff", "form.wxf"}, directory.Path());
  EXPECT_EQ(diffed.exitStatus, 2);
  EXPECT_NE(diffed.errors.find("too large to diff"), std::string::npos) << diffed.errors;
  // The refusal must not come after reading the whole form into memory, so the limit holds for
  // this run as well.
  EXPECT_LT(diffed.peakKibibytes, goalKibibytes);

  // Just under the limit of --diff, every function moved.
  WriteFileBytes(directory.Path() / "form.wxf", ReversedForm(3'600, 18));
  // 3,600 functions of 980 bytes are 3,528,000 bytes, below the 4,194,304 that --diff accepts.
  // Nearly every line moves, so the diff is about as large as it can get.
  const ProgramResult largestDiff = RunCli({"sort", "--diff", "form.wxf"}, directory.Path(),
                                           RunOptions{.outputFile = "/dev/null"});
  EXPECT_EQ(largestDiff.exitStatus, 1) << largestDiff.errors;
  EXPECT_LT(largestDiff.peakKibibytes, goalKibibytes);
}

// The merge driver is the same program on every system: a sort against
// an edit, OURS replaced by the merge and nothing else left.
TEST(CliMergeTest, MergesOnEverySystem) {
  // OURS sorts the two functions, THEIRS edits one of them in the old order. The merge must carry
  // both changes: the order of the one and the body of the other.
  TemporaryDirectory directory;
  const std::string head = "Save\r\n@begin Form Form1\r\n@end;\r\n";
  // The pieces are joined to all four forms of this test, so that the base, the two sides and the
  // result differ in just the order and the edited body.
  const std::string a = "@begin UserFunction a\r\n@end;\r\n";
  const std::string b = "@begin UserFunction b\r\n@end;\r\n";
  const std::string bEdited = "@begin UserFunction b\r\n    // edited\r\n@end;\r\n";
  WriteDirectory(directory.Path(),
                 {{"base", head + b + a}, {"ours", head + a + b}, {"theirs", head + bEdited + a}});
  // The path given with --path does not exist in the directory, and the comparison below shows
  // that the merge does not create it. The result goes into ours.
  const ProgramResult result =
      RunCli({"merge", "--path", "forms/Form1.wxf", "base", "ours", "theirs"}, directory.Path());
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.errors, "");
  // base and theirs keep their bytes. ours has its own order, a before b, with the edited b taken
  // from theirs.
  EXPECT_EQ(ReadDirectory(directory.Path()), (DirectoryContents{{"base", head + b + a},
                                                                {"ours", head + a + bEdited},
                                                                {"theirs", head + bEdited + a}}));
}

// A directory without write permission and a named pipe are POSIX's.

#ifndef _WIN32

TEST(CliReadOnlyDirectoryTest, SortFailsAndChangesNothing) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "running as root, which may write into a read-only directory; the same "
                    "failure is covered through the file-system seam in CommandsTest";
  }
  TemporaryDirectory directory;
  // A subdirectory is made read-only and not the temporary directory itself, which has to stay
  // writable for its removal at the end.
  const std::filesystem::path forms = directory.Path() / "forms";
  std::filesystem::create_directory(forms);
  WriteFileBytes(forms / "form.wxf", Constructors());
  std::filesystem::permissions(
      forms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

  // Saving needs to create a file in the directory, for the backup at the least, and that is what
  // fails here. The form can still be read, so the run gets as far as the save.
  const ProgramResult result = RunCli({"sort", "form.wxf"}, forms);
  // Given back right after the run and before any check, so that the comparison and the removal of
  // the directory work even when a check fails.
  std::filesystem::permissions(forms, std::filesystem::perms::owner_all);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.out, "");
  // Only the beginning of the message is checked: the path, but not which step failed or the
  // system's reason.
  EXPECT_NE(result.errors.find("dravik-cli: form.wxf: "), std::string::npos) << result.errors;
  EXPECT_EQ(ReadDirectory(forms), (DirectoryContents{{"form.wxf", Constructors()}}));
}

// A named pipe is POSIX's too (Windows has no FIFO in the file system).

// A named pipe given as the file is refused at once, never waited on.
TEST(CliNamedPipeTest, RefusedAtOnceByEveryCommand) {
  TemporaryDirectory directory;
  // No process writes to this pipe. Opening it for reading in the usual way would wait for a
  // writer, so a command that did not look at the file's type first would hang the test.
  ASSERT_EQ(mkfifo((directory / "form.wxf").c_str(), 0600), 0);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"list", "form.wxf"}, std::vector<std::string>{"sort", "form.wxf"},
        std::vector<std::string>{"sort", "--check", "form.wxf"},
        std::vector<std::string>{"sort", "--stdout", "form.wxf"}}) {
    // Names the command in each failure of this round. It reads the second argument, so a command
    // line in this list needs at least two.
    SCOPED_TRACE(arguments.front() + " " + arguments[1]);
    const ProgramResult result = RunCli(arguments, directory.Path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.errors.find("dravik-cli: form.wxf: Error opening file"), std::string::npos)
        << result.errors;
  }
  // Compares names alone. Comparing contents would mean reading the pipe, and the test itself
  // would wait for a writer.
  EXPECT_EQ(DirectoryListing(directory.Path()), std::vector<std::string>{"form.wxf"});
}

// LIST from what the shell makes of it: process substitution and pipes
// of any length, the list read only as far as the form needs.
struct ShellListCase {
  // Ends the test's name, so letters and digits only, as for the other tables.
  std::string name = {};
  // Run by bash in the directory, "$0" the program.
  std::string script = {};
  // The status of the script, which is that of the program: it is either run with exec in place of
  // the shell or is the last command of a pipeline.
  int exitStatus = 0;
  std::string errorPart = {};  // empty: no message
  // Always compared, unlike in CliCase: left out, it would mean an empty directory, so each case
  // has to set it.
  DirectoryContents filesAfter = {};
};

void PrintTo(const ShellListCase& shellCase, std::ostream* stream) {
  *stream << shellCase.name;
}

class CliShellListTest : public ::testing::TestWithParam<ShellListCase> {};

// Each case works on the same unsorted form; what differs is how the LIST reaches the program.
TEST_P(CliShellListTest, ReadAsTheFormNeeds) {
  const ShellListCase& shellCase = GetParam();
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(), {{"form.wxf", Constructors()}});
  // The program's path follows the script on bash's command line, and with -c the first argument
  // after the script becomes $0. That is how a script can call the program without knowing where
  // it was built.
  const ProgramResult result =
      RunCli({}, directory.Path(), RunOptions{.runThrough = {"bash", "-c", shellCase.script}});
  EXPECT_EQ(result.exitStatus, shellCase.exitStatus) << result.errors;
  if (shellCase.errorPart.empty())
    EXPECT_EQ(result.errors, "");
  else
    EXPECT_NE(result.errors.find(shellCase.errorPart), std::string::npos) << result.errors;
  EXPECT_EQ(ReadDirectory(directory.Path()), shellCase.filesAfter);
}

// Where a LIST fits, the result is the sorted form with a backup; where it is refused, nothing may
// have been written.
std::vector<ShellListCase> ShellListCases() {
  const DirectoryContents sorted = {{"form.wxf", Sorted()}, {"form.bak", Constructors()}};
  const DirectoryContents untouched = {{"form.wxf", Constructors()}};
  // The two endless cases show how far a LIST is read. With Form1 repeated, the second line
  // already names the function more often than the form has it. The message is matched up to
  // /dev/fd/ because the number behind it depends on the shell. With one line that does not end,
  // the program must give up before the line does.
  return {
      {.name = "ProcessSubstitution",
       .script = "exec \"$0\" reorder --order <(printf 'Form1\\n~Form1\\nabout_Click\\n"
                 "Open_Click\\n') form.wxf",
       .filesAfter = sorted},
      {.name = "PipeAsStandardInput",
       .script = "printf 'Form1\\n~Form1\\nabout_Click\\nOpen_Click' | \"$0\" reorder "
                 "--order - form.wxf",
       .filesAfter = sorted},
      {.name = "PipeByItsDeviceName",
       .script = "printf 'Form1\\n~Form1\\nabout_Click\\nOpen_Click\\n' | \"$0\" reorder "
                 "--order /dev/stdin form.wxf",
       .filesAfter = sorted},
      // Without end: refused once it holds one line more than the form
      // has functions, so the command ends.
      {.name = "EndlessListRefusedEarly",
       .script = "exec \"$0\" reorder --order <(yes Form1) form.wxf",
       .exitStatus = 2,
       .errorPart = "dravik-cli: form.wxf: Named more often than the file has it: Form1 (/dev/fd/",
       .filesAfter = untouched},
      {.name = "EndlessLineRefusedEarly",
       .script = "yes | tr -d '\\n' | \"$0\" reorder --order - form.wxf",
       .exitStatus = 2,
       .errorPart = "dravik-cli: standard input: line 1 is longer than any name can be\n",
       .filesAfter = untouched},
  };
}

INSTANTIATE_TEST_SUITE_P(Shell, CliShellListTest, ::testing::ValuesIn(ShellListCases()),
                         [](const auto& info) { return info.param.name; });

// "-" as FILE: a regular file given as standard input is read as it is, so
// a form of any size costs no copy; anything else is copied aside first
// (here a temporary directory that does not exist shows which way it went).
struct StandardInputCase {
  // Ends the test's name. The script decides what standard input is: a file by redirection, or a
  // pipe.
  std::string name = {};
  std::string script = {};  // run by bash in the directory, "$0" the program
  int exitStatus = 0;
  // Compared exactly, and empty by default, so the cases that fail also check that nothing was
  // printed before the error.
  std::string out = {};
  std::string errorPart = {};  // empty: no message
};

void PrintTo(const StandardInputCase& inputCase, std::ostream* stream) {
  *stream << inputCase.name;
}

class CliStandardInputTest : public ::testing::TestWithParam<StandardInputCase> {};

// The form must keep its bytes in each case, and no copy may be left in the directory, since
// reading from standard input saves nothing.
TEST_P(CliStandardInputTest, RegularFileReadAsItIs) {
  const StandardInputCase& inputCase = GetParam();
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(), {{"form.wxf", Constructors()}});
  const ProgramResult result =
      RunCli({}, directory.Path(), RunOptions{.runThrough = {"bash", "-c", inputCase.script}});
  EXPECT_EQ(result.exitStatus, inputCase.exitStatus) << result.errors;
  EXPECT_EQ(result.out, inputCase.out);
  if (inputCase.errorPart.empty())
    EXPECT_EQ(result.errors, "");
  else
    EXPECT_NE(result.errors.find(inputCase.errorPart), std::string::npos) << result.errors;
  EXPECT_EQ(ReadDirectory(directory.Path()), (DirectoryContents{{"form.wxf", Constructors()}}));
}

std::vector<StandardInputCase> StandardInputCases() {
  // Points TMPDIR at a directory that does not exist, for the one command it is put in front of. A
  // run that needs a copy must fail there, so a run that succeeds has read the file itself.
  const std::string noCopy = "TMPDIR=\"$PWD/none\" ";
  // The beginning of the message that shows a copy was attempted. It names the input by its dash,
  // as other messages name a file by its path.
  const std::string copyRefused = "dravik-cli: -: no temporary directory for standard input";
  // In PipeIsCopied the setting stands behind the pipe sign, as it has to reach dravik-cli and not
  // cat. In FileReadPartWayIsCopied both commands in the braces share one open file, so after head
  // has taken a byte the program finds it positioned at the second byte.
  return {
      {.name = "ListOfARegularFile",
       .script = noCopy + "exec \"$0\" list - < form.wxf",
       .out = "~Form1\nOpen_Click\nForm1\nabout_Click\n"},
      {.name = "CheckOfARegularFile",
       .script = noCopy + "exec \"$0\" sort --check - < form.wxf",
       .exitStatus = 1,
       .out = "-\n"},
      {.name = "StdoutOfARegularFile",
       .script = noCopy + "exec \"$0\" sort --stdout - < form.wxf",
       .out = Sorted()},
      {.name = "PipeIsCopied",
       .script = "cat form.wxf | " + noCopy + "\"$0\" list -",
       .exitStatus = 2,
       .errorPart = copyRefused},
      // Read part of the way by someone else: what is left is the input,
      // and only a copy starts there.
      {.name = "FileReadPartWayIsCopied",
       .script = "{ head -c 1 > /dev/null; " + noCopy + "exec \"$0\" list -; } < form.wxf",
       .exitStatus = 2,
       .errorPart = copyRefused},
  };
}

INSTANTIATE_TEST_SUITE_P(Input, CliStandardInputTest, ::testing::ValuesIn(StandardInputCases()),
                         [](const auto& info) { return info.param.name; });

// Below a directory argument no link is followed (it could lead back up,
// or out of the tree), to a directory or to a form.
TEST(CliDirectoryLinkTest, LinksToDirectoriesNotFollowed) {
  // The tree holds one real form and three links: to a directory beside it, to its own parent, and
  // to a form. Only the real form may be listed.
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(), {{"forms/", ""},
                                    {"forms/a.wxf", Sorted()},
                                    {"elsewhere/", ""},
                                    {"elsewhere/b.wxf", Sorted()}});
  // The target of a link is resolved from the directory the link is in, so ../elsewhere leads from
  // forms to the directory beside it. Followed, it would bring b.wxf into the listing.
  std::filesystem::create_directory_symlink("../elsewhere", directory / "forms" / "link");
  // Leads back to the directory that holds forms. A walk that followed it would come to forms
  // again, and through it to this link once more.
  std::filesystem::create_directory_symlink("..", directory / "forms" / "up");
  // A link to a form has the right extension and a readable target, so the extension alone cannot
  // decide. Followed, a.wxf would be handled twice under two names.
  std::filesystem::create_symlink("a.wxf", directory / "forms" / "c.wxf");
  const ProgramResult result = RunCli({"list", "forms"}, directory.Path());
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  // Compared exactly, so a second heading, from whichever link, would fail the test.
  EXPECT_EQ(result.out, "forms/a.wxf:\n" + std::string(sortedNames));
}

#endif  // _WIN32

}  // namespace
}  // namespace dravik::cli::testing
