// SPDX-License-Identifier: BSD-2-Clause
// The line-start memory stays within its bound whatever the number of
// lines, and what it answers is a true line start no further from the line
// asked for than its spacing.
#include "load/LineStartIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>

namespace dravik {
namespace {

// Line n starts at offset 10 (n - 1): any answer can be checked.
constexpr std::int64_t OffsetOf(std::int64_t line) {
  return (line - 1) * 10;
}

struct BoundCase {
  const char* name;
  std::size_t memoryBytes;
  std::int64_t lines;
};

void PrintTo(const BoundCase& row, std::ostream* stream) {
  *stream << row.name;
}

class LineStartIndexBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(LineStartIndexBound, MemoryStaysWithinAndAnswersStayTrue) {
  const BoundCase& row = GetParam();
  LineStartIndex index(row.memoryBytes);
  std::size_t largest = 0;
  for (std::int64_t line = 1; line <= row.lines; ++line) {
    index.Remember(line, OffsetOf(line));
    largest = std::max(largest, index.MemoryBytes());
  }
  EXPECT_LE(largest, std::max<std::size_t>(row.memoryBytes, 16)) << "spacing " << index.Spacing();
  for (const std::int64_t line : {std::int64_t{1}, std::int64_t{2}, row.lines / 3, row.lines / 2,
                                  row.lines - 1, row.lines, row.lines + 1000}) {
    const LineStartIndex::Start start = index.Nearest(line);
    EXPECT_EQ(start.offset, OffsetOf(start.line)) << "line " << line;
    EXPECT_LE(start.line, std::max<std::int64_t>(line, 1));
    if (line <= row.lines) {
      EXPECT_LT(line - start.line, index.Spacing()) << "line " << line;
    }
  }
}

// Line starts told more than once, or out of turn, change nothing.
TEST(LineStartIndex, RepeatedAndSkippedLinesAreIgnored) {
  LineStartIndex index(1024);
  for (std::int64_t line = 1; line <= 100; ++line) {
    index.Remember(line, OffsetOf(line));
    index.Remember(line, 999999);
  }
  index.Remember(1000, 5);
  EXPECT_EQ(index.Nearest(100).line, 97);
  EXPECT_EQ(index.Nearest(100).offset, OffsetOf(97));
}

INSTANTIATE_TEST_SUITE_P(LineStarts, LineStartIndexBound,
                         ::testing::Values(BoundCase{"FitsWithoutThinning", 64 * 1024, 1000},
                                           BoundCase{"ThinnedManyTimes", 4096, 5'000'000},
                                           BoundCase{"BoundNotAPowerOfTwo", 1000, 200'000},
                                           BoundCase{"SmallestBound", 1, 10'000}),
                         [](const ::testing::TestParamInfo<BoundCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace dravik
