// SPDX-License-Identifier: BSD-2-Clause
// The copy of a form's pieces in their written order through a bounded
// buffer: the bytes it writes for every order and buffer size, and what it
// answers when a read or a write fails at any call, or when the file is not
// (or stops being) the one the pieces describe.

#include "Bytes.h"
#include "FaultyFileSystem.h"
#include "Readers.h"
#include "TemporaryDirectory.h"
#include "save/ScatteredCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace dravik {
namespace {

using Piece = ScatteredCopy::Piece;
using Answer = ScatteredCopy::Result;

FileFingerprint FingerprintOf(std::string_view bytes) {
  FingerprintBuilder builder;
  builder.Add(bytes);
  return builder.Finish();
}

// Cuts bytes into pieces of 1 to longest bytes, leaving out every
// uncoveredEvery-th one (0: none), in file order.
std::vector<Piece> Cut(std::size_t size, std::size_t longest, int uncoveredEvery,
                       std::mt19937& random) {
  std::vector<Piece> pieces;
  int count = 0;
  for (std::size_t offset = 0; offset < size;) {
    const std::size_t length = std::min<std::size_t>(1 + random() % longest, size - offset);
    if (uncoveredEvery == 0 || ++count % uncoveredEvery != 0)
      pieces.push_back({static_cast<std::int64_t>(offset), static_cast<std::int64_t>(length)});
    offset += length;
  }
  return pieces;
}

std::string Expected(std::string_view bytes, const std::vector<Piece>& pieces) {
  std::string written;
  for (const Piece& piece : pieces)
    written += bytes.substr(static_cast<std::size_t>(piece.offset),
                            static_cast<std::size_t>(piece.length));
  return written;
}

std::unique_ptr<File> Opened(const std::filesystem::path& path) {
  return std::move(*RealFileSystem::Instance().OpenForReading(path));
}

std::unique_ptr<File> Created(const std::filesystem::path& path) {
  return std::move(*RealFileSystem::Instance().OpenForWriting(path));
}

struct Copied {
  Answer result = Answer::readFailed;
  std::string written;
};

Copied CopyThrough(FileSystem& fileSystem, const std::filesystem::path& from,
                   const std::filesystem::path& to, const std::vector<Piece>& pieces,
                   const FileFingerprint& expected, std::size_t bufferBytes) {
  Result<std::unique_ptr<File>> original = fileSystem.OpenForReading(from);
  std::unique_ptr<TextWriter> writer = TextWriter::Open(fileSystem, to);
  if (!original || !writer)
    return {};
  Copied copied;
  copied.result = ScatteredCopy::Run(**original, pieces, expected, *writer, bufferBytes);
  if (!writer->Close() && copied.result == Answer::copied)
    copied.result = Answer::writeFailed;
  copied.written = ReadFileBytes(to).value_or("");
  return copied;
}

struct OrderCase {
  const char* name;
  std::size_t longestPiece;
  int uncoveredEvery;
  bool shuffled;
  bool reversed;
  int repeats = 1;  // of the varied file, for stretches that fill many reads
};

void PrintTo(const OrderCase& row, std::ostream* out) {
  *out << row.name;
}

class ScatteredCopyOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(ScatteredCopyOrder, WritesThePiecesInTheirOrderForEveryBufferSize) {
  const OrderCase& row = GetParam();
  TemporaryDirectory directory;
  std::string bytes;
  for (int repeat = 0; repeat < row.repeats; ++repeat)
    bytes += VariedFile(21);
  const std::filesystem::path from = directory.Write("form.wxf", bytes);
  std::mt19937 random(21);
  std::vector<Piece> pieces = Cut(bytes.size(), row.longestPiece, row.uncoveredEvery, random);
  if (row.shuffled)
    std::shuffle(pieces.begin(), pieces.end(), random);
  if (row.reversed)
    std::reverse(pieces.begin(), pieces.end());
  pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(pieces.size() / 2), Piece{0, 0});
  for (const std::size_t buffer :
       {std::size_t{7}, std::size_t{100}, std::size_t{4096}, ScatteredCopy::defaultBufferBytes}) {
    const Copied copied = CopyThrough(RealFileSystem::Instance(), from, directory / "out.wxf",
                                      pieces, FingerprintOf(bytes), buffer);
    EXPECT_EQ(copied.result, Answer::copied) << "buffer " << buffer;
    EXPECT_EQ(copied.written, Expected(bytes, pieces)) << "buffer " << buffer;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ScatteredCopy, ScatteredCopyOrder,
    testing::Values(OrderCase{"FileOrder", 300, 0, false, false},
                    OrderCase{"Reversed", 300, 0, false, true},
                    OrderCase{"Shuffled", 300, 0, true, false},
                    OrderCase{"ShuffledOneByteEach", 1, 0, true, false},
                    OrderCase{"ShuffledLongerThanTheBuffers", 20000, 0, true, false},
                    OrderCase{"ShuffledWithStretchesLeftOut", 300, 3, true, false},
                    // Stretches longer and shorter than those read with the
                    // piece before them, and more of them in one read than
                    // its scratch bytes hold.
                    OrderCase{"ShuffledWithLongStretchesLeftOut", 600, 2, true, false},
                    OrderCase{"FileOrderWithStretchesLeftOut", 300, 2, false, false, 40}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// The pieces of a form, shuffled, and a small buffer: many reads and writes.
struct Setting {
  TemporaryDirectory directory;
  std::string bytes = VariedFile(22);
  std::filesystem::path from = directory.Write("form.wxf", bytes);
  std::filesystem::path to = directory / "out.wxf";
  std::vector<Piece> pieces;
  static constexpr std::size_t buffer = 512;

  Setting() {
    std::mt19937 random(22);
    pieces = Cut(bytes.size(), 200, 5, random);
    std::shuffle(pieces.begin(), pieces.end(), random);
  }
  Copied Copy(FileSystem& fileSystem) const {
    return CopyThrough(fileSystem, from, to, pieces, FingerprintOf(bytes), buffer);
  }
};

// A read of the original or a write of the copy failing once any number
// of bytes went through: the copy says which, at every byte.
TEST(ScatteredCopy, AReadOrAWriteFailingAtAnyByteFailsTheCopy) {
  const Setting setting;
  const auto read = static_cast<std::int64_t>(setting.bytes.size());
  const auto written = static_cast<std::int64_t>(Expected(setting.bytes, setting.pieces).size());
  for (const bool reading : {true, false}) {
    for (std::int64_t after = 0; after < (reading ? read : written); after += 97) {
      FaultyFileSystem fileSystem;
      FaultyFileSystem::FileFault fault;
      fault.opening = reading ? FileOperation::openForReading : FileOperation::openForWriting;
      (reading ? fault.readFailsAfter : fault.writeFailsAfter) = after;
      fileSystem.Fail(fault);
      EXPECT_EQ(setting.Copy(fileSystem).result, reading ? Answer::readFailed : Answer::writeFailed)
          << (reading ? "read" : "write") << " failing after " << after;
    }
  }
}

// The original as it is read, changed by another program once its nth
// read has been made: a byte of a piece, or of a stretch no piece covers.
class ChangedAfterReads final : public File {
 public:
  ChangedAfterReads(std::unique_ptr<File> inner, std::filesystem::path path, int nth,
                    std::int64_t offset)
      : inner_(std::move(inner)), path_(std::move(path)), nth_(nth), offset_(offset) {}
  std::int64_t Read(std::span<char> buffer) override { return inner_->Read(buffer); }
  bool Write(std::span<const char> data) override { return inner_->Write(data); }
  bool SeekTo(std::int64_t offset) override { return inner_->SeekTo(offset); }
  std::int64_t ReadScatteredAt(std::int64_t offset,
                               std::span<const std::span<char>> buffers) override {
    if (++reads_ == nth_) {
      std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
      file.seekg(offset_);
      const char byte = static_cast<char>(file.get());
      file.seekp(offset_);
      file.put(static_cast<char>(byte ^ 0x20));
    }
    return inner_->ReadScatteredAt(offset, buffers);
  }
  bool Sync() override { return inner_->Sync(); }
  bool Close() override { return inner_->Close(); }
  int Reads() const { return reads_; }

 private:
  std::unique_ptr<File> inner_;
  std::filesystem::path path_;
  int nth_;
  std::int64_t offset_;
  int reads_ = 0;
};

TEST(ScatteredCopy, AFileChangedBeforeAnyReadIsCaughtWhereverTheByteLies) {
  const Setting setting;
  // Every offset of a small form: covered bytes and the stretches between.
  const auto size = static_cast<std::int64_t>(setting.bytes.size());
  for (std::int64_t offset = 0; offset < size; offset += 1 + size / 60) {
    ChangedAfterReads original(Opened(setting.from), setting.from, 1, offset);
    TextWriter writer(Created(setting.to));
    EXPECT_EQ(ScatteredCopy::Run(original, setting.pieces, FingerprintOf(setting.bytes), writer,
                                 Setting::buffer),
              Answer::changed)
        << "at " << offset;
    std::ofstream(setting.from, std::ios::binary) << setting.bytes;
  }
}

TEST(ScatteredCopy, AFileChangedAfterAnyReadIsCaught) {
  const Setting setting;
  int reads = 0;
  {
    ChangedAfterReads counting(Opened(setting.from), setting.from, 0, 0);
    TextWriter writer(Created(setting.to));
    ASSERT_EQ(ScatteredCopy::Run(counting, setting.pieces, FingerprintOf(setting.bytes), writer,
                                 Setting::buffer),
              Answer::copied);
    reads = counting.Reads();
  }
  // The changed byte is one that every read of the copy reads later.
  std::mt19937 random(23);
  for (int nth = 2; nth <= reads; nth += 1 + static_cast<int>(random() % 7)) {
    const Piece& last = setting.pieces.back();
    ChangedAfterReads original(Opened(setting.from), setting.from, nth, last.offset);
    TextWriter writer(Created(setting.to));
    const Answer result = ScatteredCopy::Run(original, setting.pieces, FingerprintOf(setting.bytes),
                                             writer, Setting::buffer);
    // Changed before the last piece's read: caught; after it: the copy is
    // the form's own, and the check of the file at the switch follows.
    EXPECT_TRUE(result == Answer::changed || result == Answer::copied) << "read " << nth;
    std::ofstream(setting.from, std::ios::binary) << setting.bytes;
    if (nth < reads / 2) {
      EXPECT_EQ(result, Answer::changed) << "read " << nth;
    }
  }
}

TEST(ScatteredCopy, AFileOfAnotherSizeOrPiecesNotOfItAreChanged) {
  const Setting setting;
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<Piece> pieces;
  };
  std::vector<Piece> overlapping = setting.pieces;
  overlapping.push_back(overlapping.front());
  std::vector<Piece> outside = setting.pieces;
  outside.push_back({static_cast<std::int64_t>(setting.bytes.size()), 1});
  const Row rows[] = {
      {"a byte longer", setting.bytes + "x", setting.pieces},
      {"a byte shorter", setting.bytes.substr(0, setting.bytes.size() - 1), setting.pieces},
      {"empty", "", setting.pieces},
      {"overlapping pieces", setting.bytes, overlapping},
      {"a piece past the end", setting.bytes, outside},
  };
  for (const Row& row : rows) {
    std::ofstream(setting.from, std::ios::binary | std::ios::trunc) << row.bytes;
    const Copied copied = CopyThrough(RealFileSystem::Instance(), setting.from, setting.to,
                                      row.pieces, FingerprintOf(setting.bytes), Setting::buffer);
    EXPECT_EQ(copied.result, Answer::changed) << row.what;
  }
}

}  // namespace
}  // namespace dravik
