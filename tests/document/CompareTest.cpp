// SPDX-License-Identifier: BSD-2-Clause
// Comparing what a save would write with the file: the answer, that nothing
// but reads reach the file system, and what a failed read reports.

#include "Document.h"
#include "DocumentParts.h"
#include "FaultyFileSystem.h"
#include "MemoryFile.h"
#include "Messages.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dravik {
namespace {

// Asks a loaded document whether saving it would change the file, and sets the answer against a
// value written by hand or against the bytes WriteTo gives. The document, its host, its directory
// and its file system come from DocumentParts: a test writes a form, loads it, then asks. The last
// tests reorder the list and ask whether its entries would divide differently. This form is
// already in sorted order, so neither mode changes it.
const std::string sortedForm =
    "Save Format v2.0(1)\r\n"
    "@begin UserFunction Form1\r\n@end;\r\n"
    "@begin UserFunction ~Form1\r\n@end;\r\n"
    "@begin UserFunction a\r\n@end;\r\n"
    "@begin UserFunction \"Prototype for a\"\r\n@end;\r\n"
    "@begin UserFunction b\r\n@end;\r\n"
    "@begin UserFunction \"Prototype for b\"\r\n@end;\r\n"
    "@begin Menu M\r\n@end;\r\n";

// Changes the first match only, on a copy, so the shared forms stay as they are. The text sought
// must be there: otherwise find gives npos and replace throws std::out_of_range.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

struct CompareCase {
  const char* name;
  std::string bytes;
  bool sortMode;
  bool wouldChange;
};

void PrintTo(const CompareCase& compareCase, std::ostream* stream) {
  *stream << compareCase.name;
}

std::vector<CompareCase> CompareCases() {
  std::string lineFeeds = sortedForm;
  for (std::size_t at = lineFeeds.find('\r'); at != std::string::npos; at = lineFeeds.find('\r'))
    lineFeeds.erase(at, 1);
  std::string longBody;
  // Each line takes 19 bytes and its digits, so the 5000 lines make 95000 + 18890 = 113890 bytes
  // to compare before what follows function a.
  for (int line = 0; line < 5000; ++line)
    longBody += "    // body line " + std::to_string(line) + "\r\n";
  const std::string longForm =
      Replaced(sortedForm, "@begin UserFunction a\r\n", "@begin UserFunction a\r\n" + longBody);
  // A missing final line end expects no change, while bare line feeds, an empty line between
  // functions and a final mark expect one even in file order. In the unsorted row c stands before
  // b. In the last row the empty line comes after the long body, so an answer from the file's
  // beginning alone would be wrong.
  return {
      {"SortedInFileOrder", sortedForm, false, false},
      {"SortedSorted", sortedForm, true, false},
      {"NoFinalLineEnd", sortedForm.substr(0, sortedForm.size() - 2), true, false},
      {"UnsortedSorted",
       Replaced(sortedForm, "@begin UserFunction a\r\n", "@begin UserFunction c\r\n"), true, true},
      {"LineFeedsOnly", lineFeeds, false, true},
      {"EmptyLineBetweenFunctions",
       Replaced(sortedForm, "@end;\r\n@begin UserFunction a", "@end;\r\n\r\n@begin UserFunction a"),
       false, true},
      {"FinalEndOfFileMark", sortedForm + "\x1A", false, true},
      {"LongFormUnchanged", longForm, true, false},
      {"LongFormDifferentNearItsEnd",
       Replaced(longForm, "@end;\r\n@begin UserFunction b", "@end;\r\n\r\n@begin UserFunction b"),
       true, true},
  };
}

// Serves tests with and without parameters: a TEST_F here must not call GetParam, which has a
// value only in a TEST_P.
class CompareTest : public ::testing::TestWithParam<CompareCase>, protected DocumentParts {};

TEST_P(CompareTest, AnswersFromReadsAlone) {
  const CompareCase& compareCase = GetParam();
  document.SetSortMode(compareCase.sortMode);
  ASSERT_TRUE(document.LoadFile(directory.Write("form.wxf", compareCase.bytes)));
  // Drops the calls the load made, so the loop below judges only those made since.
  fileSystem.ClearCalls();

  EXPECT_EQ(document.WouldChange(), std::optional<bool>(compareCase.wouldChange));

  EXPECT_EQ(host.Errors(), std::vector<std::string>());
  for (const FaultyFileSystem::Call& call : fileSystem.Calls()) {
    EXPECT_TRUE(
        call.operation == FileOperation::openForReading ||
        call.operation == FileOperation::openForSaving || call.operation == FileOperation::exists ||
        call.operation == FileOperation::status || call.operation == FileOperation::resolveLinks)
        << NameOf(call.operation);
  }
  EXPECT_FALSE(document.WouldDivideDifferently());
}

INSTANTIATE_TEST_SUITE_P(Files, CompareTest, ::testing::ValuesIn(CompareCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer is the truth about the bytes a save writes, at each edge of
// the files whose saved bytes are the loaded ones: awkward line ends and
// marks in the header, between the functions and in the trailer.
TEST_F(CompareTest, AnswerIsWhetherTheWrittenBytesDiffer) {
  const std::string functions =
      "@begin UserFunction Form1\r\n@end;\r\n"
      "@begin UserFunction ~Form1\r\n@end;\r\n"
      "@begin UserFunction a\r\nbody\r\n@end;\r\n";
  const std::string piece(300, 'x');
  // Each pair is the bytes before and after the functions. The last head has no line end, so its
  // 254 letters and the first begin line make one line. The text with a NUL needs a length, since
  // the constructor without one stops there.
  const std::vector<std::pair<std::string, std::string>> edges = {
      {"", ""},
      {"head\r\n", "tail\r\n"},
      {"head\n", ""},
      {"head\r\r\n", ""},
      {"he\rad\r\n", ""},
      {piece + "\r\n", piece},
      {"", "tail"},
      {"", "tail\r"},
      {"", "tail\r\r"},
      {"", "tail\n"},
      {"", "\r\n\r\n"},
      {"", "\r\n\x1A"},
      {"", "tail\r\n\x1A\x1A"},
      {"", std::string("t\0il\r\n", 7)},
      {std::string(254, 'h'), "\r\n"},
  };
  for (const auto& [head, tail] : edges) {
    // The second middle has an empty line between functions. With 15 edges, two middles and two
    // modes this makes 60 loads.
    for (const std::string& middle :
         {functions, Replaced(functions, "@end;\r\n@begin UserFunction a",
                              "@end;\r\n\r\n@begin UserFunction a")}) {
      const std::string bytes = head + middle + tail;
      for (const bool sorted : {false, true}) {
        SCOPED_TRACE(testing::PrintToString(bytes) + (sorted ? " sorted" : ""));
        document.SetSortMode(sorted);
        ASSERT_TRUE(document.LoadFile(directory.Write("form.wxf", bytes)));
        MemoryFile written;
        // Writes to memory, so the file on disk stays the loaded one that WouldChange is asked
        // about. The written bytes decide the expected answer.
        ASSERT_TRUE(document.WriteTo(written));
        EXPECT_EQ(document.WouldChange(), std::optional<bool>(written.Bytes() != bytes));
        EXPECT_EQ(host.Errors(), std::vector<std::string>());
      }
    }
  }
}

// Where only the order decides, moved parts that are alike, or that begin
// alike, get the same answer as the bytes themselves give.
TEST_F(CompareTest, MovedPartsAlikeAnswerAsTheBytesDo) {
  const std::string f = "@begin UserFunction f()\r\n@end;\r\n";
  const std::string fWithPrototype = f + "@begin UserFunction \"Prototype for f()\"\r\n@end;\r\n";
  const std::string g = "@begin UserFunction g()\r\nbody\r\n@end;\r\n";
  struct Row {
    std::vector<std::string> functions;
    int from;
    int to;
  };
  // In the first row the moved entries have the same bytes, so a move alone must not count as a
  // change. In the fourth, once the two change places, the functions agree for 32 + 20 bytes, all
  // of f and the start of a begin line, and first differ where a quote stands against an f.
  const std::vector<Row> rows = {
      {{f, f, g}, 0, 1},               // the same bytes change places
      {{f, g, f}, 0, 2},               // alike at both ends, g between
      {{f, g}, 0, 1},                  // different
      {{fWithPrototype, f, g}, 0, 1},  // one begins as the other does
      {{f, fWithPrototype, g}, 1, 0},
  };
  for (const Row& row : rows) {
    std::string bytes = "head\r\n";
    for (const std::string& function : row.functions)
      bytes += function;
    bytes += "tail\r\n";
    SCOPED_TRACE(testing::PrintToString(bytes));
    ASSERT_TRUE(document.LoadFile(directory.Write("form.wxf", bytes)));
    document.MoveEntry(row.from, row.to);
    MemoryFile written;
    ASSERT_TRUE(document.WriteTo(written));
    EXPECT_EQ(document.WouldChange(), std::optional<bool>(written.Bytes() != bytes));
    EXPECT_EQ(host.Errors(), std::vector<std::string>());
  }
}

class CompareFailureTest : public CompareTest {};

TEST_F(CompareFailureTest, ReadErrorOfTheFileIsNoAnswer) {
  ASSERT_TRUE(document.LoadFile(directory.Write("form.wxf", sortedForm)));
  // A read of the file fails part way through the comparison.
  FaultyFileSystem::FileFault fault;
  fault.opening = FileOperation::openForReading;
  fault.nthOpen = 1;
  fault.readFailsAfter = 40;
  // Set only after the load, so loading reads the file without the fault.
  fileSystem.Fail(fault);

  // No answer is not the same as false: a failed read must not pass for a file that would stay as
  // it is.
  EXPECT_EQ(document.WouldChange(), std::nullopt);
  EXPECT_EQ(host.Errors(), std::vector<std::string>{
                               messages::Format(messages::compareReadFailed, {"form", ".wxf"})});
}

TEST_F(CompareFailureTest, FileChangedSinceLoadIsNoAnswer) {
  const std::filesystem::path path = directory.Write("form.wxf", sortedForm);
  ASSERT_TRUE(document.LoadFile(path));
  // One letter changes and the size stays, so the size alone cannot show the change.
  directory.Write("form.wxf", Replaced(sortedForm, "Menu M", "Menu N"));

  EXPECT_EQ(document.WouldChange(), std::nullopt);
  EXPECT_EQ(host.Errors(),
            std::vector<std::string>{messages::Format(messages::changedOnDisk, {"form", ".wxf"})});
}

struct DivideCase {
  const char* name;
  std::string bytes;
  std::vector<int> order;  // indexes of the file-order list
  bool dividesDifferently;
};

void PrintTo(const DivideCase& divideCase, std::ostream* stream) {
  *stream << divideCase.name;
}

class DivideTest : public ::testing::TestWithParam<DivideCase>, protected DocumentParts {};

TEST_P(DivideTest, PredicateOfTheListOrder) {
  const DivideCase& divideCase = GetParam();
  ASSERT_TRUE(document.LoadFile(directory.Write("form.wxf", divideCase.bytes)));
  // Puts entry order[i] at place i: {2, 0, 1} gives g, the lone prototype, f.
  document.List().Reorder(divideCase.order);

  EXPECT_EQ(document.WouldDivideDifferently(), divideCase.dividesDifferently);
}

// Four blocks but three entries: 0 is the prototype that no function precedes, 1 is f with its
// prototype, 2 is g without one.
const std::string standAlone =
    "@begin UserFunction \"Prototype for lonely()\"\r\n@end;\r\n"
    "@begin UserFunction f()\r\n@end;\r\n"
    "@begin UserFunction \"Prototype for f()\"\r\n@end;\r\n"
    "@begin UserFunction g()\r\n@end;\r\n";
const std::string withoutEndLine =
    "@begin UserFunction a\r\n@end;\r\n@begin UserFunction b\r\n    never ended\r\n";

// A lone prototype right after g would pass for g's own, as in {2, 0, 1} and {1, 2, 0}; after f it
// stays alone, since f has one. An unended function moved up has no end line to part it from the
// next.
INSTANTIATE_TEST_SUITE_P(
    Orders, DivideTest,
    ::testing::Values(
        DivideCase{"FileOrder", standAlone, {0, 1, 2}, false},
        DivideCase{"PrototypeBlockAfterFunctionWithoutOne", standAlone, {2, 0, 1}, true},
        DivideCase{"PrototypeBlockAfterFunctionWithOne", standAlone, {1, 0, 2}, false},
        DivideCase{"PrototypeBlockLastAfterFunctionWithOne", standAlone, {2, 1, 0}, false},
        DivideCase{"PrototypeBlockLastAfterFunctionWithoutOne", standAlone, {1, 2, 0}, true},
        DivideCase{"UnendedFunctionStaysLast", withoutEndLine, {0, 1}, false},
        DivideCase{"UnendedFunctionMovedUp", withoutEndLine, {1, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravik
