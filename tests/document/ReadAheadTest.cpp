// SPDX-License-Identifier: BSD-2-Clause
// A file read ahead into memory on a thread of its own: what reads through
// it give, when it hands its bytes over, and what a failed, short or grown
// file does to both. That a TextReader reads the same lines through it is
// proven with the other line tests in TextReaderTest.cpp.
#include "Bytes.h"
#include "FaultyFileSystem.h"
#include "TemporaryDirectory.h"
#include "load/ReadAhead.h"
#include "load/TextReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

namespace dravik {
namespace {

// Bytes no two places of which are alike over a few MiB, so that a block
// put in the wrong place shows.
std::string Numbered(std::size_t size) {
  std::string bytes;
  bytes.reserve(size + 16);
  for (std::size_t line = 0; bytes.size() < size; ++line)
    bytes += std::to_string(line) + "\r\n";
  bytes.resize(size);
  return bytes;
}

// Everything Read gives from the start on, in reads of `step` bytes.
std::string ReadThrough(File& file, std::size_t step, bool& failed) {
  std::string all;
  std::string block(step, '\0');
  failed = false;
  for (;;) {
    const std::int64_t count = file.Read(std::span<char>(block.data(), block.size()));
    if (count < 0) {
      failed = true;
      return all;
    }
    if (count == 0)
      return all;
    all.append(block.data(), static_cast<std::size_t>(count));
  }
}

std::unique_ptr<ReadAheadFile> OpenAhead(FileSystem& fileSystem, const std::filesystem::path& path,
                                         std::int64_t size) {
  Result<std::unique_ptr<File>> file = fileSystem.OpenForReading(path);
  if (!file)
    return nullptr;
  return ReadAheadFile::Over(std::move(*file), size);
}

struct SizeCase {
  const char* name;
  std::size_t bytes;
};

void PrintTo(const SizeCase& row, std::ostream* stream) {
  *stream << row.name;
}

class ReadAheadSizes : public ::testing::TestWithParam<SizeCase> {};

// Reads of every size give the file's bytes, and then the bytes are handed
// over whole; Held gives them where they stand.
TEST_P(ReadAheadSizes, ReadsGiveTheFileAndTheBytesAreHandedOver) {
  const std::string bytes = Numbered(GetParam().bytes);
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("form.wxf", bytes);
  for (const std::size_t step : {std::size_t{1000}, std::size_t{65536}, std::size_t{3} << 20}) {
    SCOPED_TRACE("reads of " + std::to_string(step));
    auto ahead =
        OpenAhead(RealFileSystem::Instance(), path, static_cast<std::int64_t>(bytes.size()));
    ASSERT_NE(ahead, nullptr);
    if (!bytes.empty()) {
      const std::size_t at = bytes.size() / 2;
      const std::span<const char> held = ahead->Held(static_cast<std::int64_t>(at), step);
      ASSERT_EQ(held.size(), std::min(step, bytes.size() - at));
      EXPECT_EQ(std::string(held.data(), held.size()), bytes.substr(at, held.size()));
    }
    bool failed = true;
    EXPECT_EQ(ReadThrough(*ahead, step, failed), bytes);
    EXPECT_FALSE(failed);
    const AlignedBuffer taken = ahead->TakeBytes();
    EXPECT_EQ(std::string(taken.data(), taken.size()), bytes);
    EXPECT_TRUE(ahead->Held(0, 1).empty());
  }
}

// The fingerprint the thread takes, completed by a reader over it, is the
// file's whole fingerprint: after reading every line, after reading a few
// (the thread cut short), and where the file is longer than the size taken.
TEST_P(ReadAheadSizes, FingerprintCompletedByAReaderIsTheWholeFiles) {
  const std::string bytes = Numbered(GetParam().bytes);
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("form.wxf", bytes);
  FingerprintBuilder whole;
  whole.Add(bytes);
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (const std::int64_t sizeTaken : {size, size / 2}) {
    for (const int linesRead : {0, 3, 1 << 30}) {
      SCOPED_TRACE("size taken " + std::to_string(sizeTaken) + ", lines read " +
                   std::to_string(linesRead));
      std::unique_ptr<ReadAheadFile> ahead = OpenAhead(RealFileSystem::Instance(), path, sizeTaken);
      ASSERT_NE(ahead, nullptr);
      ReadAheadFile& file = *ahead;
      TextReader reader(std::move(ahead));
      std::string_view line;
      for (int read = 0; read < linesRead && reader.GetLineText(line); ++read) {
      }
      EXPECT_EQ(CompleteFingerprint(reader, file.Fingerprint()), whole.Finish());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, ReadAheadSizes,
                         ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneByte", 1},
                                           SizeCase{"AcrossTheFirstReads", (1u << 20) + 3},
                                           SizeCase{"ManyReads", (5u << 20) + 17}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return info.param.name;
                         });

// A read that fails ahead fails the read that reaches it, with its reason;
// the bytes before it are read as they are, and none are handed over.
TEST(ReadAhead, AFailedReadFailsTheReadThatReachesIt) {
  const std::string bytes = Numbered((3u << 20) + 5);
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("form.wxf", bytes);
  for (const std::int64_t failsAfter :
       {std::int64_t{0}, std::int64_t{100000}, std::int64_t{3} << 20}) {
    SCOPED_TRACE("fails after " + std::to_string(failsAfter));
    FaultyFileSystem fileSystem;
    FaultyFileSystem::FileFault fault;
    fault.opening = FileOperation::openForReading;
    fault.readFailsAfter = failsAfter;
    fault.code = std::make_error_code(std::errc::io_error);
    fileSystem.Fail(fault);
    auto ahead = OpenAhead(fileSystem, path, static_cast<std::int64_t>(bytes.size()));
    ASSERT_NE(ahead, nullptr);
    bool failed = false;
    const std::string read = ReadThrough(*ahead, 65536, failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ahead->Error(), std::make_error_code(std::errc::io_error));
    EXPECT_LE(read.size(), static_cast<std::size_t>(failsAfter));
    EXPECT_EQ(read, bytes.substr(0, read.size()));
    EXPECT_EQ(ahead->TakeBytes().size(), 0u);
  }
}

// The file shrank or grew since its size was taken: reads give the file
// as it is now, and the bytes are handed over only where every one of
// them arrived (the caller compares their count with what it read).
TEST(ReadAhead, AFileOfAnotherSizeIsReadAsItIs) {
  const std::string bytes = Numbered((2u << 20) + 9);
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("form.wxf", bytes);
  struct Row {
    std::int64_t sizeTaken;
    std::size_t handedOver;
  };
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (const Row row : {Row{size + 4096, 0}, Row{size - 70000, bytes.size() - 70000}}) {
    SCOPED_TRACE("size taken " + std::to_string(row.sizeTaken));
    auto ahead = OpenAhead(RealFileSystem::Instance(), path, row.sizeTaken);
    ASSERT_NE(ahead, nullptr);
    bool failed = true;
    EXPECT_EQ(ReadThrough(*ahead, 65536, failed), bytes);
    EXPECT_FALSE(failed);
    EXPECT_EQ(ahead->TakeBytes().size(), row.handedOver);
  }
}

// Given up early, with the thread still reading, it ends at once and
// leaves the file to be read on as it is.
TEST(ReadAhead, GivenUpEarlyItStopsAndReadsOnFromTheFile) {
  const std::string bytes = Numbered(20u << 20);
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("form.wxf", bytes);
  for (int round = 0; round < 20; ++round) {
    auto ahead =
        OpenAhead(RealFileSystem::Instance(), path, static_cast<std::int64_t>(bytes.size()));
    ASSERT_NE(ahead, nullptr);
    if (round % 2 == 0)
      continue;  // destroyed while reading
    std::string first(10, '\0');
    ASSERT_EQ(ahead->Read(std::span<char>(first.data(), first.size())), 10);
    ASSERT_TRUE(ahead->SeekTo(static_cast<std::int64_t>(bytes.size()) - 5));
    const AlignedBuffer taken = ahead->TakeBytes();
    std::string last(10, '\0');
    ASSERT_EQ(ahead->Read(std::span<char>(last.data(), last.size())), 5);
    EXPECT_EQ(first + last.substr(0, 5), bytes.substr(0, 10) + bytes.substr(bytes.size() - 5));
  }
}

}  // namespace
}  // namespace dravik
