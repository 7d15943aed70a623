// SPDX-License-Identifier: BSD-2-Clause
// The read-ahead of ranges in file order: whatever the order they are asked
// for and however small the window, each held range is exactly its bytes of
// the file; what cannot be held (too large, zero length, past the end, or
// its read failed) is answered with nothing, never with wrong bytes.
#include "FaultyFileSystem.h"
#include "TemporaryDirectory.h"
#include "load/TextReader.h"
#include "save/RangeWindow.h"
#include "save/TextWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace dravik {
namespace {

// Cuts a file of random bytes into pieces, asks a RangeWindow for them in shuffled order and
// compares each answer with the same bytes in memory. RandomBytes and ShuffledPieces make the file
// and the extents from a seeded generator, and Reader opens the file as the stream the window
// reads from. The parameterized test varies the window's limits over a working file system. The
// last test makes the reads fail partway, where fewer answers are allowed but no wrong ones.
std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes)
    byte = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
  return bytes;
}

// The file cut into pieces of random length, in a random order.
std::vector<RangeWindow::Extent> ShuffledPieces(std::mt19937& random, std::size_t size) {
  std::vector<RangeWindow::Extent> pieces;
  // The pieces touch without overlapping and cover the whole file. The last is cut to what is
  // left: at offset 2990 of 3000, a drawn length of 60 becomes 10. A size of 0 gives no pieces.
  for (std::size_t offset = 0; offset < size;) {
    const std::size_t length =
        std::min(size - offset, std::uniform_int_distribution<std::size_t>(1, 90)(random));
    pieces.push_back({static_cast<std::int64_t>(offset), length});
    offset += length;
  }
  std::shuffle(pieces.begin(), pieces.end(), random);
  return pieces;
}

// Gives null when the file cannot be opened, so callers assert the result before they dereference
// it.
std::unique_ptr<TextReader> Reader(FileSystem& fileSystem, const std::filesystem::path& path) {
  Result<std::unique_ptr<File>> file = fileSystem.OpenForReading(path);
  return file ? std::make_unique<TextReader>(std::move(*file)) : nullptr;
}

struct LimitsCase {
  const char* name;
  RangeWindow::Limits limits;
};

void PrintTo(const LimitsCase& row, std::ostream* stream) {
  *stream << row.name;
}

class RangeWindowLimits : public testing::TestWithParam<LimitsCase> {};

TEST_P(RangeWindowLimits, HoldsEachRangeAsItStandsInTheFile) {
  TemporaryDirectory directory;
  // The seed is the only source of randomness in a round, so the trace names all that is needed to
  // repeat a failure.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string bytes = RandomBytes(random, 3000);
    const std::filesystem::path path = directory.Write("ranges.wxf", bytes);
    std::vector<RangeWindow::Extent> extents = ShuffledPieces(random, bytes.size());
    // Some not to be held, one past the end of the file.
    extents.insert(extents.begin() + 3, RangeWindow::Extent{});
    // This one starts inside the file but ends at 3030, past its 3000 bytes. Both insertions need
    // a list long enough: pieces of at most 90 bytes make at least 34 of them.
    extents.insert(extents.begin() + 7, RangeWindow::Extent{2990, 40});
    std::unique_ptr<TextReader> stream = Reader(RealFileSystem::Instance(), path);
    ASSERT_TRUE(stream);
    RangeWindow window(*stream, extents, GetParam().limits);
    for (std::size_t index = 0; index < extents.size(); ++index) {
      const RangeWindow::Extent& extent = extents[index];
      const auto end = static_cast<std::size_t>(extent.offset) + extent.length;
      // The test works out by itself what the window must refuse, so a missing answer counts as
      // right only for these extents. Pieces run up to 90 bytes, so a readBytes of 50 rules some
      // of them out.
      const bool holdable =
          extent.length > 0 && extent.length <= GetParam().limits.readBytes && end <= bytes.size();
      const std::optional<std::string_view> held = window.BytesOf(index);
      if (!holdable) {
        EXPECT_FALSE(held) << "extent " << index;
        continue;
      }
      ASSERT_TRUE(held) << "extent " << index;
      // The view is compared before the next BytesOf, so nothing here relies on an earlier view
      // staying valid.
      EXPECT_EQ(*held, std::string_view(bytes).substr(static_cast<std::size_t>(extent.offset),
                                                      extent.length))
          << "extent " << index;
    }
  }
}

// The extents are drawn the same way for every row; only the limits differ, and with them which
// extents count as holdable.
INSTANTIATE_TEST_SUITE_P(RangeWindow, RangeWindowLimits,
                         testing::Values(LimitsCase{"Defaults", {}},
                                         LimitsCase{"WindowSmallerThanTheFile", {200, 64, 8}},
                                         LimitsCase{"ReadsOfOneRange", {500, 90, 0}},
                                         LimitsCase{"SomeRangesLargerThanARead", {300, 50, 16}},
                                         LimitsCase{"GapsReadThrough", {1000, 1000, 500}}),
                         [](const testing::TestParamInfo<LimitsCase>& info) {
                           return std::string(info.param.name);
                         });

// A read that fails leaves its ranges unheld; ranges read before it are
// still right.
TEST(RangeWindow, AFailedReadHoldsNothingWrong) {
  TemporaryDirectory directory;
  std::mt19937 random(5);
  const std::string bytes = RandomBytes(random, 4000);
  const std::filesystem::path path = directory.Write("ranges.wxf", bytes);
  const std::vector<RangeWindow::Extent> extents = ShuffledPieces(random, bytes.size());
  // From a failure at the very first byte to one that spares all but the last of the 4000 bytes.
  for (const std::int64_t failAfter : {0, 100, 1500, 3999}) {
    SCOPED_TRACE("reads fail after " + std::to_string(failAfter) + " bytes");
    // A new file system each round, so that no fault or count carries over from the round before.
    FaultyFileSystem fileSystem;
    FaultyFileSystem::FileFault fault;
    fault.opening = FileOperation::openForReading;
    fault.readFailsAfter = failAfter;
    fileSystem.Fail(fault);
    std::unique_ptr<TextReader> stream = Reader(fileSystem, path);
    ASSERT_TRUE(stream);
    RangeWindow window(*stream, extents, {600, 128, 16});
    int held = 0;
    for (std::size_t index = 0; index < extents.size(); ++index) {
      if (const std::optional<std::string_view> view = window.BytesOf(index)) {
        ++held;
        EXPECT_EQ(*view,
                  std::string_view(bytes).substr(static_cast<std::size_t>(extents[index].offset),
                                                 extents[index].length));
      }
    }
    // The pieces cover all 4000 bytes and at most 3999 can be read, so at least one piece must go
    // unheld. No lower bound is set, since a failure at 0 may leave none held.
    EXPECT_LT(held, static_cast<int>(extents.size()));
    // Without this the round could pass with the fault never met.
    EXPECT_TRUE(fileSystem.AnyFaultFired());
  }
}

}  // namespace
}  // namespace dravik
