// SPDX-License-Identifier: BSD-2-Clause
// The fingerprint a save checks the file by: independent of how the bytes
// are fed, of the whole file however much of it the reader read, blind to
// no changed byte, and marking an end-of-file mark before other bytes.

#include "Listing.h"
#include "Readers.h"
#include "TemporaryDirectory.h"
#include "load/Fingerprint.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>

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
