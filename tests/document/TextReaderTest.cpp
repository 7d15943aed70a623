// SPDX-License-Identifier: BSD-2-Clause
// The text reader and the document's line cursor: line units, the read
// translation, byte-exact positions across block boundaries, SeekToLine's
// next read, and the two put-back forms. That the remembered SeekToLine
// equals rereading is proven in SeekToLineTest.cpp.

#include "Bytes.h"
#include "Document.h"
#include "FaultyFileSystem.h"
#include "Listing.h"
#include "Readers.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"
#include "load/TextReader.h"
#include "save/TextWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace dravik {
namespace {

using Lines = std::vector<std::optional<std::string>>;

const std::optional<std::string> noLine;  // a GetLine that answered false

// Small blocks put every line across buffer boundaries; blocks about the
// size of the 64-byte steps line ends are found in put them at a block's
// last byte and just past it.
const std::size_t blockSizes[] = {1, 2, 3, 7, 64, 65, 100, TextFormat::defaultBlockSize};

// Every GetLine result up to the real end of the file (a 0x1A answers false
// but reading goes on after it); the last false is left out.
Lines ReadAll(TextReader& stream, std::int64_t size) {
  Lines lines;
  for (int guard = 0; guard < 100000; ++guard) {
    std::string line;
    if (stream.GetLine(line)) {
      lines.push_back(line);
      continue;
    }
    if (stream.Tell() >= size)
      return lines;
    lines.push_back(noLine);
  }
  ADD_FAILURE() << "reading never came to an end";
  return lines;
}

struct LineCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

void PrintTo(const LineCase& row, std::ostream* stream) {
  *stream << row.name;
}

const std::string x254(254, 'x');
const std::string x255(255, 'x');

// Plain lines of every length from 0 to 69, some holding an "@", around
// bytes, so that their line ends fall at every place of a 64-byte step
// and of a block: the lines the reader finds by its index of line ends,
// and bytes that must be read without it between them.
LineCase AmongPlainLines(const char* name, const std::string& bytes, const Lines& lines) {
  LineCase row{name, {}, {}};
  const auto addPlain = [&row](std::size_t shift) {
    for (std::size_t length = 0; length < 70; ++length) {
      std::string text((length + shift) % 70, 'p');
      if (text.size() > 3 && text.size() % 5 == 0)
        text[text.size() / 2] = '@';
      row.bytes += text + "\r\n";
      row.lines.emplace_back(text + "\n");
    }
  };
  addPlain(0);
  row.bytes += bytes;
  row.lines.insert(row.lines.end(), lines.begin(), lines.end());
  addPlain(31);
  return row;
}

const LineCase lineCases[] = {
    {"EmptyFile", "", {}},
    {"NoFinalLineEnd", "abc", {"abc"}},
    {"CrLfThenEmptyLine", "abc\r\n\r\n", {"abc\n", "\n"}},
    {"Line254IsOneLine", x254 + "\r\n", {x254 + "\n"}},
    {"Line255IsTwoLines", x255 + "\r\n", {x255, "\n"}},
    {"Line600IsThreeLines",
     std::string(600, 'y') + "\n",
     {std::string(255, 'y'), std::string(255, 'y'), std::string(90, 'y') + "\n"}},
    {"Line510LeavesItsLineFeedAlone",
     std::string(510, 'z') + "\r\n",
     {std::string(255, 'z'), std::string(255, 'z'), "\n"}},
    {"LongLastLineWithoutLineEnd",
     std::string(300, 'w'),
     {std::string(255, 'w'), std::string(45, 'w')}},
    {"LoneCarriageReturnVanishes", "a\rb\r\n", {"ab\n"}},
    {"CarriageReturnPairKeepsOne", "a\r\r\n", {"a\r\n"}},
    {"LineFeedOnly", "a\nb\n", {"a\n", "b\n"}},
    {"CarriageReturnAtTheEnd", "a\r", {"a"}},
    {"OnlyCarriageReturns", "\r\r\r\r\r", {"\r\r"}},
    {"DeliveredCarriageReturnCountsInTheLimit", x254 + "\r\r\r\n", {x254 + "\r", "\n"}},
    {"EndOfFileMarkAtLineStart",
     "\x1A"
     "abc\r\n",
     {noLine, "abc\n"}},
    {"EndOfFileMarkMidLine",
     "ab\x1A"
     "cd\r\n",
     {"ab", "cd\n"}},
    {"EndOfFileMarkAsLastByte", "abc\r\n\x1A", {"abc\n"}},
    {"EndOfFileMarkAfterCarriageReturn",
     "a\r\x1A"
     "b",
     {"a", "b"}},
    {"TwoEndOfFileMarks",
     "a\r\n\x1A\x1A"
     "b\r\n",
     {"a\n", noLine, noLine, "b\n"}},
    {"NulInsideLine", std::string("a\0b\r\n", 5), {std::string("a\0b\n", 4)}},
    {"NulsCountInTheLimit", std::string(255, '\0') + "\n", {std::string(255, '\0'), "\n"}},
};

// Long rows for the index of line ends, read at every block size but not
// seeked into at every offset.
const LineCase indexedLineCases[] = {
    AmongPlainLines("PlainLinesOnly", "", {}),
    AmongPlainLines("LoneCarriageReturnAmongPlainLines", "a\rb\r\n", {"ab\n"}),
    AmongPlainLines("CarriageReturnPairAmongPlainLines", "a\r\r\n", {"a\r\n"}),
    AmongPlainLines("LineFeedOnlyAmongPlainLines", "a\nb\n\n", {"a\n", "b\n", "\n"}),
    AmongPlainLines("EndOfFileMarkAmongPlainLines",
                    "ab\x1A"
                    "cd\r\n",
                    {"ab", "cd\n"}),
    AmongPlainLines("Line254AmongPlainLines", x254 + "\r\n", {x254 + "\n"}),
    AmongPlainLines("Line255AmongPlainLines", x255 + "\r\n", {x255, "\n"}),
    AmongPlainLines("CarriageReturnBeforeLine255AmongPlainLines", x254 + "\r\r\n",
                    {x254 + "\r", "\n"}),
};

class LineUnits : public ::testing::TestWithParam<LineCase> {};

// Reads count lines that a skip passed over, each plain with its CR LF and
// free of an "@"; where the last began.
std::int64_t ReadSkippedLines(TextReader& reference, std::int64_t count) {
  std::int64_t start = -1;
  std::string_view text;
  for (std::int64_t line = 0; line < count; ++line) {
    start = reference.Tell();
    EXPECT_TRUE(reference.GetLineText(text));
    EXPECT_EQ(reference.LastLineBytes(), TextReader::LineBytes::plainWithLineEnd);
    EXPECT_EQ(text.find('@'), std::string_view::npos);
  }
  return start;
}

// Two readers of the row's bytes at every block size: one under test, one
// to compare with; check is given both and the file's size.
template <typename Check>
void ForEachBlockSize(const LineCase& row, Check check) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("lines.wxf", row.bytes);
  const auto size = static_cast<std::int64_t>(row.bytes.size());
  for (const bool held : {false, true}) {
    for (const std::size_t blockSize : blockSizes) {
      SCOPED_TRACE(std::string(held ? "held, " : "") + "block size " + std::to_string(blockSize));
      auto stream = OpenReader(path, blockSize, held);
      auto reference = OpenReader(path, blockSize);
      ASSERT_TRUE(stream && reference);
      check(stream.get(), reference.get(), size);
    }
  }
}

// Skipping lines is reading them one by one: the same lines, each plain
// with its CR LF and free of the watched byte, to the same position.
void ExpectSkipLikeReading(const LineCase& row) {
  ForEachBlockSize(row, [](TextReader* stream, TextReader* reference, std::int64_t size) {
    stream->Watch('@');
    std::string_view text;
    for (int guard = 0; guard < 1000 && reference->Tell() < size; ++guard) {
      std::int64_t lastStart = -1;
      const std::int64_t skipped = stream->SkipPlainUnwatchedLines(guard % 7, lastStart);
      ASSERT_LE(skipped, guard % 7);
      if (skipped > 0) {
        EXPECT_FALSE(stream->LastLineMayHoldWatched());
        EXPECT_EQ(lastStart, ReadSkippedLines(*reference, skipped));
      }
      ASSERT_EQ(stream->Tell(), reference->Tell());
      std::string_view expected;
      const bool read = reference->GetLineText(expected);
      const std::string copy(expected);
      ASSERT_EQ(stream->GetLineText(text), read);
      if (read) {
        EXPECT_EQ(text, copy);
      }
      ASSERT_EQ(stream->Tell(), reference->Tell());
    }
  });
}

void ExpectLinesAtEveryBlockSize(const LineCase& row) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("lines.wxf", row.bytes);
  for (const bool held : {false, true}) {
    for (const std::size_t blockSize : blockSizes) {
      SCOPED_TRACE(std::string(held ? "held, " : "") + "block size " + std::to_string(blockSize));
      auto stream = OpenReader(path, blockSize, held);
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(ReadAll(*stream, static_cast<std::int64_t>(row.bytes.size())), row.lines);
      EXPECT_EQ(stream->Tell(), static_cast<std::int64_t>(row.bytes.size()));
    }
  }
}

// GetLineText gives what GetLine gives, less the one LF, whether the line
// is a view of the buffer or had to be copied; and leaves the same position.
void ExpectTextsLikeLines(const LineCase& row) {
  ForEachBlockSize(row, [](TextReader* stream, TextReader* reference, std::int64_t size) {
    for (int guard = 0; guard < 1000; ++guard) {
      std::string line;
      std::string_view text;
      const bool read = reference->GetLine(line);
      ASSERT_EQ(stream->GetLineText(text), read);
      if (read) {
        EXPECT_EQ(text, std::string_view(line).substr(0, line.size() - line.ends_with('\n')));
      }
      ASSERT_EQ(stream->Tell(), reference->Tell());
      if (!read && reference->Tell() >= size)
        break;
    }
  });
}

// ReadLine hands on each line without its one LF and counts it; a false
// leaves the count and the caller's text alone.
// What a reader says of a line's bytes, worked out from the bytes alone:
// they copy as they stand when they hold no CR, LF or 0x1A but a final CR LF.
TextReader::LineBytes ExpectedLineBytes(std::string_view raw) {
  const auto ordinary = [](std::string_view bytes) {
    return bytes.find_first_of("\r\n\x1A") == std::string_view::npos;
  };
  if (raw.ends_with("\r\n") && ordinary(raw.substr(0, raw.size() - 2)))
    return TextReader::LineBytes::plainWithLineEnd;
  return ordinary(raw) ? TextReader::LineBytes::plainPiece : TextReader::LineBytes::other;
}

// Every line of the row's bytes read both ways at every block size, each
// handed to check with the reader and the raw bytes it was read from.
template <typename Check>
void ForEachLineRead(const LineCase& row, bool watch, Check check) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("lines.wxf", row.bytes);
  for (const int way : {0, 1, 2}) {
    const bool asText = way > 0;
    const bool held = way == 2;
    for (const std::size_t blockSize : blockSizes) {
      SCOPED_TRACE(std::string(asText ? "GetLineText" : "GetLine") + (held ? " held" : "") +
                   ", block size " + std::to_string(blockSize));
      auto stream = OpenReader(path, blockSize, held);
      ASSERT_NE(stream, nullptr);
      if (watch)
        stream->Watch('@');
      std::string line;
      std::string_view text;
      while (stream->Tell() < static_cast<std::int64_t>(row.bytes.size())) {
        const auto start = static_cast<std::size_t>(stream->Tell());
        if (!(asText ? stream->GetLineText(text) : stream->GetLine(line)))
          continue;  // a 0x1A: reading goes on after it
        const std::string_view raw = std::string_view(row.bytes).substr(
            start, static_cast<std::size_t>(stream->Tell()) - start);
        check(*stream, raw, start);
      }
    }
  }
}

// A save copies a range raw only where every line says so: a line called
// plain that is not would be written back changed.
void ExpectLineBytesOfTheBytes(const LineCase& row) {
  ForEachLineRead(row, false, [](TextReader& stream, std::string_view raw, std::size_t start) {
    EXPECT_EQ(stream.LastLineBytes(), ExpectedLineBytes(raw)) << "line at " << start;
  });
}

// A reader watching a byte may say a line holds none of it only where the
// line's bytes hold none: the load looks at no other line.
void ExpectWatchedByteMissedInNoLine(const LineCase& row) {
  ForEachLineRead(row, true, [](TextReader& stream, std::string_view raw, std::size_t start) {
    if (raw.find('@') != std::string_view::npos) {
      EXPECT_TRUE(stream.LastLineMayHoldWatched()) << "line at " << start;
    }
  });
}

TEST_P(LineUnits, ReadLineDropsTheLineFeedAndCounts) {
  const LineCase& row = GetParam();
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("lines.wxf", row.bytes);
  std::unique_ptr<TextReader> stream = OpenReader(path, 3);
  std::int32_t lineNumber = 0;
  // A line read as the load reads it: its text, without the LF, counted.
  const auto readLine = [&](std::string& text) {
    std::string_view view;
    if (!stream->GetLineText(view))
      return false;
    text.assign(view);
    ++lineNumber;
    return true;
  };

  Lines expected;
  for (const auto& line : row.lines) {
    if (line && line->ends_with('\n')) {
      expected.push_back(line->substr(0, line->size() - 1));
    } else {
      expected.push_back(line);
    }
  }
  Lines read;
  std::vector<std::int32_t> numbers;
  std::vector<std::int32_t> expectedNumbers;
  std::int32_t count = 0;
  for (const auto& line : expected) {
    if (line)
      ++count;
    expectedNumbers.push_back(count);
    std::string text = "kept";
    const bool answer = readLine(text);
    read.push_back(answer ? std::optional<std::string>(text) : noLine);
    if (!answer) {
      EXPECT_EQ(text, "kept");
    }
    numbers.push_back(lineNumber);
  }
  std::string text = "kept";
  EXPECT_FALSE(readLine(text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(read, expected);
  EXPECT_EQ(numbers, expectedNumbers);
  EXPECT_EQ(lineNumber, count);
}

// Seek to any byte offset reads on exactly as a file holding only the bytes
// from there would: positions are raw offsets, the translation has no state.
TEST_P(LineUnits, SeekToEveryOffsetReadsOnFromThere) {
  const LineCase& row = GetParam();
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("lines.wxf", row.bytes);
  for (const std::size_t blockSize : {std::size_t{1}, std::size_t{4}, std::size_t{64}}) {
    auto stream = OpenReader(path, blockSize);
    ASSERT_NE(stream, nullptr);
    ReadAll(*stream, static_cast<std::int64_t>(row.bytes.size()));
    for (std::size_t offset = row.bytes.size() + 1; offset-- > 0;) {
      SCOPED_TRACE("block size " + std::to_string(blockSize) + " offset " + std::to_string(offset));
      const std::filesystem::path rest = directory.Write("rest.wxf", row.bytes.substr(offset));
      auto restStream = OpenReader(rest);
      const auto restSize = static_cast<std::int64_t>(row.bytes.size() - offset);
      stream->Seek(static_cast<std::int64_t>(offset));
      EXPECT_EQ(stream->Tell(), static_cast<std::int64_t>(offset));
      EXPECT_EQ(ReadAll(*stream, static_cast<std::int64_t>(row.bytes.size())),
                ReadAll(*restStream, restSize));
    }
  }
}

TEST_P(LineUnits, GetLineGivesTheLinesAtEveryBlockSize) {
  ExpectLinesAtEveryBlockSize(GetParam());
}

TEST_P(LineUnits, GetLineTextGivesTheSameLinesWithoutTheLineFeed) {
  ExpectTextsLikeLines(GetParam());
}

TEST_P(LineUnits, LineBytesSayWhetherTheLineCopiesAsItStands) {
  ExpectLineBytesOfTheBytes(GetParam());
}

TEST_P(LineUnits, WatchedByteIsMissedInNoLine) {
  ExpectWatchedByteMissedInNoLine(GetParam());
}

TEST_P(LineUnits, SkippedLinesAreTheLinesRead) {
  ExpectSkipLikeReading(GetParam());
}

class IndexedLineUnits : public ::testing::TestWithParam<LineCase> {};

TEST_P(IndexedLineUnits, GetLineGivesTheLinesAtEveryBlockSize) {
  ExpectLinesAtEveryBlockSize(GetParam());
}

TEST_P(IndexedLineUnits, GetLineTextGivesTheSameLinesWithoutTheLineFeed) {
  ExpectTextsLikeLines(GetParam());
}

TEST_P(IndexedLineUnits, LineBytesSayWhetherTheLineCopiesAsItStands) {
  ExpectLineBytesOfTheBytes(GetParam());
}

TEST_P(IndexedLineUnits, WatchedByteIsMissedInNoLine) {
  ExpectWatchedByteMissedInNoLine(GetParam());
}

TEST_P(IndexedLineUnits, SkippedLinesAreTheLinesRead) {
  ExpectSkipLikeReading(GetParam());
}

INSTANTIATE_TEST_SUITE_P(TextReader, LineUnits, ::testing::ValuesIn(lineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return info.param.name;
                         });

INSTANTIATE_TEST_SUITE_P(TextReader, IndexedLineUnits, ::testing::ValuesIn(indexedLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return info.param.name;
                         });

// Tell before each GetLine, given back to Seek later and in another order,
// returns to the same line, across block boundaries.
TEST(TextReaderPosition, TellSeekRoundTripsAcrossBlocks) {
  TemporaryDirectory directory;
  const std::string bytes = "ab\r\ncd\r\r\n" + std::string(300, 'e') + "\r\nf\x1Ag\rh\n";
  const std::filesystem::path path = directory.Write("lines.wxf", bytes);
  for (const std::size_t blockSize : blockSizes) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    auto stream = OpenReader(path, blockSize);
    std::vector<std::int64_t> positions;
    Lines lines;
    for (;;) {
      positions.push_back(stream->Tell());
      std::string line;
      if (!stream->GetLine(line))
        break;
      lines.push_back(line);
    }
    EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 4, 9, 264, 311, 313, 317}));
    for (std::size_t index = lines.size(); index-- > 0;) {
      stream->Seek(positions[index]);
      EXPECT_EQ(stream->Tell(), positions[index]);
      std::string line;
      ASSERT_TRUE(stream->GetLine(line));
      EXPECT_EQ(line, lines[index]);
      EXPECT_EQ(stream->Tell(), positions[index + 1]);
    }
  }
}

// A read error drops what was read of that line: no half line is handed on.
TEST(TextReaderRead, ReadErrorDropsThePartialLine) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("lines.wxf", "abc\r\ndefgh\r\n");
  FaultyFileSystem fileSystem;
  FaultyFileSystem::FileFault fault;
  fault.opening = FileOperation::openForReading;
  fault.readFailsAfter = 7;  // "abc\r\nde"
  fileSystem.Fail(fault);
  auto stream = OpenReaderWithParts(fileSystem, path);
  ASSERT_NE(stream, nullptr);
  std::string line;
  EXPECT_TRUE(stream->GetLine(line));
  EXPECT_EQ(line, "abc\n");
  EXPECT_FALSE(stream->GetLine(line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(stream->GetLine(line));
  EXPECT_EQ(stream->FinishFingerprint(), std::nullopt);
}

// --- SeekToLine ----------------------------------------------------------------

TEST(TextReaderSeekToLine, NextReadIsThatLine) {
  TemporaryDirectory directory;
  const std::filesystem::path path =
      directory.Write("lines.wxf", "one\r\n" + x255 + "\r\nthree\r\nfour");
  std::unique_ptr<TextReader> stream = OpenReader(path, 4);
  struct Target {
    std::int32_t line;
    std::optional<std::string> next;
  };
  const Target targets[] = {{2, x255},   {0, "one"},  {1, "one"},    {-5, "one"}, {3, ""},
                            {5, "four"}, {6, noLine}, {100, noLine}, {4, "three"}};
  for (const Target& target : targets) {
    SCOPED_TRACE("line " + std::to_string(target.line));
    stream->SeekToLine(target.line);
    std::string_view text;
    const bool answer = stream->GetLineText(text);
    EXPECT_EQ(answer ? std::optional<std::string>(text) : noLine, target.next);
  }
}

// --- Put-back ----------------------------------------------------------------------

class PutBack : public ::testing::Test {
 protected:
  void Open(const std::string& bytes) {
    stream = OpenReader(directory.Write("lines.wxf", bytes), 3);
  }
  std::string Read() {
    std::string_view text;
    EXPECT_TRUE(stream->GetLineText(text));
    return std::string(text);
  }

  TemporaryDirectory directory;
  std::unique_ptr<TextReader> stream;
};

TEST_F(PutBack, OneLineBySeekingBack) {
  Open("first\r\nsecond line\r\n" + x255 + "\r\nlast");
  EXPECT_EQ(Read(), "first");
  for (const std::string& expected :
       {std::string("second line"), x255, std::string(""), std::string("last")}) {
    const std::int64_t position = stream->Tell();
    ASSERT_GE(position, 0);
    EXPECT_EQ(Read(), expected);
    stream->Seek(position);
    EXPECT_EQ(Read(), expected);
  }
}

TEST_F(PutBack, AnyNumberOfLinesBySeekingBack) {
  Open("a\r\n\r\n\r\nb\r\nc");
  EXPECT_EQ(Read(), "a");
  const std::int64_t position = stream->Tell();
  std::string_view text;
  for (int read = 0; read < 6; ++read)
    stream->GetLineText(text);  // over the end
  stream->Seek(position);
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(Read(), "b");
}

}  // namespace
}  // namespace dravik
