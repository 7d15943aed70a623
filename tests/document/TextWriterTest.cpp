// SPDX-License-Identifier: BSD-2-Clause
// The text writer: the write translation at every block size, opening,
// and every write failure reported, none lost in the buffer.

#include "Bytes.h"
#include "FaultyFileSystem.h"
#include "Listing.h"
#include "MemoryFile.h"
#include "Readers.h"
#include "TemporaryDirectory.h"
#include "load/TextReader.h"
#include "save/TextWriter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dravik {
namespace {

// Small blocks put every line across buffer boundaries.
const std::size_t blockSizes[] = {1, 2, 3, 7, TextFormat::defaultBlockSize};

struct WriteCase {
  const char* name;
  std::vector<std::string> texts;
  std::string bytes;
};

void PrintTo(const WriteCase& row, std::ostream* stream) {
  *stream << row.name;
}

class WriteTranslation : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTranslation, WritesCrLfForEveryLineFeed) {
  const WriteCase& row = GetParam();
  TemporaryDirectory directory;
  for (const std::size_t blockSize : blockSizes) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    const std::filesystem::path path = directory / "out.wxf";
    TextWriter stream(std::move(*RealFileSystem::Instance().OpenForWriting(path)), blockSize);
    for (const std::string& text : row.texts)
      EXPECT_TRUE(stream.PutText(text));
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(ReadFileBytes(path), row.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    TextWriter, WriteTranslation,
    ::testing::Values(WriteCase{"Line", {"abc\n"}, "abc\r\n"},
                      WriteCase{"CarriageReturnUnchanged", {"a\rb\n", "\r"}, "a\rb\r\n\r"},
                      WriteCase{"NoLineFeed", {"abc"}, "abc"},
                      WriteCase{"Nul", {std::string("a\0b\n", 4)}, std::string("a\0b\r\n", 5)},
                      WriteCase{"Empty", {}, ""},
                      WriteCase{"LongLines",
                                {std::string(255, 'q'), std::string(45, 'q') + "\n\n"},
                                std::string(300, 'q') + "\r\n\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// Raw runs of every size, after text and before it: small ones through the
// buffer, large ones straight to the file (the largest fingerprinted aside).
// The bytes and the written fingerprint are those of everything, in order.
TEST(TextWriterRaw, RunsOfEverySizeKeepTheirOrderAndFingerprint) {
  TemporaryDirectory directory;
  std::string large(5 << 20, '\0');
  for (std::size_t index = 0; index < large.size(); ++index)
    large[index] = static_cast<char>((index * 131) >> 7);
  for (const std::size_t size :
       {std::size_t{10}, std::size_t{1} << 16, std::size_t{300000}, large.size()}) {
    SCOPED_TRACE("raw run of " + std::to_string(size));
    const std::filesystem::path path = directory / "out.wxf";
    const std::string run = large.substr(0, size);
    TextWriter stream(std::move(*RealFileSystem::Instance().OpenForWriting(path)));
    EXPECT_TRUE(stream.PutText("head\n"));
    EXPECT_TRUE(stream.PutRaw(run));
    EXPECT_TRUE(stream.PutText("tail\n"));
    EXPECT_TRUE(stream.Sync());
    const std::string expected = "head\r\n" + run + "tail\r\n";
    FingerprintBuilder fingerprint;
    fingerprint.Add(expected);
    EXPECT_EQ(stream.WrittenFingerprint(), std::optional(fingerprint.Finish()));
    EXPECT_EQ(stream.BytesWritten(), static_cast<std::int64_t>(expected.size()));
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(ReadFileBytes(path), expected);
  }
}

// Pieces of every size, in an order of their own, written as the save
// writes the parts of a form: to a file of the system (gathered writes, many
// pieces a call) and to one without them (small pieces joined into blocks).
// The bytes and the fingerprint are those of the pieces in order.
TEST(TextWriterRaw, PiecesOfEverySizeKeepTheirOrderAndFingerprint) {
  TemporaryDirectory directory;
  std::string source(3 << 20, '\0');
  for (std::size_t index = 0; index < source.size(); ++index)
    source[index] = static_cast<char>((index * 131) >> 7);
  struct Cut {
    std::size_t offset, length;
  };
  const std::vector<Cut> cuts = {{5000, 0},      {100, 1},    {2 << 20, 70000},
                                 {0, 65536},     {900, 2500}, {1 << 20, (1 << 20) + 3},
                                 {65537, 65535}, {300, 7}};
  std::vector<std::span<const char>> pieces;
  std::string expected = "head\r\n";
  for (int round = 0; round < 300; ++round) {
    const Cut cut = cuts[static_cast<std::size_t>(round * 7 % 8)];
    pieces.emplace_back(source.data() + cut.offset, round < 8 ? cut.length : cut.length % 4000);
    expected.append(pieces.back().data(), pieces.back().size());
  }
  FingerprintBuilder fingerprint;
  fingerprint.Add(expected);
  for (const bool system : {true, false}) {
    SCOPED_TRACE(system ? "a file of the system" : "a file without gathered writes");
    const std::filesystem::path path = directory / "out.wxf";
    std::unique_ptr<File> file = system
                                     ? std::move(*RealFileSystem::Instance().OpenForWriting(path))
                                     : std::make_unique<MemoryFile>();
    File& written = *file;
    TextWriter stream(std::move(file));
    EXPECT_TRUE(stream.PutText("head\n"));
    EXPECT_TRUE(stream.PutRawPieces(pieces));
    EXPECT_TRUE(stream.Sync());
    EXPECT_EQ(stream.WrittenFingerprint(), std::optional(fingerprint.Finish()));
    if (!system) {
      EXPECT_EQ(static_cast<MemoryFile&>(written).Bytes(), expected);
    }
    EXPECT_TRUE(stream.Close());
    if (system) {
      EXPECT_EQ(ReadFileBytes(path), expected);
    }
  }
}

TEST(TextOpen, ReadingNeedsAnExistingRegularFile) {
  TemporaryDirectory directory;
  std::filesystem::create_directory(directory / "folder.wxf");
  EXPECT_FALSE(RealFileSystem::Instance().OpenForReading(directory / "absent.wxf"));
  EXPECT_FALSE(RealFileSystem::Instance().OpenForReading(directory / "folder.wxf"));
}

TEST(TextOpen, WritingTruncatesOrCreates) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("old.wxf", "a much longer old content");
  auto stream = TextWriter::Open(RealFileSystem::Instance(), path);
  ASSERT_NE(stream, nullptr);
  stream->PutText("new\n");
  EXPECT_TRUE(stream->Close());
  EXPECT_EQ(ReadFileBytes(path), "new\r\n");
  auto created = TextWriter::Open(RealFileSystem::Instance(), directory / "new.wxf");
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->Close());
  EXPECT_EQ(ReadFileBytes(directory / "new.wxf"), "");
}

// A failed write is never lost in the buffer: PutText answers false once
// the file refused bytes, and Sync and Close report it.
struct WriteFaultCase {
  const char* name;
  FaultyFileSystem::FileFault fault;
  bool putTextFails;
  bool syncSucceeds;
  std::optional<bool> closeSucceeds;  // nullopt: either answer is sound
};

void PrintTo(const WriteFaultCase& row, std::ostream* stream) {
  *stream << row.name;
}

class WriteFaults : public ::testing::TestWithParam<WriteFaultCase> {};

TEST_P(WriteFaults, AreReported) {
  const WriteFaultCase& row = GetParam();
  TemporaryDirectory directory;
  FaultyFileSystem fileSystem;
  fileSystem.Fail(row.fault);
  auto stream = TextWriter::Open(fileSystem, directory / "out.wxf");
  ASSERT_NE(stream, nullptr);
  bool putTextFailed = false;
  const std::string line(99, 'l');
  for (int count = 0; count < 3000; ++count) {  // about 300 KiB, several blocks
    if (!stream->PutText(line + "\n"))
      putTextFailed = true;
  }
  EXPECT_EQ(putTextFailed, row.putTextFails);
  EXPECT_EQ(stream->Sync(), row.syncSucceeds);
  const bool closed = stream->Close();
  if (row.closeSucceeds) {
    EXPECT_EQ(closed, *row.closeSucceeds);
  }
}

FaultyFileSystem::FileFault WriteFault(std::optional<std::int64_t> after, bool sync, bool close) {
  FaultyFileSystem::FileFault fault;
  fault.opening = FileOperation::openForWriting;
  fault.writeFailsAfter = after;
  fault.syncFails = sync;
  fault.closeFails = close;
  return fault;
}

INSTANTIATE_TEST_SUITE_P(
    TextWriter, WriteFaults,
    ::testing::Values(WriteFaultCase{"ShortWriteInTheMiddle", WriteFault(100000, false, false),
                                     true, false, false},
                      // The last bytes only reach the file when the buffer is written out.
                      WriteFaultCase{"ShortWriteInTheLastBlock",
                                     WriteFault(300000 - 10, false, false), false, false, false},
                      WriteFaultCase{"SyncFails", WriteFault(std::nullopt, true, false), false,
                                     false, std::nullopt},
                      WriteFaultCase{"CloseFails", WriteFault(std::nullopt, false, true), false,
                                     true, false}),
    [](const ::testing::TestParamInfo<WriteFaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dravik
