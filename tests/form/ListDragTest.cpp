// SPDX-License-Identifier: BSD-2-Clause
// The drag decision inside the list: which gaps move the entry and where
// it lands, cancel, and drops that move nothing.

#include "ListDrag.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dravik {
namespace {

// Checks the drag of one list entry from its start to its drop or cancel. A gap is a place between
// entries: gap 0 lies above the first, and the gap equal to the count lies below the last. Each
// table row begins a drag, asks whether a gap would move the entry, and drops there; the other
// tests cover refused starts and cancelling.
struct DropCase {
  std::string name;
  int count;
  int from;
  int gap;
  std::optional<ListDrag::Move> move;
};

void PrintTo(const DropCase& row, std::ostream* stream) {
  *stream << row.name;
}

class ListDropTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(ListDropTest, LandsWhereTheGapSays) {
  const DropCase& row = GetParam();
  ListDrag drag;
  ASSERT_TRUE(drag.Begin(row.from, row.count));
  // This has to be asked before the drop, because Drop ends the drag.
  EXPECT_EQ(drag.MovesAt(row.gap), row.move.has_value());
  EXPECT_EQ(drag.Drop(row.gap), row.move);
  EXPECT_FALSE(drag.Active());
}

// Taking the entry out shifts those below it up by one, so a gap below the start lands one lower:
// from 1, gap 4 gives index 3. A gap above keeps its number. The two gaps touching the entry, 3
// and 4 for entry 3, move nothing.
INSTANTIATE_TEST_SUITE_P(Gaps, ListDropTest,
                         ::testing::Values(DropCase{"aboveTheFirst", 5, 3, 0, ListDrag::Move{3, 0}},
                                           DropCase{"gapJustAboveStays", 5, 3, 3, std::nullopt},
                                           DropCase{"gapJustBelowStays", 5, 3, 4, std::nullopt},
                                           DropCase{"belowTheLast", 5, 1, 5, ListDrag::Move{1, 4}},
                                           DropCase{"twoDown", 5, 1, 4, ListDrag::Move{1, 3}},
                                           DropCase{"firstToLast", 5, 0, 5, ListDrag::Move{0, 4}},
                                           DropCase{"lastToFirst", 5, 4, 0, ListDrag::Move{4, 0}},
                                           DropCase{"outsideTheList", 5, 2, -1, std::nullopt},
                                           DropCase{"pastTheEnd", 5, 2, 6, std::nullopt},
                                           DropCase{"aloneInTheList", 1, 0, 1, std::nullopt}),
                         [](const ::testing::TestParamInfo<DropCase>& info) {
                           return info.param.name;
                         });

TEST(ListDragTest, BeginsOnlyOnAnEntry) {
  ListDrag drag;
  EXPECT_FALSE(drag.Begin(-1, 3));
  EXPECT_FALSE(drag.Begin(3, 3));
  // With no entries even index 0 is out of range.
  EXPECT_FALSE(drag.Begin(0, 0));
  EXPECT_FALSE(drag.Active());
  EXPECT_FALSE(drag.MovesAt(0));
  EXPECT_EQ(drag.Drop(0), std::nullopt);
}

TEST(ListDragTest, CancelMovesNothing) {
  ListDrag drag;
  ASSERT_TRUE(drag.Begin(2, 4));
  EXPECT_EQ(drag.From(), 2);
  drag.Cancel();
  EXPECT_FALSE(drag.Active());
  EXPECT_FALSE(drag.MovesAt(0));
  // A drop without a drag under way returns nullopt.
  EXPECT_EQ(drag.Drop(0), std::nullopt);
}

}  // namespace
}  // namespace dravik
