// SPDX-License-Identifier: BSD-2-Clause
// The function list and moving its entries: the same range record moves,
// the name comes back byte for byte, the selection follows, nothing else
// changes.

#include "Bytes.h"
#include "Document.h"
#include "Listing.h"
#include "RandomPicks.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"
#include "order/FunctionList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace dravik {
namespace {

// Checks the function list from two sides: through a Document that loads a small form and moves
// its selected entry, and directly on a FunctionList and its sorting functions. The move tests
// note the addresses of the range records beforehand and compare them afterwards, so a copied
// record fails even if its values are equal. The sorting tests compare DisplayNameOrder with a
// plain stable sort over generated names that often tie. A recording observer checks which calls a
// view gets, and in what order. These names feed the forms of the Document tests; the third holds
// a NUL and a high byte, so its length is given.
const std::vector<std::string> names = {"a()", "b()", std::string("c\0\xE9", 3), "d e"};

// The first count names as functions of two lines each.
std::string FileOf(std::size_t count) {
  std::string bytes = CrLf({"@begin Form Form1", "@end;"});
  // count may be at most the four entries of names, as the index is not checked.
  for (std::size_t index = 0; index < count; ++index) {
    // The name is appended by its length, so the NUL inside the third one reaches the file instead
    // of ending the name early.
    bytes += "@begin UserFunction '" + names[index] + "'\r\n@end;\r\n";
  }
  return bytes;
}

// One row: a start state, a string of moves, and the state they must lead to.
struct MoveCase {
  const char* name;
  std::size_t count;  // 0: no file loaded
  // The index selected before the moves, or -1 for none.
  int selected;
  std::string moves;  // U for MoveUp, D for MoveDown
  // For each place after the moves, the index its entry had before. {1, 0, 2, 3} means that the
  // first two have changed places.
  std::vector<int> order;
  int selectedAfter;
};

// GoogleTest finds this by the argument's type and prints the row's name in a failure instead of
// its raw bytes.
void PrintTo(const MoveCase& row, std::ostream* stream) {
  *stream << row.name;
}

class Move : public ::testing::TestWithParam<MoveCase> {};

// Takes a snapshot of the list, plays the moves, then builds the expected list by picking from the
// snapshot in the row's order.
TEST_P(Move, SwapsWithTheNeighbourAndKeepsTheRecord) {
  const MoveCase& row = GetParam();
  TemporaryDirectory directory;
  RecordingHost host;
  Document document(host);
  if (row.count > 0) {
    ASSERT_TRUE(document.LoadFile(directory.Write("form.wxf", FileOf(row.count))));
  }
  document.List().SetSelected(row.selected);
  // Addresses rather than values: the list must hand the same record on, not make another like it.
  std::vector<const FunctionRange*> records;
  for (int index = 0; index < document.List().Count(); ++index) {
    records.push_back(&document.List().RangeAt(index));
  }
  const std::vector<ListedFunction> before = ListingOf(document.List());
  // The first and last function lines describe the file, not the order of the list, so they are
  // read here and must be unchanged after the moves.
  const std::int32_t first = document.FirstFunctionLine();
  const std::int32_t last = document.LastFunctionLine();
  // Drops whatever loading reported, so that the check at the end sees the moves alone.
  host.Clear();

  // Each move acts on the selection the one before it left. DDDD from index 0 gives {1, 0, 2, 3},
  // {1, 2, 0, 3}, {1, 2, 3, 0}, and the fourth finds the entry already last and changes nothing.
  for (const char move : row.moves) {
    if (move == 'U')
      document.MoveUp();
    if (move == 'D')
      document.MoveDown();
  }

  std::vector<ListedFunction> expected;
  std::vector<const FunctionRange*> expectedRecords;
  for (const int index : row.order) {
    expected.push_back(before[static_cast<std::size_t>(index)]);
    expectedRecords.push_back(records[static_cast<std::size_t>(index)]);
  }
  std::vector<const FunctionRange*> recordsAfter;
  for (int index = 0; index < document.List().Count(); ++index) {
    recordsAfter.push_back(&document.List().RangeAt(index));
  }
  EXPECT_EQ(ListingOf(document.List()), expected);
  EXPECT_EQ(recordsAfter, expectedRecords);
  EXPECT_EQ(document.List().Selected(), row.selectedAfter);
  EXPECT_EQ(document.FileLoaded(), row.count > 0);
  EXPECT_EQ(document.FirstFunctionLine(), first);
  EXPECT_EQ(document.LastFunctionLine(), last);
  // Moves are silent: even one at the edge of the list or without a selection must not call the
  // host.
  EXPECT_EQ(host.Calls(), std::vector<std::string>{});
}

// Covers both ends of the list, no selection, a single entry and no file at all, since in each of
// these a move has no neighbour to swap with.
INSTANTIATE_TEST_SUITE_P(
    Reorder, Move,
    ::testing::Values(MoveCase{"NoSelectionUp", 4, -1, "U", {0, 1, 2, 3}, -1},
                      MoveCase{"NoSelectionDown", 4, -1, "D", {0, 1, 2, 3}, -1},
                      MoveCase{"FirstUp", 4, 0, "U", {0, 1, 2, 3}, 0},
                      MoveCase{"FirstDown", 4, 0, "D", {1, 0, 2, 3}, 1},
                      MoveCase{"LastDown", 4, 3, "D", {0, 1, 2, 3}, 3},
                      MoveCase{"LastUp", 4, 3, "U", {0, 1, 3, 2}, 2},
                      MoveCase{"MiddleUp", 4, 2, "U", {0, 2, 1, 3}, 1},
                      MoveCase{"RepeatedDownCarriesItFurther", 4, 0, "DDDD", {1, 2, 3, 0}, 3},
                      MoveCase{"RepeatedUpCarriesItFurther", 4, 3, "UUUU", {3, 0, 1, 2}, 0},
                      MoveCase{"UpThenDownRestores", 4, 1, "UD", {0, 1, 2, 3}, 1},
                      MoveCase{"OneEntryUp", 1, 0, "U", {0}, 0},
                      MoveCase{"OneEntryDown", 1, 0, "D", {0}, 0},
                      MoveCase{"EmptyList", 0, -1, "UDUD", {}, -1}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

// --- The list itself ---------------------------------------------------------------

FunctionEntry Entry(std::string name, std::int32_t line) {
  // Each entry owns a range record of its own on the heap, which is why its address can serve as
  // its identity in the tests below.
  return {std::move(name), std::make_unique<FunctionRange>(FunctionRange{line, line, false})};
}

// The display-name order written the plain way: byte by byte, A-Z folded.
bool FoldedBefore(std::string_view left, std::string_view right) {
  // Goes through unsigned char because plain char may be signed, which would put bytes from 0x80
  // up before the ASCII ones.
  const auto fold = [](char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value >= 'A' && value <= 'Z' ? value - 'A' + 'a' : value;
  };
  // The first folded bytes that differ decide. Bytes that differ only in case are passed over, so
  // A and a tie here.
  for (std::size_t index = 0; index < left.size() && index < right.size(); ++index) {
    if (fold(left[index]) != fold(right[index]))
      return fold(left[index]) < fold(right[index]);
  }
  // When one name is the start of the other, the shorter comes first: ab stands before ab followed
  // by a NUL. Names of equal length that get here are equal, and neither is before the other.
  return left.size() < right.size();
}

// The indexes of names in the plain stable order of their folded bytes.
std::vector<std::uint32_t> StableFoldedOrder(const std::vector<std::string>& names) {
  std::vector<std::uint32_t> order(names.size());
  // Starts from the indexes in order, so that the stable sort leaves equal names by rising index.
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
    return FoldedBefore(names[left], names[right]);
  });
  return order;
}

// Names that tie for long stretches: shared stems of 7 to 17 bytes, NUL
// bytes where padding would stand, letters in both cases, high bytes.
std::vector<std::string> TyingNames(std::mt19937& random, int count) {
  const std::vector<std::string> stems = {"",
                                          "UpdateC",
                                          "updatec",
                                          "UpdateCo",
                                          "UpdateCommands",
                                          "UpdateCommandsLi",
                                          "ab",
                                          std::string("ab\0", 3),
                                          "\xE9\xE9"};
  const std::string tails[] = {"", "\0", std::string("\0\0", 2), "A", "a", "\x7F", "\xFF", "s"};
  std::vector<std::string> made;
  for (int index = 0; index < count; ++index) {
    // The bounds match the nine stems; a stem added to the list needs the upper bound raised as
    // well.
    std::string name = stems[static_cast<std::size_t>(Pick(random, 0, 8))];
    // The number of pieces is drawn once, before the loop; with none, the bare stem is the name.
    for (int piece = Pick(random, 0, 3); piece > 0; --piece)
      name += tails[Pick(random, 0, 7)];
    made.push_back(name);
  }
  return made;
}

TEST(FunctionListTest, DisplayNameOrderIsTheStableByteOrder) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    // From no names to 400, so the empty list is among the sizes that can be drawn.
    const std::vector<std::string> made = TyingNames(random, Pick(random, 0, 400));
    // The views point into the strings of made, which must stay unchanged while they are used.
    const std::vector<std::string_view> views(made.begin(), made.end());
    EXPECT_EQ(DisplayNameOrder(views), StableFoldedOrder(made)) << "seed " << seed;
    // Written as index + 1 because size() - 1 would wrap around to a huge number for an empty
    // list.
    for (std::size_t index = 0; index + 1 < made.size(); ++index) {
      const std::string& left = made[index];
      const std::string& right = made[index + 1];
      // Neither name before the other means that they are equal once folded, which must compare as
      // 0.
      const int expectedSign = FoldedBefore(left, right) ? -1 : FoldedBefore(right, left) ? 1 : 0;
      const int sign = CompareDisplayNames(left, right);
      // Only the sign of the comparison counts, so it is brought down to -1, 0 or 1 first: a
      // result of -32 becomes 0 - 1.
      EXPECT_EQ((sign > 0) - (sign < 0), expectedSign) << "seed " << seed << " at " << index;
    }
  }
}

// Only A-Z fold, eight bytes at a time: the bytes beside them, and those
// that match them but for the top bit, keep their value.
TEST(FunctionListTest, DisplayNameOrderFoldsOnlyCapitals) {
  // The neighbours of the letters are @ and [ around the capitals, and the backquote and { around
  // the small ones. 0xC1 is A with the top bit set and 0xE1 is a with it; they must stay apart.
  // The two last names fold alike for 16 bytes and are then decided by 0xC1 before 0xE1.
  const std::vector<std::string> made = {"@",
                                         "A",
                                         "Z",
                                         "[",
                                         "`",
                                         "a",
                                         "z",
                                         "{",
                                         "\xC0",
                                         "\xC1",
                                         "\xDA",
                                         "\xDB",
                                         "\xE1",
                                         "\xFA",
                                         "xx@xxxxxxxxxZxxxxxxxxx[",
                                         "XX`XXXXXXXXXzXXXXXXXXX{",
                                         "xx@xxxxx\xC1xxxxxxxxx[",
                                         "abcdefghABCDEFGH\xC1\xDAZA",
                                         "ABCDEFGHabcdefgh\xE1\xFAza"};
  std::vector<std::string> names;
  // Each name is joined to each, itself included, giving 19 times 19 = 361 names. A first part of
  // one byte also shifts the second by one, so the same bytes fall at other places within a group
  // of eight.
  for (const std::string& first : made) {
    for (const std::string& second : made)
      names.push_back(first + second);
  }
  // Taken only once names is complete: adding to it may move the strings and leave earlier views
  // dangling.
  const std::vector<std::string_view> views(names.begin(), names.end());
  EXPECT_EQ(DisplayNameOrder(views), StableFoldedOrder(names));
}

// Many names, as a large sorted load has them: long shared stems, stems
// alike in all 24 folded bytes (in either case) that run on, names that
// end at 24 bytes, empty names, NUL and bytes with the top bit set (0xC1
// is 'A' with it), from few pieces, so that many come out equal. With
// pool, only that many distinct names: nearly all are duplicates.
std::vector<std::string> ManyNames(std::mt19937& random, int count, int pool) {
  const std::vector<std::string> stems = {"",
                                          "Load",
                                          "UpdateCommands",
                                          "updatecommandslistentrie",
                                          "UPDATECOMMANDSLISTENTRIE",
                                          "UpdateCommandsListEntries(int)",
                                          std::string("ab\0", 3),
                                          "\xE9\xC1"};
  const std::string tails[] = {"", std::string(1, '\0'), "A", "a", "\x7F", "\xFF", "\xC1", "Z"};
  std::vector<std::string> made;
  for (int index = 0; index < count; ++index) {
    // With a pool, the name is drawn from a generator seeded with a number from 1 to pool. Equal
    // seeds repeat the same draws and so the same name, which gives at most pool distinct names.
    // Without one, the seed comes straight from random.
    std::mt19937 pick(pool > 0 ? static_cast<unsigned>(Pick(random, 1, pool)) : random());
    // Both the stem and the tails must come from pick; drawing either from random would make names
    // differ within one pool number.
    std::string name = stems[static_cast<std::size_t>(Pick(pick, 0, 7))];
    for (int piece = Pick(pick, 0, 3); piece > 0; --piece)
      name += tails[Pick(pick, 0, 7)];
    made.push_back(name);
  }
  return made;
}

struct ManyNamesCase {
  const char* name;
  int count;
  int pool;  // 0: names drawn freely
};

void PrintTo(const ManyNamesCase& row, std::ostream* stream) {
  *stream << row.name;
}

class ManyNamesOrder : public ::testing::TestWithParam<ManyNamesCase> {};

// Past a few thousand names the sort deals them into buckets first; at
// every size around where that starts and where the buckets double, the
// order is the plain stable order of the names.
TEST_P(ManyNamesOrder, IsTheStableByteOrder) {
  // Seeded by the count, so each row gets the same names in every run.
  std::mt19937 random(static_cast<unsigned>(GetParam().count));
  const std::vector<std::string> made = ManyNames(random, GetParam().count, GetParam().pool);
  const std::vector<std::string_view> views(made.begin(), made.end());
  // The stable order matters most in the rows with a pool, where long runs of equal names must
  // keep their rising indexes.
  EXPECT_EQ(DisplayNameOrder(views), StableFoldedOrder(made));
}

// The sizes stand on both sides of 16,384 and 32,768. The rows with a pool repeat sizes below and
// above the first of these with only five names or one.
INSTANTIATE_TEST_SUITE_P(FunctionListTest, ManyNamesOrder,
                         ::testing::Values(ManyNamesCase{"OneBelowBuckets", 16'383, 0},
                                           ManyNamesCase{"FirstWithBuckets", 16'384, 0},
                                           ManyNamesCase{"OneAboveBuckets", 16'385, 0},
                                           ManyNamesCase{"BelowTwiceTheBuckets", 32'767, 0},
                                           ManyNamesCase{"TwiceTheBuckets", 32'768, 0},
                                           ManyNamesCase{"SixtyFourBuckets", 65'536, 0},
                                           ManyNamesCase{"FiveNamesBelowBuckets", 16'383, 5},
                                           ManyNamesCase{"FiveNamesInBuckets", 40'000, 5},
                                           ManyNamesCase{"OneNameInBuckets", 20'000, 1}),
                         [](const ::testing::TestParamInfo<ManyNamesCase>& info) {
                           // GoogleTest builds the test's name from this, so row names must be
                           // unique and hold no spaces.
                           return info.param.name;
                         });

TEST(FunctionListTest, DisplayNameOrderKeepsEqualNamesInTheirOrder) {
  const std::vector<std::string_view> names = {"b", "A", "a", "B", "", "ab"};
  // The empty name comes first, then A and a as they stood (1, 2), then ab, then b and B as they
  // stood (0, 3). Sorting by exact bytes would have put B before b.
  EXPECT_EQ(DisplayNameOrder(names), (std::vector<std::uint32_t>{4, 1, 2, 5, 0, 3}));
}

TEST(FunctionListTest, RemovedEntryKeepsItsRange) {
  FunctionList list;
  list.InsertAt(list.Count(), Entry("a", 1));
  list.InsertAt(list.Count(), Entry("b", 2));
  // The record's address must survive both the removal and the insertion, so a pointer to it stays
  // good while the entry is out of the list.
  const FunctionRange* record = &list.RangeAt(1);
  FunctionEntry removed = list.RemoveAt(1);
  EXPECT_EQ(removed.range.get(), record);
  EXPECT_EQ(removed.name, "b");
  // The entry owns its record through a unique pointer, so it can only be moved back in, not
  // copied.
  list.InsertAt(0, std::move(removed));
  EXPECT_EQ(&list.RangeAt(0), record);
  EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"b", "a"}));
}

TEST(FunctionListTest, SelectionOutsideTheListSelectsNothing) {
  FunctionList list;
  list.InsertAt(list.Count(), Entry("a", 1));
  // A valid selection is made first, so that the -1 below shows it was cleared and not just never
  // set.
  list.SetSelected(0);
  // With one entry, 1 is the first index past the end. The same is then tried from the other side
  // with a negative index.
  list.SetSelected(1);
  EXPECT_EQ(list.Selected(), -1);
  list.SetSelected(0);
  list.SetSelected(-7);
  EXPECT_EQ(list.Selected(), -1);
}

// A view follows the list by these calls alone, so each change comes
// bracketed, with the index it happens at.
class RecordingObserver final : public FunctionListObserver {
 public:
  // Each override adds one line of text to the same list, so a test can compare kind, index and
  // order of the calls in one step.
  void ListAboutToBeReset() override { calls.push_back("aboutToReset"); }
  void ListReset() override { calls.push_back("reset"); }
  void EntryAboutToBeInserted(int index) override {
    calls.push_back("aboutToInsert " + std::to_string(index));
  }
  void EntryInserted(int index) override { calls.push_back("inserted " + std::to_string(index)); }
  void EntryAboutToBeRemoved(int index) override {
    calls.push_back("aboutToRemove " + std::to_string(index));
  }
  void EntryRemoved(int index) override { calls.push_back("removed " + std::to_string(index)); }
  void EntryAboutToBeMoved(int from, int to) override {
    calls.push_back("aboutToMove " + std::to_string(from) + " " + std::to_string(to));
  }
  void EntryMoved(int from, int to) override {
    calls.push_back("moved " + std::to_string(from) + " " + std::to_string(to));
  }
  void SelectionChanged(int index) override {
    calls.push_back("selection " + std::to_string(index));
  }

  // Tests read this directly, and clear it to look at one change apart from those before.
  std::vector<std::string> calls;
};

TEST(FunctionListTest, ObserverSeesEveryChange) {
  FunctionList list;
  RecordingObserver observer;
  list.SetObserver(&observer);
  // Nothing is selected yet, so the insertions at 0 shift no selection and report none.
  list.InsertAt(list.Count(), Entry("m", 1));
  list.InsertAt(0, Entry("x", 2));
  list.InsertAt(0, Entry("a", 3));
  list.InsertAt(3, Entry("z", 4));
  // The list is now a, x, m, z and m is selected. Removing z at 3, behind it, leaves the selection
  // at 2, so no second selection call is expected.
  list.SetSelected(2);
  list.RemoveAt(3);
  EXPECT_EQ(observer.calls, (std::vector<std::string>{
                                "aboutToInsert 0", "inserted 0", "aboutToInsert 0", "inserted 0",
                                "aboutToInsert 0", "inserted 0", "aboutToInsert 3", "inserted 3",
                                "selection 2", "aboutToRemove 3", "removed 3"}));
  observer.calls.clear();
  list.RemoveAll();
  // The search for the reset starts at the announcement, so a reset that came first would not be
  // found. Other calls, such as a change of selection, may stand around the two.
  const auto aboutToReset = std::find(observer.calls.begin(), observer.calls.end(), "aboutToReset");
  EXPECT_NE(aboutToReset, observer.calls.end());
  EXPECT_NE(std::find(aboutToReset, observer.calls.end(), "reset"), observer.calls.end());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Selected(), -1);
}

// One entry to another place: one bracketed move for a view, the same
// range records in the new order, the selection staying on its entry.
struct EntryMoveCase {
  const char* name;
  int from;
  // The place the entry has after the move, counted with it already taken out: 1 to 3 turns a b c
  // d e into a c d b e.
  int to;
  int selected;
  std::vector<std::string> order;
  // Differs from selected also when another entry crosses the selected one. With c selected at 2,
  // moving a from 0 to 3 leaves c at 1.
  int selectedAfter;
};

void PrintTo(const EntryMoveCase& row, std::ostream* stream) {
  *stream << row.name;
}

class EntryMove : public ::testing::TestWithParam<EntryMoveCase> {};

TEST_P(EntryMove, IsOneChangeAndTheSelectionFollowsItsEntry) {
  const EntryMoveCase& row = GetParam();
  FunctionList list;
  // All entries get the same line number, so their records are equal in value and only the
  // addresses tell them apart.
  for (const char* name : {"a", "b", "c", "d", "e"})
    list.InsertAt(list.Count(), Entry(name, 1));
  list.SetSelected(row.selected);
  std::vector<const FunctionRange*> records;
  for (int index = 0; index < list.Count(); ++index)
    records.push_back(&list.RangeAt(index));
  RecordingObserver observer;
  // Set after the list is filled and selected, so that only the move is recorded.
  list.SetObserver(&observer);

  list.MoveEntry(row.from, row.to);

  EXPECT_EQ(NamesOf(list), row.order);
  EXPECT_EQ(list.Selected(), row.selectedAfter);
  std::vector<std::string> expected;
  // A move onto its own place must not be announced at all.
  if (row.from != row.to) {
    const std::string move = std::to_string(row.from) + " " + std::to_string(row.to);
    expected = {"aboutToMove " + move, "moved " + move};
  }
  // A selection call is due only when the index changes, and it comes after the move is finished,
  // when the new index is valid for a view.
  if (row.selectedAfter != row.selected)
    expected.push_back("selection " + std::to_string(row.selectedAfter));
  EXPECT_EQ(observer.calls, expected);
  for (int index = 0; index < list.Count(); ++index) {
    // The one-letter names lead back to the old index: a is 0, b is 1 and so on. This ties each
    // name to the record it started with.
    const char letter = list.NameAt(index)[0];
    EXPECT_EQ(&list.RangeAt(index), records[static_cast<std::size_t>(letter - 'a')]);
  }
}

// Moves in both directions, with the selected entry moved, crossed, left outside the moved
// stretch, or absent.
INSTANTIATE_TEST_SUITE_P(
    Moves, EntryMove,
    ::testing::Values(
        EntryMoveCase{"downCarriesTheSelection", 1, 3, 1, {"a", "c", "d", "b", "e"}, 3},
        EntryMoveCase{"upCarriesTheSelection", 4, 0, 4, {"e", "a", "b", "c", "d"}, 0},
        EntryMoveCase{"selectionBetweenShiftsUp", 0, 3, 2, {"b", "c", "d", "a", "e"}, 1},
        EntryMoveCase{"selectionBetweenShiftsDown", 4, 1, 2, {"a", "e", "b", "c", "d"}, 3},
        EntryMoveCase{"selectionOutsideStays", 0, 2, 4, {"b", "c", "a", "d", "e"}, 4},
        EntryMoveCase{"nothingSelected", 3, 1, -1, {"a", "d", "b", "c", "e"}, -1},
        EntryMoveCase{"ontoItselfChangesNothing", 2, 2, 2, {"a", "b", "c", "d", "e"}, 2}),
    [](const ::testing::TestParamInfo<EntryMoveCase>& info) { return info.param.name; });

TEST(DocumentMoveEntry, OutsideTheListMovesNothing) {
  TemporaryDirectory directory;
  RecordingHost host;
  Document document(host);
  ASSERT_TRUE(document.LoadFile(directory.Write("form.wxf", FileOf(4))));
  document.List().SetSelected(1);
  const std::vector<ListedFunction> before = ListingOf(document.List());
  // With four entries the valid indexes are 0 to 3. Each pair has one index outside them, and 4 is
  // refused as a target too: it does not mean the end of the list.
  for (const auto& [from, to] : {std::pair{-1, 0}, {0, 4}, {4, 0}, {2, -1}}) {
    document.MoveEntry(from, to);
    EXPECT_EQ(ListingOf(document.List()), before);
    EXPECT_EQ(document.List().Selected(), 1);
  }
  // A valid move on the same document shows that the pairs above were refused for their indexes.
  document.MoveEntry(3, 0);
  EXPECT_EQ(NamesOf(document.List())[0], names[3]);
  // Here the selection goes to the moved entry. The entry selected before, at 1, has shifted to 2,
  // which is where FunctionList's own MoveEntry would have left the selection.
  EXPECT_EQ(document.List().Selected(), 0);
}

}  // namespace
}  // namespace dravik
