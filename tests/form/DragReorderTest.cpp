// SPDX-License-Identifier: BSD-2-Clause
// A drag inside lb_1, in the form logic against the fake toolkit: a drop
// moves the entry as that many Move Up or Move Down clicks would (the
// list, the selection, the bytes a save writes), in one change of the
// list box; a drop where it stands, outside the list or after Escape
// changes nothing.

#include "FormTestSupport.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace dravik::testing {
namespace {

constexpr int entries = 6;

// Everything a move can change, for whole comparison.
struct Outcome {
  std::vector<std::string> listed;
  std::vector<std::string> shown;
  int selected;
  int shownSelected;
  std::string savedBytes;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& stream, const Outcome& outcome) {
  stream << "selected " << outcome.selected << " shown " << outcome.shownSelected << ":";
  for (const std::string& name : outcome.listed)
    stream << " " << name;
  return stream << " (" << outcome.savedBytes.size() << " bytes saved)";
}

Outcome OutcomeOf(TestForm& window) {
  return {ListedNames(*window), window.List().entries, window->document.List().Selected(),
          window.List().selected, window.SavedBytes()};
}

// The gap a drop must be at to put entry from at index to.
int GapFor(int from, int to) {
  return to > from ? to + 1 : to;
}

class DragAsClicksTest : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  TemporaryDirectory directory;
  std::filesystem::path path = directory.Write("numbered.wxf", NumberedForm(entries));
};

TEST_P(DragAsClicksTest, EqualsAsManySingleMoves) {
  const auto [from, to] = GetParam();
  TestForm clicked;
  clicked.Open(path);
  clicked.List().Select(from);
  for (int step = from; step < to; ++step)
    clicked.Press(downButtonId);
  for (int step = from; step > to; --step)
    clicked.Press(upButtonId);

  TestForm dragged;
  dragged.Open(path);
  const int changesBefore = dragged.List().changesShown;
  const FakeListBox::DragAnswers answers =
      dragged.List().Drag(from, {GapFor(from, to)}, GapFor(from, to));

  EXPECT_TRUE(answers.began);
  EXPECT_EQ(answers.moves, std::vector<bool>{from != to});
  EXPECT_EQ(OutcomeOf(dragged), OutcomeOf(clicked));
  // One list operation, however far: one change of the box.
  EXPECT_EQ(dragged.List().changesShown - changesBefore, from != to ? 1 : 0);
  EXPECT_TRUE(dragged.toolkit.errorBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, DragAsClicksTest,
                         ::testing::Combine(::testing::Range(0, entries),
                                            ::testing::Range(0, entries)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return "From" + std::to_string(std::get<0>(info.param)) + "To" +
                                  std::to_string(std::get<1>(info.param));
                         });

// Drags that end with nothing moved.
struct StillCase {
  std::string name;
  int from;
  std::vector<int> over;
  std::optional<int> at;  // nullopt: Escape
  std::vector<bool> moves;
};

void PrintTo(const StillCase& row, std::ostream* stream) {
  *stream << row.name;
}

class DragMovesNothingTest : public ::testing::TestWithParam<StillCase> {};

TEST_P(DragMovesNothingTest, LeavesEverythingAsItWas) {
  const StillCase& row = GetParam();
  TemporaryDirectory directory;
  const auto path = directory.Write("numbered.wxf", NumberedForm(entries));
  TestForm window;
  window.Open(path);
  window.List().Select(row.from);
  const Outcome before = OutcomeOf(window);

  const FakeListBox::DragAnswers answers = window.List().Drag(row.from, row.over, row.at);

  EXPECT_TRUE(answers.began);
  EXPECT_EQ(answers.moves, row.moves);
  EXPECT_EQ(OutcomeOf(window), before);
  EXPECT_TRUE(window.toolkit.errorBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Still, DragMovesNothingTest,
    ::testing::Values(
        StillCase{"EscapeAfterPassingOtherGaps", 2, {5, 0, 6}, std::nullopt, {true, true, true}},
        StillCase{"DropOutsideTheList", 2, {0, -1}, -1, {true, false}},
        StillCase{"DropJustAboveItself", 2, {2}, 2, {false}},
        StillCase{"DropJustBelowItself", 2, {3}, 3, {false}},
        StillCase{"DropPastTheEnd", 2, {7}, 7, {false}}),
    [](const ::testing::TestParamInfo<StillCase>& info) { return info.param.name; });

TEST(DragReorder, APressOffTheEntriesBeginsNoDrag) {
  TemporaryDirectory directory;
  const auto path = directory.Write("numbered.wxf", NumberedForm(entries));
  TestForm window;
  window.Open(path);
  for (const int index : {-1, entries}) {
    ListDragData begin;
    begin.index = index;
    window.List().Raise(Event::beginDrag, begin);
    EXPECT_FALSE(begin.accepted) << index;
  }
  // A drop with no drag going on moves nothing.
  const Outcome before = OutcomeOf(window);
  ListDragData drop;
  drop.index = 0;
  window.List().Raise(Event::dropped, drop);
  EXPECT_EQ(OutcomeOf(window), before);
}

TEST(DragReorder, CancelledThenDraggedAgainMovesOnlyTheSecond) {
  TemporaryDirectory directory;
  const auto path = directory.Write("numbered.wxf", NumberedForm(entries));
  TestForm window;
  window.Open(path);
  window.List().Drag(0, {4}, std::nullopt);
  window.List().Drag(5, {1}, 1);
  EXPECT_EQ(ListedNames(*window),
            (std::vector<std::string>{"f0()", "f5()", "f1()", "f2()", "f3()", "f4()"}));
  EXPECT_EQ(window->document.List().Selected(), 1);
}

}  // namespace
}  // namespace dravik::testing
