// SPDX-License-Identifier: BSD-2-Clause
// Loading .wxf files into the function list: the division into header,
// ranges, gaps and trailer, sort mode, the two error messages and what the
// owner is told.

#include "Bytes.h"
#include "Document.h"
#include "FaultyFileSystem.h"
#include "Listing.h"
#include "Messages.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace dravik {
namespace {

const std::filesystem::path fixtures = DRAVIK_FIXTURES_DIR;

// Everything a load leaves behind that a user or a save depends on.
struct LoadOutcome {
  bool answer = false;
  bool fileLoaded = false;
  std::vector<ListedFunction> entries;
  std::int32_t firstFunctionLine = 0;
  std::int32_t lastFunctionLine = 0;
  int selected = -1;
  std::vector<std::string> errors;

  friend bool operator==(const LoadOutcome&, const LoadOutcome&) = default;
};

std::ostream& operator<<(std::ostream& stream, const LoadOutcome& outcome) {
  stream << "answer=" << outcome.answer << " fileLoaded=" << outcome.fileLoaded << " lines "
         << outcome.firstFunctionLine << ".." << outcome.lastFunctionLine
         << " selected=" << outcome.selected << "\n  entries:";
  for (const ListedFunction& entry : outcome.entries)
    stream << "\n    " << entry;
  stream << "\n  errors:";
  for (const std::string& error : outcome.errors)
    stream << "\n    \"" << Escaped(error) << '"';
  return stream;
}

LoadOutcome Load(const std::filesystem::path& path, bool sortMode,
                 FileSystem& fileSystem = RealFileSystem::Instance()) {
  RecordingHost host;
  Document document(host, fileSystem);
  document.SetSortMode(sortMode);
  LoadOutcome outcome;
  outcome.answer = document.LoadFile(path);
  outcome.fileLoaded = document.FileLoaded();
  outcome.entries = ListingOf(document.List());
  outcome.firstFunctionLine = document.FirstFunctionLine();
  outcome.lastFunctionLine = document.LastFunctionLine();
  outcome.selected = document.List().Selected();
  outcome.errors = host.Errors();
  return outcome;
}

LoadOutcome Listed(std::vector<ListedFunction> entries) {
  LoadOutcome outcome;
  outcome.answer = true;
  outcome.fileLoaded = true;
  outcome.firstFunctionLine = entries.empty() ? 0 : entries.front().firstLine;
  outcome.lastFunctionLine = 0;
  for (const ListedFunction& entry : entries) {
    outcome.firstFunctionLine = std::min(outcome.firstFunctionLine, entry.firstLine);
    outcome.lastFunctionLine = std::max(outcome.lastFunctionLine, entry.lastLine);
  }
  outcome.selected = entries.empty() ? -1 : 0;
  outcome.entries = std::move(entries);
  return outcome;
}

LoadOutcome Failed(std::string message) {
  LoadOutcome outcome;
  outcome.errors = {std::move(message)};
  return outcome;
}

std::string NoFunctions() {
  return std::string(messages::noUserFunctions);
}

// --- Fixture files ------------------------------------------------------------

struct FixtureCase {
  const char* name;
  const char* fixture;
  bool sortMode;
  LoadOutcome expected;
};

void PrintTo(const FixtureCase& row, std::ostream* stream) {
  *stream << row.name;
}

class LoadFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(LoadFixture, GivesTheWholeList) {
  const FixtureCase& row = GetParam();
  EXPECT_EQ(Load(fixtures / row.fixture, row.sortMode), row.expected);
}

const ListedFunction prototypeForLonely{"Prototype for lonely()", 1, 2, true};

INSTANTIATE_TEST_SUITE_P(
    Loader, LoadFixture,
    ::testing::Values(
        // Lookalike lines in the header (an end line, four tokens, two tokens,
        // other letter case) do not end it; empty lines between functions are
        // gaps; a prototype block attaches across empty lines; a line that is
        // not a begin line ends the list, and functions after it are trailer.
        FixtureCase{"HeaderGapsAndTrailer", "header-and-gaps.wxf", false,
                    Listed({{"Form1()", 9, 15, false},
                            {"setup()", 18, 25, false},
                            {"~Form1()", 27, 28, true},
                            {"alpha()", 29, 32, false}})},
        // One function without a prototype goes first; the rest sorted with
        // letter case folded.
        FixtureCase{"HeaderGapsAndTrailerSorted", "header-and-gaps.wxf", true,
                    Listed({{"~Form1()", 27, 28, true},
                            {"alpha()", 29, 32, false},
                            {"Form1()", 9, 15, false},
                            {"setup()", 18, 25, false}})},
        FixtureCase{"ConstructorFirstNormal", "constructor-then-destructor.wxf", false,
                    Listed({{"Form1()", 3, 4, true},
                            {"zeta()", 5, 8, false},
                            {"~Form1()", 9, 10, true},
                            {"Beta()", 11, 14, false}})},
        FixtureCase{"ConstructorFirstSorted", "constructor-then-destructor.wxf", true,
                    Listed({{"Form1()", 3, 4, true},
                            {"~Form1()", 9, 10, true},
                            {"Beta()", 11, 14, false},
                            {"zeta()", 5, 8, false}})},
        FixtureCase{"DestructorFirstSorted", "destructor-then-constructor.wxf", true,
                    Listed({{"Form1()", 9, 10, true},
                            {"~Form1()", 3, 4, true},
                            {"Beta()", 11, 14, false},
                            {"zeta()", 5, 8, false}})},
        // Two held-back names without "~" keep their file order, so sorting
        // a sorted file does not change it again.
        FixtureCase{"HeldBackWithoutTildeKeepFileOrder", "two-held-back-without-tilde.wxf", true,
                    Listed({{"Init()", 1, 2, true},
                            {"Done()", 7, 8, true},
                            {"apply()", 9, 12, false},
                            {"zeta()", 3, 6, false}})},
        FixtureCase{"HeldBackWithoutTildeNormal", "two-held-back-without-tilde.wxf", false,
                    Listed({{"Init()", 1, 2, true},
                            {"zeta()", 3, 6, false},
                            {"Done()", 7, 8, true},
                            {"apply()", 9, 12, false}})},
        FixtureCase{"TwoDestructorsKeepFileOrder", "two-destructors.wxf", true,
                    Listed({{"~B()", 1, 2, true}, {"~A()", 3, 4, true}, {"c()", 5, 8, false}})},
        // A third function without a prototype is sorted in with the rest;
        // names equal but for letter case keep their file order.
        FixtureCase{"ThirdWithoutPrototypeSortedIn", "three-without-prototype.wxf", true,
                    Listed({{"Form1()", 5, 6, true},
                            {"~Form1()", 7, 8, true},
                            {"apply()", 11, 14, false},
                            {"helper()", 9, 10, true},
                            {"Helper()", 15, 16, true},
                            {"zoo()", 1, 4, false}})},
        FixtureCase{"ThirdWithoutPrototypeNormal", "three-without-prototype.wxf", false,
                    Listed({{"zoo()", 1, 4, false},
                            {"Form1()", 5, 6, true},
                            {"~Form1()", 7, 8, true},
                            {"helper()", 9, 10, true},
                            {"apply()", 11, 14, false},
                            {"Helper()", 15, 16, true}})},
        FixtureCase{"MissingEndLineRunsToTheEnd", "missing-end-line.wxf", false,
                    Listed({{"first()", 1, 2, true}, {"last()", 3, 5, true}})},
        FixtureCase{"LineOfBlanksEndsTheList", "blank-line-ends-list.wxf", false,
                    Listed({{"one()", 2, 3, true}})},
        FixtureCase{"LineOfBlanksEndsTheListSorted", "blank-line-ends-list.wxf", true,
                    Listed({{"one()", 2, 3, true}})},
        // A prototype block with no function right before it is an entry of
        // its own, under its full name.
        FixtureCase{
            "StandAlonePrototypes", "stand-alone-prototypes.wxf", false,
            Listed({prototypeForLonely, {"f()", 3, 6, false}, {"Prototype for g()", 7, 8, true}})},
        FixtureCase{
            "StandAlonePrototypesSorted", "stand-alone-prototypes.wxf", true,
            Listed({prototypeForLonely, {"Prototype for g()", 7, 8, true}, {"f()", 3, 6, false}})},
        FixtureCase{"PrototypeForWithoutThirdWordIsAFunction", "prototype-for-without-name.wxf",
                    false, Listed({{"f()", 1, 2, true}, {"Prototype for", 3, 4, true}})},
        FixtureCase{"NoUserFunctions", "no-user-functions.wxf", false, Failed(NoFunctions())},
        FixtureCase{"NoUserFunctionsSorted", "no-user-functions.wxf", true, Failed(NoFunctions())}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return info.param.name; });

// Sort mode lists the same functions with the same ranges, in another order.
TEST(Loader, SortModeGivesTheSameRanges) {
  for (const auto& file : std::filesystem::directory_iterator(fixtures)) {
    if (file.path().extension() != ".wxf")
      continue;
    SCOPED_TRACE(file.path().filename().string());
    LoadOutcome normal = Load(file.path(), false);
    LoadOutcome sorted = Load(file.path(), true);
    const auto byFirstLine = [](const ListedFunction& left, const ListedFunction& right) {
      return left.firstLine < right.firstLine;
    };
    std::sort(sorted.entries.begin(), sorted.entries.end(), byFirstLine);
    EXPECT_EQ(sorted, normal);
  }
}

// Sort mode orders many names as inserting each after its equals under the
// display-name order would: names sharing long prefixes, differing only past
// the eighth byte or in letter case, holding NUL, bytes above 0x7F and
// blanks, some equal, some prefixes of others.
TEST(Loader, SortModeOrdersManyNamesAsTheDisplayOrderDoes) {
  const std::string stems[] = {"",         "abcdefgh", "ABCDEFGH",  "abcdefg", "abcdefghi",
                               "Abcdefgh", "x",        "\xE9t\xE9", "a b\tc"};
  const std::string tails[] = {"", "a", "A", "b", std::string(1, '\0'), "\xFF", "~", "1", "10"};
  std::mt19937 random(11);
  std::string bytes;
  std::vector<ListedFunction> expected;
  std::int32_t line = 1;
  for (int index = 0; index < 400; ++index) {
    std::string name = stems[random() % std::size(stems)];
    for (int count = static_cast<int>(random() % 3); count > 0; --count)
      name += tails[random() % std::size(tails)];
    if (name.empty())
      name = "\xE9";  // "Prototype for " alone would be a function of its own
    // Every one has a prototype block, so none is held back.
    bytes += "@begin UserFunction \"" + name + "\"\r\nbody\r\n@end;\r\n";
    bytes += "@begin UserFunction \"Prototype for " + name + "\"\r\n@end;\r\n";
    expected.push_back({name, line, line + 4, false});
    line += 5;
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const ListedFunction& left, const ListedFunction& right) {
                     return CompareDisplayNames(left.name, right.name) < 0;
                   });
  TemporaryDirectory directory;
  const LoadOutcome outcome = Load(directory.Write("names.wxf", bytes), true);
  ASSERT_TRUE(outcome.answer);
  EXPECT_EQ(outcome.entries, expected);
}

// --- Bytes built in code ----------------------------------------------------------

struct BytesCase {
  const char* name;
  std::string bytes;
  bool sortMode;
  LoadOutcome expected;
};

void PrintTo(const BytesCase& row, std::ostream* stream) {
  *stream << row.name;
}

class LoadBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(LoadBytes, GivesTheWholeList) {
  const BytesCase& row = GetParam();
  TemporaryDirectory directory;
  EXPECT_EQ(Load(directory.Write("form.wxf", row.bytes), row.sortMode), row.expected);
}

const std::string x600(600, 'x');
const std::string blanks250(250, ' ');

// Each name as a function followed by its prototype block: four lines each.
std::string WithPrototypes(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) {
    bytes += CrLf({"@begin UserFunction '" + name + "'", "@end;",
                   "@begin UserFunction 'Prototype for " + name + "'", "@end;"});
  }
  return bytes;
}

LoadOutcome ListedInOrder(const std::vector<std::string>& names, std::vector<int> order) {
  std::vector<ListedFunction> entries;
  for (const int index : order) {
    entries.push_back({names[index], 4 * index + 1, 4 * index + 4, false});
  }
  return Listed(std::move(entries));
}

const std::vector<std::string> collationNames = {"Zed",
                                                 "\xC9t\xE9",
                                                 "_under",
                                                 "zed",
                                                 "ze",
                                                 "[x",
                                                 "b",
                                                 "B",
                                                 "\xE9",
                                                 "~d",
                                                 std::string("a\0b", 3),
                                                 "a",
                                                 std::string("a\0a", 3)};

INSTANTIATE_TEST_SUITE_P(
    Loader, LoadBytes,
    ::testing::Values(
        // A physical line of 600 characters is three lines.
        BytesCase{"LongBodyLineCountsAsThree",
                  CrLf({"@begin UserFunction f", x600, "@end;", "@begin UserFunction g", "@end;"}),
                  false, Listed({{"f", 1, 5, true}, {"g", 6, 7, true}})},
        // An end line padded to 255 characters leaves its LF as an empty
        // line, which is a gap.
        BytesCase{
            "EndLineOf255CharactersLeavesAnEmptyLine",
            CrLf({"@begin UserFunction f", "@end;" + blanks250, "@begin UserFunction g", "@end;"}),
            false, Listed({{"f", 1, 2, true}, {"g", 4, 5, true}})},
        // A begin line longer than 255 characters names the function by its
        // first piece.
        BytesCase{"BeginLineLongerThan255",
                  CrLf({"@begin UserFunction " + std::string(300, 'n'), "@end;"}), false,
                  Listed({{std::string(235, 'n'), 1, 3, true}})},
        // CR CR reads as one CR, which separates tokens.
        BytesCase{"CarriageReturnPairSeparatesTokens", "@begin\r\rUserFunction f\r\n@end;\r\n",
                  false, Listed({{"f", 1, 2, true}})},
        // A lone CR vanishes and joins the words.
        BytesCase{"LoneCarriageReturnJoinsWords", "@begin\rUserFunction f\r\n@end;\r\n", false,
                  Failed(NoFunctions())},
        BytesCase{"LineFeedOnly",
                  Lf({"head", "@begin UserFunction f", "@end;", "", "@begin UserFunction g",
                      "@end;", "", "@begin UserFunction \"Prototype for g\"", "@end;"}),
                  false, Listed({{"f", 2, 3, true}, {"g", 5, 9, false}})},
        BytesCase{"NoFinalLineEnd", "@begin UserFunction f\r\n@end;", false,
                  Listed({{"f", 1, 2, true}})},
        BytesCase{"NulInsideName", std::string("@begin UserFunction a\0b\r\n@end;\r\n", 32), false,
                  Listed({{std::string("a\0b", 3), 1, 2, true}})},
        // A NUL is no white space: it does not end or split a keyword.
        BytesCase{"NulAfterKeywordIsNoSeparator",
                  std::string("@begin\0 UserFunction f\r\n@end;\r\n", 31), false,
                  Failed(NoFunctions())},
        BytesCase{"Latin1NameKeepsItsBytes", "@begin UserFunction 'caf\xE9 cr\xE8me'\r\n@end;\r\n",
                  false, Listed({{"caf\xE9 cr\xE8me", 1, 2, true}})},
        // Tabs separate tokens; quotes of both kinds; the name keeps blanks.
        BytesCase{"TabsAndQuotes",
                  CrLf({"@begin\tUserFunction\t\"a b\"", "@end;\t", "@begin UserFunction 'c d'",
                        "  @end;  "}),
                  false, Listed({{"a b", 1, 2, true}, {"c d", 3, 4, true}})},
        // A 0x1A at the start of a line ends the list there.
        BytesCase{"EndOfFileMarkAtLineStartEndsTheList",
                  "@begin UserFunction f\r\n@end;\r\n\x1A@begin UserFunction g\r\n@end;\r\n", false,
                  Listed({{"f", 1, 2, true}})},
        // A 0x1A in the middle of a line ends that line; reading goes on.
        BytesCase{"EndOfFileMarkMidLine", "@begin UserFunction f\x1A\r\n@end;\r\n", false,
                  Listed({{"f", 1, 3, true}})},
        BytesCase{"EmptyFile", "", false, Failed(NoFunctions())},
        BytesCase{"OnlyCarriageReturns", std::string(1000, '\r'), false, Failed(NoFunctions())},
        BytesCase{"OnlyEndOfFileMarks", std::string(10, '\x1A'), false, Failed(NoFunctions())},
        BytesCase{"OneHugeLine", std::string(1 << 20, 'a'), false, Failed(NoFunctions())},
        // Letter case is folded for A-Z only, bytes from 0x80 sort above
        // ASCII, a NUL counts, a prefix sorts first, equal names keep their
        // file order.
        BytesCase{"SortCollation", WithPrototypes(collationNames), true,
                  ListedInOrder(collationNames, {5, 2, 11, 12, 10, 6, 7, 4, 0, 3, 9, 1, 8})}),
    [](const ::testing::TestParamInfo<BytesCase>& info) { return info.param.name; });

// --- What the owner is told, and the state after a failed load ------------------

TEST(LoaderHost, SuccessWithdrawsThenOffersCommandsAndSetsTheCaption) {
  RecordingHost host;
  Document document(host);
  host.Watch(document);
  ASSERT_TRUE(document.LoadFile(fixtures / "missing-end-line.wxf"));
  EXPECT_EQ(host.Calls(), (std::vector<std::string>{"UpdateCommands loaded=0 save=0",
                                                    "SetCaption missing-end-line",
                                                    "UpdateCommands loaded=1 save=1"}));
  EXPECT_EQ(document.List().Selected(), 0);
}

struct FailedLoadCase {
  const char* name;
  std::string fileName;  // in a fresh directory; a folder when it ends in "/"
  std::string caption;
  std::string message;
  // Puts what stands at the path there, where it is no plain name.
  std::function<void(const std::filesystem::path&)> make = nullptr;
  std::int32_t maximumLines = LoadOptions::defaultMaximumLines;
};

// Named pipes, sockets and device files are POSIX's.
#ifndef _WIN32
void MakeNamedPipe(const std::filesystem::path& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

void MakeSocket(const std::filesystem::path& path) {
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(descriptor, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(descriptor);  // the socket file stays
}

void MakeLinkToADevice(const std::filesystem::path& path) {
  std::filesystem::create_symlink("/dev/null", path);
}
#endif  // _WIN32

// Eleven lines to the end of the last function, then a trailer of 42.
void MakeElevenLines(const std::filesystem::path& path) {
  std::vector<std::string> lines = {"@begin Form f",
                                    "@end;",
                                    "@begin UserFunction a()",
                                    "@end;",
                                    "@begin UserFunction b()",
                                    "1",
                                    "2",
                                    "3",
                                    "4",
                                    "5",
                                    "@end;",
                                    "@begin Object t"};
  for (int line = 0; line < 40; ++line)
    lines.push_back("trailer " + std::to_string(line));
  lines.push_back("@end;");
  WriteFileBytes(path, CrLf(lines));
}

void PrintTo(const FailedLoadCase& row, std::ostream* stream) {
  *stream << row.name;
}

class FailedLoad : public ::testing::TestWithParam<FailedLoadCase> {};

// A failed load after a good one: the old list is gone, Save and Sort are
// withdrawn, the caption already names the new file, nothing is left open.
TEST_P(FailedLoad, ReportsAndLeavesAnEmptyList) {
  const FailedLoadCase& row = GetParam();
  TemporaryDirectory directory;
  RecordingHost host;
  Document document(host);
  host.Watch(document);
  ASSERT_TRUE(document.LoadFile(fixtures / "constructor-then-destructor.wxf"));
  ASSERT_EQ(document.List().Count(), 4);
  host.Clear();

  std::filesystem::path path = directory / row.fileName;
  document.SetMaximumLines(row.maximumLines);
  if (row.make) {
    row.make(path);
  } else if (row.fileName.ends_with("/")) {
    path = directory / row.fileName.substr(0, row.fileName.size() - 1);
    std::filesystem::create_directory(path);
  } else if (row.fileName.starts_with("empty")) {
    directory.Write(row.fileName, "");
  }
  EXPECT_FALSE(document.LoadFile(path));
  EXPECT_EQ(host.Calls(),
            (std::vector<std::string>{"UpdateCommands loaded=0 save=0", "SetCaption " + row.caption,
                                      "ShowError " + row.message}));
  EXPECT_EQ(ListingOf(document.List()), std::vector<ListedFunction>{});
  EXPECT_FALSE(document.FileLoaded());
  EXPECT_FALSE(document.SaveOffered());
  EXPECT_EQ(document.FilePath(), path);
  EXPECT_EQ(document.FirstFunctionLine(), 0);
  EXPECT_EQ(document.LastFunctionLine(), 0);
  EXPECT_EQ(document.List().Selected(), -1);
}

std::vector<FailedLoadCase> FailedLoadCases() {
  std::vector<FailedLoadCase> cases = {
      FailedLoadCase{"MissingFile", "absent.wxf", "absent",
                     messages::Format(messages::openFailedOnLoad, {"absent"})},
      FailedLoadCase{"NameWithSeveralDots", "my.old.form.wxf", "my.old.form",
                     messages::Format(messages::openFailedOnLoad, {"my.old.form"})},
      FailedLoadCase{"DirectoryAsTheFile", "folder.wxf/", "folder",
                     messages::Format(messages::openFailedOnLoad, {"folder"})},
      FailedLoadCase{"EmptyFile", "empty.wxf", "empty", std::string(messages::noUserFunctions)},
      // A limit lowered from 2^30 lines: more lines up to the
      // last function are refused, the counter never wraps.
      FailedLoadCase{"MoreLinesThanCounted", "long.wxf", "long",
                     messages::Format(messages::tooManyLines, {"10", "long"}), MakeElevenLines, 10},
  };
#ifndef _WIN32
  // Never waits for a writer, never reads a device.
  cases.push_back({"NamedPipe", "pipe.wxf", "pipe",
                   messages::Format(messages::openFailedOnLoad, {"pipe"}), MakeNamedPipe});
  cases.push_back({"Socket", "socket.wxf", "socket",
                   messages::Format(messages::openFailedOnLoad, {"socket"}), MakeSocket});
  cases.push_back({"CharacterDeviceThroughALink", "device.wxf", "device",
                   messages::Format(messages::openFailedOnLoad, {"device"}), MakeLinkToADevice});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Loader, FailedLoad, ::testing::ValuesIn(FailedLoadCases()),
                         [](const ::testing::TestParamInfo<FailedLoadCase>& info) {
                           return info.param.name;
                         });

// As many lines as the limit allows load, and save with the header whole.
// The lines after the look-ahead past the last function are not the load's
// to count: the save counts them in 64 bits.
TEST(LoaderLineLimit, AsManyLinesAsAllowedLoadAndSave) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory / "long.wxf";
  MakeElevenLines(path);
  RecordingHost host;
  Document document(host);
  document.SetMaximumLines(12);  // the last function and the line that ends the scan
  ASSERT_TRUE(document.LoadFile(path)) << testing::PrintToString(host.Errors());
  EXPECT_EQ(document.List().Count(), 2);
  EXPECT_EQ(document.LastFunctionLine(), 11);
  const std::optional<std::string> before = ReadFileBytes(path);
  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(LoaderHost, OpenFailureMessageHasLineFeedThenCarriageReturn) {
  EXPECT_EQ(messages::Format(messages::openFailedOnLoad, {"FORM1"}),
            "Error opening file:\n\rFORM1");
  EXPECT_EQ(messages::Format(messages::openFailedOnSave, {"FORM1", ".bak"}),
            "Error opening file:\n\rFORM1.bak");
}

// A file name is never read as a format: its own "%s" stays as it is.
TEST(LoaderHost, FileNameIsNoFormat) {
  EXPECT_EQ(messages::Format(messages::openFailedOnLoad, {"50%s%d"}),
            "Error opening file:\n\r50%s%d");
  EXPECT_EQ(messages::Format(messages::openFailedOnSave, {"a"}), "Error opening file:\n\ra");
  EXPECT_EQ(Load(std::filesystem::temp_directory_path() / "dravik-absent-%s%n.wxf", false),
            Failed(messages::Format(messages::openFailedOnLoad, {"dravik-absent-%s%n"})));
}

// A name that is no valid UTF-8 (Latin-1 bytes) still loads and is shown.
TEST(Loader, FileNameInLatin1) {
  TemporaryDirectory directory;
  const std::filesystem::path path =
      directory.Write("caf\xE9.wxf", CrLf({"@begin UserFunction f", "@end;"}));
  RecordingHost host;
  Document document(host);
  EXPECT_TRUE(document.LoadFile(path));
  EXPECT_EQ(ListingOf(document.List()), (std::vector<ListedFunction>{{"f", 1, 2, true}}));
  EXPECT_FALSE(host.Caption().empty());
}

// A sorted load holds the first two functions without a prototype block
// back at the top of the list; a load in file order holds none.
TEST(Loader, SortedLoadHoldsTwoBack) {
  RecordingHost host;
  Document document(host);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(fixtures / "destructor-then-constructor.wxf"));
  EXPECT_EQ(document.HeldBackCount(), 2);
  EXPECT_EQ(document.List().NameAt(0), "Form1()");
  EXPECT_EQ(document.List().NameAt(1), "~Form1()");
  document.SetSortMode(false);
  ASSERT_TRUE(document.LoadFile(document.FilePath()));
  EXPECT_EQ(document.HeldBackCount(), 0);
}

// The layout's byte offsets divide the file into its parts, in file order:
// the header, each function with its prototype block, the trailer (what a
// merge divides its sides by).
TEST(LoadedForm, ByteOffsetsDivideTheFileIntoItsParts) {
  const std::string header = CrLf({"@begin Form x", "@end;"});
  const std::string f = CrLf({"@begin UserFunction f", "a\rb", "@end;", "",
                              "@begin UserFunction \"Prototype for f()\"", "@end;"});
  const std::string g = std::string("@begin UserFunction g\n@end;\n");
  const std::string trailer = CrLf({"", "@end;"}) + "no line end";
  const std::string bytes = header + f + g + trailer;
  TemporaryDirectory directory;
  const OutcomeOr<LoadedForm> form =
      Load(RealFileSystem::Instance(), directory.Write("form.wxf", bytes));
  ASSERT_TRUE(form);
  const ChunkedArray<RangeBytes>& ranges = form->layout.rangeBytes;
  ASSERT_EQ(ranges.size(), 2u);
  const auto part = [&](std::int64_t begin, std::int64_t end) {
    return bytes.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
  };
  EXPECT_EQ(part(0, ranges[0].beginOffset), header);
  EXPECT_EQ(part(ranges[0].beginOffset, ranges[0].endOffset), f);
  EXPECT_EQ(part(ranges[1].beginOffset, ranges[1].endOffset), g);
  EXPECT_EQ(part(ranges[1].endOffset, static_cast<std::int64_t>(bytes.size())), trailer);
}

// Where a read fails before any function is found, the load says so with
// the reason: that is no form without functions.
TEST(LoadedForm, NoFunctionsAfterAFailedReadCarriesTheReason) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("form.wxf", CrLf({"@begin Form x", "@end;"}));
  FaultyFileSystem fileSystem;
  const OutcomeOr<LoadedForm> whole = Load(fileSystem, path);
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.Failure().step, Step::noUserFunctions);
  EXPECT_FALSE(whole.Failure().reason);
  FaultyFileSystem::FileFault fault;
  fault.opening = FileOperation::openForReading;
  fault.readFailsAfter = 10;
  fault.code = std::make_error_code(std::errc::io_error);
  fileSystem.Fail(fault);
  const OutcomeOr<LoadedForm> failed = Load(fileSystem, path);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.Failure().step, Step::noUserFunctions);
  EXPECT_EQ(failed.Failure().reason, std::make_error_code(std::errc::io_error));
}

TEST(Loader, LoadingAgainReplacesTheList) {
  RecordingHost host;
  Document document(host);
  ASSERT_TRUE(document.LoadFile(fixtures / "constructor-then-destructor.wxf"));
  document.List().SetSelected(2);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(document.FilePath()));
  document.SetSortMode(false);
  ASSERT_TRUE(document.LoadFile(document.FilePath()));
  EXPECT_EQ(ListingOf(document.List()),
            Load(fixtures / "constructor-then-destructor.wxf", false).entries);
  EXPECT_EQ(document.List().Count(), 4);
  EXPECT_EQ(document.List().Selected(), 0);
}

// A read error counts as the end of the file: the list ends before the
// line that could not be read.
TEST(Loader, ReadErrorEndsTheScanLikeTheEndOfTheFile) {
  TemporaryDirectory directory;
  const std::string bytes =
      CrLf({"@begin UserFunction f", "@end;", "@begin UserFunction g", "@end;"});
  const std::filesystem::path path = directory.Write("form.wxf", bytes);
  FaultyFileSystem fileSystem;
  FaultyFileSystem::FileFault fault;
  fault.opening = FileOperation::openForReading;
  fault.path = path;
  fault.readFailsAfter = 30;  // inside "@begin UserFunction g"
  fileSystem.Fail(fault);
  EXPECT_EQ(Load(path, false, fileSystem), Listed({{"f", 1, 2, true}}));
}

// Any bytes at all load without a crash, and a list, when there is one,
// describes the file: ranges in order, inside the function section.
TEST(Loader, JunkNeverCrashes) {
  const std::vector<std::string> pieces = {"@begin",
                                           "UserFunction",
                                           "@end;",
                                           "Prototype",
                                           "for",
                                           " ",
                                           "\t",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           "\"",
                                           "'",
                                           std::string(1, '\0'),
                                           "\x1A",
                                           "\xFF",
                                           "f",
                                           std::string(300, 'q'),
                                           "~"};
  std::mt19937 random(20261222);
  TemporaryDirectory directory;
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const int count = static_cast<int>(random() % 60);
    for (int index = 0; index < count; ++index)
      bytes += pieces[random() % pieces.size()];
    if (round % 7 == 0) {
      for (int index = 0; index < 40; ++index)
        bytes += static_cast<char>(random() % 256);
    }
    const std::filesystem::path path = directory.Write("junk.wxf", bytes);
    for (const bool sortMode : {false, true}) {
      SCOPED_TRACE("bytes \"" + Escaped(bytes) + "\" sortMode " + std::to_string(sortMode));
      const LoadOutcome outcome = Load(path, sortMode);
      if (!outcome.answer) {
        EXPECT_EQ(outcome.errors, std::vector<std::string>{NoFunctions()});
        EXPECT_TRUE(outcome.entries.empty());
        continue;
      }
      EXPECT_TRUE(outcome.errors.empty());
      ASSERT_FALSE(outcome.entries.empty());
      for (const ListedFunction& entry : outcome.entries) {
        EXPECT_LE(outcome.firstFunctionLine, entry.firstLine);
        EXPECT_LE(entry.firstLine, entry.lastLine);
        EXPECT_LE(entry.lastLine, outcome.lastFunctionLine);
      }
    }
  }
}

}  // namespace
}  // namespace dravik
