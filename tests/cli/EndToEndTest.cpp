// Runs the built dravik-cli on files in a temporary directory and compares
// exit status, standard output, standard error and every file left behind.

#include "Bytes.h"
#include "CliTestSupport.h"
#include "DravikVersion.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace dravik::cli::testing {
namespace {

// The fixtures as Power++ writes them, with CR LF line ends.
std::string Prototypes() {
  return WithCrLf(ReadFixture("prototypes.wxf"));
}
std::string PrototypesSorted() {
  return WithCrLf(ReadFixture("prototypes.sorted.wxf"));
}
std::string Constructors() {
  return WithCrLf(ReadFixture("constructors.wxf"));
}
std::string Sorted() {
  return WithCrLf(ReadFixture("sorted.wxf"));
}
std::string NoFunctions() {
  return WithCrLf(ReadFixture("no-functions.wxf"));
}

// Sorted in every way, but with LF line ends, which a save makes CR LF.
std::string SortedWithLfOnly() {
  return ReadFixture("sorted.wxf");
}

// Sorted, but with an empty line between two functions, which a save drops.
std::string SortedWithGap() {
  std::string text = Sorted();
  const std::string seam = "@end;\r\n@begin UserFunction ~Form1";
  text.replace(text.find(seam), seam.size(), "@end;\r\n\r\n@begin UserFunction ~Form1");
  return text;
}

// Sorted, and a save keeps a last line without line end as it is.
std::string SortedWithoutFinalLineEnd() {
  std::string text = Sorted();
  text.resize(text.size() - 2);
  return text;
}

// Sorted, with a body far longer than one write buffer, so the comparison
// of --check runs over many pieces; with a gap after all of that, when asked.
std::string SortedAndLong(bool gapNearTheEnd) {
  std::string body;
  for (int line = 0; line < 4000; ++line) {
    body += "    // a comment line of the destructor, number " + std::to_string(line) + "\r\n";
  }
  std::string text = Sorted();
  text.insert(text.find("    Form1::~Form1()"), body);
  if (gapNearTheEnd) {
    const std::string seam = "@end;\r\n@begin UserFunction Open_Click";
    text.replace(text.find(seam), seam.size(), "@end;\r\n\r\n@begin UserFunction Open_Click");
  }
  return text;
}

// The old end-of-file mark as last byte: harmless, and not written back.
std::string SortedWithFinalEndOfFileMark() {
  return Sorted() + '\x1A';
}

// A 0x1A inside the header: the file lists, but a save would copy wrongly.
std::string SortedWithInnerEndOfFileMark() {
  std::string text = Sorted();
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

const char* const sortedNames = "Form1\n~Form1\nabout_Click\nOpen_Click\n";

struct CliCase {
  std::string name = {};
  DirectoryContents filesBefore = {};
  std::vector<std::string> arguments = {};
  int exitStatus = 0;
  // Exactly this on standard output, or (when unset) each of outParts.
  std::optional<std::string> out = {};
  std::vector<std::string> outParts = {};
  // Each must appear in standard error; none given means it must be empty.
  std::vector<std::string> errorParts = {};
  // The whole directory afterwards; unset means exactly as before.
  std::optional<DirectoryContents> filesAfter = {};
};

void PrintTo(const CliCase& cliCase, std::ostream* stream) {
  *stream << cliCase.name;
}

std::vector<CliCase> ListCases() {
  using namespace std::string_literals;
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
       .out = prototypesJson},
      {.name = "JsonSorted",
       .filesBefore = {{"form.wxf", Prototypes()}},
       .arguments = {"list", "--sorted", "--json", "form.wxf"},
       .out = prototypesSortedJson},
      {.name = "JsonDecodesNamesAsLatin1",
       .filesBefore = {{"form.wxf", Latin1Names()}},
       .arguments = {"list", "--json", "form.wxf"},
       .out = latin1Json},
      {.name = "PlainNamesAreTheFileBytes",
       .filesBefore = {{"form.wxf", Latin1Names()}},
       .arguments = {"list", "form.wxf"},
       .out = "Gr\xFC\xDF"
              "e\n\xE9t\xE9\nNul\0Name\n"s},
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
       .errorParts = {"dravik-cli: gone.wxf: Error opening file:\ngone\n"}},
      {.name = "Directory",
       .filesBefore = {{"folder.wxf/", ""}},
       .arguments = {"list", "folder.wxf"},
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: folder.wxf: Error opening file:\nfolder\n"}},
      {.name = "NoUserFunctions",
       .filesBefore = {{"form.wxf", NoFunctions()}},
       .arguments = {"list", "--json", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: form.wxf: Could not find any user functions\n"}},
  };
}

std::vector<CliCase> SortCases() {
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
      {.name = "SortedFileSavedUnchanged",
       .filesBefore = {{"form.wxf", Sorted()}},
       .arguments = {"sort", "form.wxf"},
       .out = "",
       .filesAfter = DirectoryContents{{"form.wxf", Sorted()}, {"form.bak", Sorted()}}},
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
       .errorParts = {"dravik-cli: b.wxf: Error opening file:\nb\n"},
       .filesAfter = DirectoryContents{{"a.wxf", Sorted()},
                                       {"a.bak", Constructors()},
                                       {"c.wxf", PrototypesSorted()},
                                       {"c.bak", Prototypes()}}},
      {.name = "InnerEndOfFileMarkRefused",
       .filesBefore = {{"form.wxf", SortedWithInnerEndOfFileMark()}},
       .arguments = {"sort", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: form.wxf: The file holds an end-of-file mark",
                      "cannot be saved safely:\nform.wxf\n"}},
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
      {.name = "NoUserFunctions",
       .filesBefore = {{"form.wxf", NoFunctions()}},
       .arguments = {"sort", "form.wxf"},
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: form.wxf: Could not find any user functions\n"}},
      {.name = "Directory",
       .filesBefore = {{"folder.wxf/", ""}},
       .arguments = {"sort", "folder.wxf"},
       .exitStatus = 2,
       .out = "",
       .errorParts = {"dravik-cli: folder.wxf: Error opening file:\nfolder\n"}},
  };
}

std::vector<CliCase> CheckCases() {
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
       .errorParts = {"dravik-cli: b.wxf: Error opening file:\nb\n"}},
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
  };
}

std::vector<CliCase> StdoutCases() {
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
       .errorParts = {"dravik-cli: form.wxf: Error opening file:\nform\n"}},
  };
}

std::vector<CliCase> UsageCases() {
  const DirectoryContents oneFile = {{"form.wxf", Constructors()}};
  const auto usageError = [&](std::string name, std::vector<std::string> arguments,
                              std::string error, std::string usage) {
    return CliCase{.name = std::move(name),
                   .filesBefore = oneFile,
                   .arguments = std::move(arguments),
                   .exitStatus = 2,
                   .out = "",
                   .errorParts = {"dravik-cli: " + error + "\n", "Usage: " + usage}};
  };
  const std::string programUsage = "dravik-cli list [--sorted] [--json] FILE\n";
  const std::string listUsage = "dravik-cli list [--sorted] [--json] FILE\n\n";
  const std::string sortUsage = "dravik-cli sort FILE...\n";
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
                 "--check and --stdout cannot be combined", sortUsage),
      usageError("StdoutTwoFiles", {"sort", "--stdout", "form.wxf", "form.wxf"},
                 "sort --stdout takes one FILE", sortUsage),
      {.name = "Version",
       .filesBefore = oneFile,
       .arguments = {"--version"},
       .out = "dravik-cli " DRAVIK_VERSION "\n"},
      {.name = "ProgramHelp",
       .filesBefore = oneFile,
       .arguments = {"--help"},
       .outParts = {"Usage: " + programUsage, "dravik-cli sort --check FILE...\n",
                    "dravik-cli sort --stdout FILE\n", "Exit status:"}},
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

class CliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliTest, ExitStatusOutputAndFiles) {
  const CliCase& cliCase = GetParam();
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(), cliCase.filesBefore);

  const ProgramResult result = RunCli(cliCase.arguments, directory.Path());

  EXPECT_EQ(result.exitStatus, cliCase.exitStatus) << "stderr: " << result.errors;
  if (cliCase.out) {
    EXPECT_EQ(result.out, *cliCase.out);
  }
  for (const std::string& part : cliCase.outParts) {
    EXPECT_NE(result.out.find(part), std::string::npos) << "missing: " << part;
  }
  if (cliCase.errorParts.empty()) {
    EXPECT_EQ(result.errors, "");
  }
  for (const std::string& part : cliCase.errorParts) {
    EXPECT_NE(result.errors.find(part), std::string::npos)
        << "missing: " << part << "\nin: " << result.errors;
  }
  EXPECT_EQ(ReadDirectory(directory.Path()), cliCase.filesAfter.value_or(cliCase.filesBefore));
}

std::string CaseName(const ::testing::TestParamInfo<CliCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(List, CliTest, ::testing::ValuesIn(ListCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Sort, CliTest, ::testing::ValuesIn(SortCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Check, CliTest, ::testing::ValuesIn(CheckCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Stdout, CliTest, ::testing::ValuesIn(StdoutCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Usage, CliTest, ::testing::ValuesIn(UsageCases()), CaseName);

// Inputs whose bytes take the save's less common paths; for each, what
// --stdout prints must be exactly what sort writes.
struct SaveInput {
  std::string name;
  std::string bytes;
};

void PrintTo(const SaveInput& input, std::ostream* stream) {
  *stream << input.name;
}

std::vector<SaveInput> SaveInputs() {
  const std::string longLine(300, 'x');
  std::string longLineFile = Constructors();
  longLineFile.insert(longLineFile.find("    Form1::Form1()"), "    // " + longLine + "\r\n");
  std::string carriageReturns = Constructors();
  // CR CR reads as one CR, which must be written so that it reads back.
  carriageReturns.insert(carriageReturns.find("    Form1::~Form1()"), "    a\r\rb\r\r\r\n");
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

TEST_P(StdoutMatchesSortTest, SameBytesAndSortingAgainChangesNothing) {
  const SaveInput& input = GetParam();
  TemporaryDirectory directory;
  WriteFileBytes(directory.Path() / "form.wxf", input.bytes);

  const ProgramResult printed = RunCli({"sort", "--stdout", "form.wxf"}, directory.Path());
  ASSERT_EQ(printed.exitStatus, 0) << printed.errors;
  ASSERT_EQ(ReadDirectory(directory.Path()), (DirectoryContents{{"form.wxf", input.bytes}}));
  const ProgramResult listedSorted = RunCli({"list", "--sorted", "form.wxf"}, directory.Path());
  ASSERT_EQ(listedSorted.exitStatus, 0) << listedSorted.errors;

  const ProgramResult sorted = RunCli({"sort", "form.wxf"}, directory.Path());
  ASSERT_EQ(sorted.exitStatus, 0) << sorted.errors;
  EXPECT_EQ(ReadDirectory(directory.Path()),
            (DirectoryContents{{"form.wxf", printed.out}, {"form.bak", input.bytes}}));

  // The written file lists in file order as the original did sorted, and
  // sorting it again would write the same bytes.
  const ProgramResult listed = RunCli({"list", "form.wxf"}, directory.Path());
  EXPECT_EQ(listed.out, listedSorted.out);
  const ProgramResult checked = RunCli({"sort", "--check", "form.wxf"}, directory.Path());
  EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.errors;
}

INSTANTIATE_TEST_SUITE_P(SaveInputs, StdoutMatchesSortTest, ::testing::ValuesIn(SaveInputs()),
                         [](const auto& info) { return info.param.name; });

// A full disk behind standard output must not pass for success.
class FullOutputTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(FullOutputTest, FailedWriteOfStandardOutputExitsTwo) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full on this system to make writes fail";
  }
  TemporaryDirectory directory;
  const DirectoryContents files = {{"form.wxf", Constructors()}};
  WriteDirectory(directory.Path(), files);

  const ProgramResult result = RunCli(GetParam(), directory.Path(), "/dev/full");

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.errors.find("Error writing standard output"), std::string::npos)
      << result.errors;
  EXPECT_EQ(ReadDirectory(directory.Path()), files);
}

std::string ArgumentsName(const ::testing::TestParamInfo<std::vector<std::string>>& info) {
  std::string name;
  for (const std::string& argument : info.param) {
    for (const char character : argument) {
      if (std::isalnum(static_cast<unsigned char>(character))) {
        name.push_back(character);
      }
    }
    name.push_back('_');
  }
  name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Commands, FullOutputTest,
                         ::testing::Values(std::vector<std::string>{"list", "form.wxf"},
                                           std::vector<std::string>{"list", "--json", "form.wxf"},
                                           std::vector<std::string>{"sort", "--stdout", "form.wxf"},
                                           std::vector<std::string>{"sort", "--check", "form.wxf"},
                                           std::vector<std::string>{"--version"},
                                           std::vector<std::string>{"--help"}),
                         ArgumentsName);

TEST(CliReadOnlyDirectoryTest, SortFailsAndChangesNothing) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "running as root, which may write into a read-only directory; the same "
                    "failure is covered through the file-system seam in CommandsTest";
  }
  TemporaryDirectory directory;
  const std::filesystem::path forms = directory.Path() / "forms";
  std::filesystem::create_directory(forms);
  WriteFileBytes(forms / "form.wxf", Constructors());
  std::filesystem::permissions(
      forms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

  const ProgramResult result = RunCli({"sort", "form.wxf"}, forms);
  std::filesystem::permissions(forms, std::filesystem::perms::owner_all);

  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.errors.find("dravik-cli: form.wxf: "), std::string::npos) << result.errors;
  EXPECT_EQ(ReadDirectory(forms), (DirectoryContents{{"form.wxf", Constructors()}}));
}

}  // namespace
}  // namespace dravik::cli::testing
