// SPDX-License-Identifier: BSD-2-Clause
// The fingerprint a save checks the file by: independent of how the bytes
// are fed, in order or piece by piece at their offsets, of the whole file however much of it the
// reader read, blind to no changed byte, and marking an end-of-file mark before other bytes.

#include "Listing.h"
#include "Readers.h"
#include "TemporaryDirectory.h"
#include "load/Fingerprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace dravik {
namespace {

TEST(Fingerprint, DoesNotDependOnHowTheBytesAreFed) {
  const std::string bytes = VariedFile(3);
  FingerprintBuilder whole;
  whole.Add(bytes);
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{13}}) {
    FingerprintBuilder pieces;
    for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
      pieces.Add(std::string_view(bytes).substr(offset, piece));
    }
    EXPECT_EQ(pieces.Finish(), whole.Finish()) << "pieces of " << piece;
  }
  EXPECT_EQ(whole.Finish().size, static_cast<std::int64_t>(bytes.size()));
}

// The stream's fingerprint is that of all the file's bytes, however much of
// the file was read before.
TEST(Fingerprint, StreamFingerprintsTheWholeFile) {
  TemporaryDirectory directory;
  const std::string bytes = VariedFile(4);
  const std::filesystem::path path = directory.Write("lines.wxf", bytes);
  FingerprintBuilder builder;
  builder.Add(bytes);
  for (const int reads : {0, 1, 50, 100000}) {
    auto stream = OpenReaderWithParts(path, 7);
    std::string line;
    for (int read = 0; read < reads && stream->GetLine(line); ++read) {
    }
    EXPECT_EQ(stream->FinishFingerprint(), builder.Finish()) << "after " << reads << " reads";
  }
}

// Seeking back and forth, as the look-ahead does, hashes no byte twice and
// misses none.
TEST(Fingerprint, StreamFingerprintAfterSeeksBackAndForth) {
  TemporaryDirectory directory;
  const std::string bytes = VariedFile(6);
  const std::filesystem::path path = directory.Write("lines.wxf", bytes);
  FingerprintBuilder builder;
  builder.Add(bytes);
  std::mt19937 random(6);
  for (int round = 0; round < 20; ++round) {
    auto stream = OpenReaderWithParts(path, 1 + random() % 100);
    std::string line;
    for (int step = 0; step < 200; ++step) {
      if (random() % 5 == 0) {
        stream->Seek(static_cast<std::int64_t>(random() % (bytes.size() + 1)));
      } else {
        stream->GetLine(line);
      }
    }
    EXPECT_EQ(stream->FinishFingerprint(), builder.Finish()) << "round " << round;
  }
}

TEST(Fingerprint, SeesOneChangedByte) {
  std::string bytes = VariedFile(5);
  FingerprintBuilder before;
  before.Add(bytes);
  bytes[bytes.size() / 2] ^= 1;
  FingerprintBuilder after;
  after.Add(bytes);
  EXPECT_NE(before.Finish().hash, after.Finish().hash);
  EXPECT_EQ(before.Finish().size, after.Finish().size);
}

// A copy adds the pieces it read in its own order, at their offsets: the
// same fingerprint once every byte went in, cut anywhere, words split too.
TEST(Fingerprint, PiecesAtTheirOffsetsInAnyOrderGiveTheWholeFilesFingerprint) {
  const std::string bytes = VariedFile(7);
  FingerprintBuilder whole;
  whole.Add(bytes);
  std::mt19937 random(7);
  for (const std::size_t longest :
       {std::size_t{1}, std::size_t{7}, std::size_t{9}, std::size_t{64}, std::size_t{5000}}) {
    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // offset, length
    for (std::size_t offset = 0; offset < bytes.size();) {
      const std::size_t length = std::min(1 + random() % longest, bytes.size() - offset);
      pieces.emplace_back(offset, length);
      offset += length;
    }
    std::shuffle(pieces.begin(), pieces.end(), random);
    FingerprintBuilder scattered;
    for (const auto& [offset, length] : pieces)
      scattered.AddAt(static_cast<std::int64_t>(offset),
                      std::string_view(bytes).substr(offset, length));
    const FileFingerprint expected = whole.Finish();
    const FileFingerprint found = scattered.Finish();
    EXPECT_EQ(found.size, expected.size) << "pieces up to " << longest;
    EXPECT_EQ(found.hash, expected.hash) << "pieces up to " << longest;
  }
}

// What a copy in another order must not miss: bytes moved or swapped
// between places, a piece at the wrong offset, a word changed anywhere.
TEST(Fingerprint, SeesBytesInOtherPlaces) {
  const std::string bytes = VariedFile(8);
  FingerprintBuilder whole;
  whole.Add(bytes);
  const FileFingerprint expected = whole.Finish();
  const std::string_view view(bytes);
  struct Row {
    const char* what;
    std::string changed;
  };
  std::string swapped = bytes;
  std::swap_ranges(swapped.begin(), swapped.begin() + 16, swapped.begin() + 64);
  std::string rotated = bytes;
  std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
  std::string twoWords = bytes;
  twoWords[7] ^= 0x40;
  twoWords[15] ^= 0x40;
  const Row rows[] = {{"two pieces swapped", swapped},
                      {"every byte one place on", rotated},
                      {"the same bit of two words", twoWords}};
  for (const Row& row : rows) {
    FingerprintBuilder builder;
    builder.Add(row.changed);
    EXPECT_NE(builder.Finish().hash, expected.hash) << row.what;
  }
  FingerprintBuilder misplaced;
  misplaced.AddAt(0, view.substr(0, 100));
  misplaced.AddAt(101, view.substr(100));
  EXPECT_NE(misplaced.Finish().hash, expected.hash) << "a piece a byte off its place";
}

TEST(Fingerprint, MarksAnEndOfFileMarkBeforeOtherBytes) {
  struct Row {
    std::string bytes;
    bool inner;
  };
  const Row rows[] = {{"", false},
                      {"\x1A", false},
                      {"a\r\n\x1A", false},
                      {"a\x1A\x1A", false},
                      {"\x1A"
                       "a",
                       true},
                      {"a\x1A\r\n", true},
                      {"\x1A\x1A"
                       "b",
                       true}};
  for (const Row& row : rows) {
    FingerprintBuilder builder;
    for (const char byte : row.bytes)
      builder.Add(std::string_view(&byte, 1));
    EXPECT_EQ(builder.Finish().innerEndOfFileMark, row.inner) << Escaped(row.bytes);
  }
}

}  // namespace
}  // namespace dravik
