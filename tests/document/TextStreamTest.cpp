// The text stream and the line cursor: line units, the read and write
// translations, byte-exact positions across block boundaries, SeekToLine
// and the two put-back forms.

#include "Bytes.h"
#include "Document.h"
#include "FaultyFileSystem.h"
#include "Fingerprint.h"
#include "Listing.h"
#include "RecordingHost.h"
#include "Rereading.h"
#include "TemporaryDirectory.h"
#include "TextReader.h"
#include "TextWriter.h"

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

// Small blocks put every line across buffer boundaries.
const std::size_t blockSizes[] = {1, 2, 3, 7, TextFormat::defaultBlockSize};

// Gives null when the file cannot be opened; otherwise the reader takes over the open file. The
// small block sizes go in here, past TextReader::Open.
std::unique_ptr<TextReader> OpenReader(const std::filesystem::path& path,
                                       std::size_t blockSize = TextFormat::defaultBlockSize) {
  std::unique_ptr<File> file = RealFileSystem::Instance().OpenForReading(path);
  if (!file)
    return nullptr;
  return std::make_unique<TextReader>(std::move(file), blockSize);
}

// Every GetLine result up to the real end of the file (a 0x1A answers false
// but reading goes on after it); the last false is left out.
Lines ReadAll(TextReader& stream, std::int64_t size) {
  // The size tells the two kinds of false apart. In "abc\r\n\x1A" the false for the mark comes
  // with Tell at 6, which is the size, so the result is just "abc\n"; in "\x1Aabc\r\n" it comes at
  // 1 of 6, so noLine is kept and reading goes on.
  Lines lines;
  // The bound turns a reader that stops advancing into a test failure instead of a hang.
  for (int guard = 0; guard < 100000; ++guard) {
    std::string line;
    if (stream.GetLine(line)) {
      lines.push_back(line);
      continue;
    }
    // Tested only after a false: a last line without a line end already leaves Tell at the size,
    // yet it is a line and has to be kept.
    if (stream.Tell() >= size)
      return lines;
    lines.push_back(noLine);
  }
  ADD_FAILURE() << "reading never came to an end";
  return lines;
}

// One file and what GetLine makes of it: the lines still carry their LF, and noLine stands for a
// false given by an end-of-file mark at a line start.
struct LineCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

// googletest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes, which hold NULs and control characters.
void PrintTo(const LineCase& row, std::ostream* stream) {
  *stream << row.name;
}

// A line holds at most 255 delivered characters, the LF among them. 254 characters plus LF just
// fit; 255 characters fill the line, and their LF comes back as a line of its own.
const std::string x254(254, 'x');
const std::string x255(255, 'x');

// A CR is dropped and the byte after it is delivered, even if that is another CR. So "\r\r\r\r\r"
// is two pairs giving one CR each, and a fifth that vanishes. Literals are split after \x1A
// because a hex escape would swallow a following a, b, c or d, and strings with a NUL need their
// length given. The rows use noLine, x254 and x255, so those must stay defined above:
// initialisation runs in file order.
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

class LineUnits : public ::testing::TestWithParam<LineCase> {};

// The block size must not show in the result. At size 1 each CR is the last byte of its block, so
// the reader has to fetch the next block before it knows whether an LF follows.
TEST_P(LineUnits, GetLineGivesTheLinesAtEveryBlockSize) {
  const LineCase& row = GetParam();
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("lines.wxf", row.bytes);
  for (const std::size_t blockSize : blockSizes) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    auto stream = OpenReader(path, blockSize);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(*stream, static_cast<std::int64_t>(row.bytes.size())), row.lines);
    // Also holds where the file ends in a dropped CR or a mark: bytes that are not delivered still
    // count in the position.
    EXPECT_EQ(stream->Tell(), static_cast<std::int64_t>(row.bytes.size()));
  }
}

// GetLineText gives what GetLine gives, less the one LF, whether the line
// is a view of the buffer or had to be copied; and leaves the same position.
TEST_P(LineUnits, GetLineTextGivesTheSameLinesWithoutTheLineFeed) {
  const LineCase& row = GetParam();
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("lines.wxf", row.bytes);
  const auto size = static_cast<std::int64_t>(row.bytes.size());
  for (const std::size_t blockSize : blockSizes) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    auto stream = OpenReader(path, blockSize);
    // A second reader on the same file, moved in step by GetLine, supplies the expected answer,
    // text and position for each call.
    auto reference = OpenReader(path, blockSize);
    ASSERT_TRUE(stream && reference);
    // No file in the table comes near 1000 reads; the bound only keeps a stuck reader from looping
    // for ever.
    for (int guard = 0; guard < 1000; ++guard) {
      std::string line;
      std::string_view text;
      const bool read = reference->GetLine(line);
      ASSERT_EQ(stream->GetLineText(text), read);
      if (read) {
        // ends_with converts to 0 or 1, so just one LF is taken off and a CR before it stays:
        // "a\r\n" is compared as "a\r". A line without LF is compared whole. The view is used
        // before the next read, which may reuse the buffer behind it.
        EXPECT_EQ(text, std::string_view(line).substr(0, line.size() - line.ends_with('\n')));
      }
      // Compared after a false as well, since a mark moves the position although it gives no line.
      ASSERT_EQ(stream->Tell(), reference->Tell());
      if (!read && reference->Tell() >= size)
        break;
    }
  }
}

// ReadLine hands on each line without its one LF and counts it; a false
// leaves the count and the caller's text alone.
TEST_P(LineUnits, ReadLineDropsTheLineFeedAndCounts) {
  const LineCase& row = GetParam();
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("lines.wxf", row.bytes);
  RecordingHost host;
  Document document(host);
  document.inputFile = OpenReader(path, 3);
  document.lineNumber = 0;

  // The table holds GetLine results, so the LF is taken off here once per line. Lines cut at the
  // limit have none and stay whole.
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
  // Follows the line number ReadLine should show: it goes up for a line and stands still for a
  // mark. For "a\n", mark, mark, "b\n" the numbers are 1, 1, 1, 2.
  std::int32_t count = 0;
  for (const auto& line : expected) {
    if (line)
      ++count;
    expectedNumbers.push_back(count);
    // Set anew before each call, so that a false which cleared or overwrote the text would show.
    std::string text = "kept";
    const bool answer = document.ReadLine(text);
    read.push_back(answer ? std::optional<std::string>(text) : noLine);
    if (!answer) {
      EXPECT_EQ(text, "kept");
    }
    numbers.push_back(document.lineNumber);
  }
  // One read more than the table has entries must meet the end of the file, again without touching
  // the text or the count.
  std::string text = "kept";
  EXPECT_FALSE(document.ReadLine(text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(read, expected);
  EXPECT_EQ(numbers, expectedNumbers);
  EXPECT_EQ(document.lineNumber, count);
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
    // Reading to the end first means that the seeks below start from a used buffer and a position
    // at the end, not from a fresh stream.
    ReadAll(*stream, static_cast<std::int64_t>(row.bytes.size()));
    // Runs from the size down to 0, both included. The test comes before the decrement, so the
    // unsigned offset is never used after wrapping. At the size itself, substr gives an empty
    // string and both sides must read nothing.
    for (std::size_t offset = row.bytes.size() + 1; offset-- > 0;) {
      SCOPED_TRACE("block size " + std::to_string(blockSize) + " offset " + std::to_string(offset));
      const std::filesystem::path rest = directory.Write("rest.wxf", row.bytes.substr(offset));
      auto restStream = OpenReader(rest);
      const auto restSize = static_cast<std::int64_t>(row.bytes.size() - offset);
      stream->Seek(static_cast<std::int64_t>(offset));
      EXPECT_EQ(stream->Tell(), static_cast<std::int64_t>(offset));
      // Each side is given the end in its own positions: the sought stream still counts from the
      // start of the whole file, the other from the start of the rest.
      EXPECT_EQ(ReadAll(*stream, static_cast<std::int64_t>(row.bytes.size())),
                ReadAll(*restStream, restSize));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TextStream, LineUnits, ::testing::ValuesIn(lineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           // The name becomes part of the test name, so each row needs a different
                           // one made of letters, digits or underscores.
                           return info.param.name;
                         });

// Tell before each GetLine, given back to Seek later and in another order,
// returns to the same line, across block boundaries.
TEST(TextStreamPosition, TellSeekRoundTripsAcrossBlocks) {
  TemporaryDirectory directory;
  // Has an extra CR, a line over the limit, a mark inside a line and a lone CR, so raw length and
  // delivered length differ in several places.
  const std::string bytes = "ab\r\ncd\r\r\n" + std::string(300, 'e') + "\r\nf\x1Ag\rh\n";
  const std::filesystem::path path = directory.Write("lines.wxf", bytes);
  for (const std::size_t blockSize : blockSizes) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    auto stream = OpenReader(path, blockSize);
    std::vector<std::int64_t> positions;
    Lines lines;
    for (;;) {
      // Taken before the read, so the list ends with the position where GetLine answered false. It
      // is one longer than the lines, which is what makes index + 1 valid below.
      positions.push_back(stream->Tell());
      std::string line;
      if (!stream->GetLine(line))
        break;
      lines.push_back(line);
    }
    // Raw offsets: "ab\r\n" ends at 4 and "cd\r\r\n" at 9. The limit cuts the 300 e's after 255,
    // at 264; the other 45 and CR LF end at 311. "f" and its mark end at 313, "g\rh\n" at 317.
    EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 4, 9, 264, 311, 313, 317}));
    // Goes backwards, so each seek has to return to before the line that was just read.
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
TEST(TextStreamRead, ReadErrorDropsThePartialLine) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("lines.wxf", "abc\r\ndefgh\r\n");
  FaultyFileSystem fileSystem;
  FaultyFileSystem::FileFault fault;
  fault.opening = FileOperation::openForReading;
  // The first line takes 5 bytes, so the error strikes after two characters of the second.
  fault.readFailsAfter = 7;  // "abc\r\nde"
  fileSystem.Fail(fault);
  auto stream = TextReader::Open(fileSystem, path);
  ASSERT_NE(stream, nullptr);
  std::string line;
  EXPECT_TRUE(stream->GetLine(line));
  EXPECT_EQ(line, "abc\n");
  EXPECT_FALSE(stream->GetLine(line));
  // Unlike ReadLine, which leaves the caller's text alone, GetLine empties the string when it
  // answers false; the "abc\n" from the call before is gone as well.
  EXPECT_EQ(line, "");
  EXPECT_FALSE(stream->GetLine(line));
  // The fingerprint covers all bytes of the file, so after a read error there is none to give.
  EXPECT_EQ(stream->FinishFingerprint(), std::nullopt);
}

// --- SeekToLine ----------------------------------------------------------------

// A file of many short and long lines, CR pairs, NULs and end-of-file marks.
std::string VariedFile(unsigned seed) {
  // The standard fixes the output of mt19937, so a seed gives the same file on every platform and
  // a failure can be repeated.
  std::mt19937 random(seed);
  std::string bytes;
  for (int line = 0; line < 400; ++line) {
    // Kind 0 gives 255 to 854 characters, which is always over the limit once the line end is
    // added. Kind 1 doubles the CR, kind 2 adds a NUL, kind 3 a mark, and kind 4 ends in a bare
    // LF.
    const int kind = static_cast<int>(random() % 10);
    const std::size_t length = kind == 0 ? 255 + random() % 600 : random() % 40;
    bytes += std::string(length, static_cast<char>('a' + line % 26));
    if (kind == 1)
      bytes += '\r';
    if (kind == 2)
      bytes += std::string(1, '\0');
    // Only odd seeds give marks. Tests that take the first false for the end of the file need an
    // even seed.
    if (kind == 3 && seed % 2 == 1)
      bytes += '\x1A';
    bytes += kind == 4 ? "\n" : "\r\n";
  }
  return bytes;
}

// The remembering SeekToLine lands exactly where rereading from the start
// does, for targets in any order, between reads, and past the end.
TEST(TextStreamSeekToLine, AgreesWithRereadingFromTheStart) {
  TemporaryDirectory directory;
  std::vector<std::string> files;
  for (const LineCase& row : lineCases)
    files.push_back(row.bytes);
  files.push_back(VariedFile(1));
  files.push_back(VariedFile(2));
  for (std::size_t fileIndex = 0; fileIndex < files.size(); ++fileIndex) {
    const std::filesystem::path path = directory.Write("lines.wxf", files[fileIndex]);
    const auto size = static_cast<std::int64_t>(files[fileIndex].size());
    auto probe = OpenReader(path);
    // Marks at a line start are counted too, as ReadAll keeps an entry for them; the number only
    // has to be large enough for the targets to reach past the end.
    const auto lineCount = static_cast<std::int32_t>(ReadAll(*probe, size).size());

    std::vector<std::int32_t> targets(static_cast<std::size_t>(lineCount) + 5);
    std::iota(targets.begin(), targets.end(), -1);
    std::vector<std::int32_t> order = targets;
    std::reverse(order.begin(), order.end());
    // The same targets come three times: rising, falling and shuffled. Rising ones extend what is
    // remembered, the others go back into it.
    targets.insert(targets.end(), order.begin(), order.end());
    std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(fileIndex)));
    targets.insert(targets.end(), order.begin(), order.end());

    const std::size_t smallBlock = size < 2000 ? 5 : 61;
    for (const std::size_t blockSize : {smallBlock, TextFormat::defaultBlockSize}) {
      auto remembering = OpenReader(path, blockSize);
      // The yardstick: it finds each target by reading from the start and uses nothing remembered.
      auto rereading = OpenReader(path, blockSize);
      // Room for eight line starts only: the memory thins out again and again.
      auto thinned = OpenReader(path, blockSize);
      thinned->LimitLineStartMemory(64);
      for (std::size_t step = 0; step < targets.size(); ++step) {
        const std::int32_t target = targets[step];
        SCOPED_TRACE("file " + std::to_string(fileIndex) + " block size " +
                     std::to_string(blockSize) + " step " + std::to_string(step) + " line " +
                     std::to_string(target));
        remembering->SeekToLine(target);
        SeekToLineByRereading(*rereading, target);
        thinned->SeekToLine(target);
        // Positions are compared before any read, so a wrong landing is reported at the seek that
        // caused it.
        ASSERT_EQ(remembering->Tell(), rereading->Tell());
        ASSERT_EQ(thinned->Tell(), rereading->Tell());
        // Read on a little, differently each time, so the next seek starts
        // from a position the stream has not just computed.
        const std::size_t reads = step % 4;
        for (std::size_t read = 0; read < reads; ++read) {
          std::string left;
          std::string right;
          std::string third;
          // The answers must agree as well as the texts, since past the end or at a mark all three
          // give false.
          const bool leftAnswer = remembering->GetLine(left);
          ASSERT_EQ(leftAnswer, rereading->GetLine(right));
          ASSERT_EQ(leftAnswer, thinned->GetLine(third));
          ASSERT_EQ(left, right);
          ASSERT_EQ(third, right);
        }
      }
    }
  }
}

TEST(TextStreamSeekToLine, NextReadIsThatLine) {
  TemporaryDirectory directory;
  const std::filesystem::path path =
      directory.Write("lines.wxf", "one\r\n" + x255 + "\r\nthree\r\nfour");
  RecordingHost host;
  Document document(host);
  document.inputFile = OpenReader(path, 4);
  document.lineNumber = 7;
  struct Target {
    std::int32_t line;
    std::optional<std::string> next;
  };
  const Target targets[] = {{2, x255},   {0, "one"},  {1, "one"},    {-5, "one"}, {3, ""},
                            {5, "four"}, {6, noLine}, {100, noLine}, {4, "three"}};
  for (const Target& target : targets) {
    SCOPED_TRACE("line " + std::to_string(target.line));
    EXPECT_TRUE(document.SeekToLine(target.line));
    // SeekToLine moves only the file position. The caller has to set lineNumber itself, even after
    // a seek past the end, which also answers true.
    EXPECT_EQ(document.lineNumber, 7);
    std::string text;
    const bool answer = document.ReadLine(text);
    EXPECT_EQ(answer ? std::optional<std::string>(text) : noLine, target.next);
    // ReadLine has counted where it gave a line; put back so that the next round starts from 7
    // again.
    document.lineNumber = 7;
  }
}

// --- Put-back ----------------------------------------------------------------------

class PutBack : public ::testing::Test {
 protected:
  // Block size 3 makes nearly every put-back cross a buffer boundary. The count starts at 0, so
  // the first line read is number 1.
  void Open(const std::string& bytes) {
    document.inputFile = OpenReader(directory.Write("lines.wxf", bytes), 3);
    document.lineNumber = 0;
  }
  std::string Read() {
    std::string text;
    EXPECT_TRUE(document.ReadLine(text));
    return text;
  }

  // Members are destroyed in reverse order: the document goes first, while the host it refers to
  // and the directory with its open file still exist.
  TemporaryDirectory directory;
  RecordingHost host;
  Document document{host};
};

TEST_F(PutBack, OneLineByDecrement) {
  Open("first\r\nsecond line\r\n" + x255 + "\r\nlast");
  EXPECT_EQ(Read(), "first");
  for (const std::string& expected :
       {std::string("second line"), x255, std::string(""), std::string("last")}) {
    // Position and number belong together: a put-back has to restore both, or later line numbers
    // are off.
    const std::int32_t number = document.lineNumber;
    const std::int64_t position = document.inputFile->Tell();
    ASSERT_GE(position, 0);
    EXPECT_EQ(Read(), expected);
    document.inputFile->Seek(position);
    --document.lineNumber;
    EXPECT_EQ(Read(), expected);
    // Two reads and one decrement leave the count one higher, as if the line had been read once.
    EXPECT_EQ(document.lineNumber, number + 1);
  }
}

TEST_F(PutBack, AnyNumberOfLinesByValue) {
  Open("a\r\n\r\n\r\nb\r\nc");
  EXPECT_EQ(Read(), "a");
  const std::int32_t saved = document.lineNumber;
  const std::int64_t position = document.inputFile->Tell();
  std::string text;
  // Four of the six reads give lines and two fail at the end, so the count stands at 5. Taking off
  // one per call would give -1; only the saved value 1 is right.
  for (int read = 0; read < 6; ++read)
    document.ReadLine(text);  // over the end
  document.inputFile->Seek(position);
  document.lineNumber = saved;
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(document.lineNumber, 2);
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(Read(), "b");
  EXPECT_EQ(document.lineNumber, 4);
}

// The readers built on put-back leave the cursor where it was.
TEST_F(PutBack, PrototypeFollowsLeavesTheCursor) {
  Open(CrLf({"@end;", "", "", "@begin UserFunction \"Prototype for f()\"", "@end;",
             "@begin UserFunction g", "@end;", "", "   "}));
  struct Step {
    std::int32_t skipTo;  // lines to read first
    bool follows;
  };
  for (const Step step : {Step{1, true}, Step{5, false}, Step{7, false}, Step{9, false}}) {
    SCOPED_TRACE("after line " + std::to_string(step.skipTo));
    document.SeekToLine(step.skipTo + 1);
    // Set by hand, because SeekToLine leaves the number alone.
    document.lineNumber = step.skipTo;
    EXPECT_EQ(document.PrototypeFollows(), step.follows);
    EXPECT_EQ(document.lineNumber, step.skipTo);
    std::string text;
    const bool answer = document.ReadLine(text);
    EXPECT_EQ(answer, step.skipTo < 9);
    if (answer) {
      EXPECT_EQ(document.lineNumber, step.skipTo + 1);
    }
  }
}

TEST_F(PutBack, FindFirstFunctionStopsBeforeTheBeginLine) {
  Open(CrLf(
      {"@begin Form x", "@end;", "@begin UserFunction a b", "", "@begin UserFunction f", "@end;"}));
  ASSERT_TRUE(document.FindFirstFunction());
  EXPECT_EQ(document.lineNumber, 4);
  EXPECT_EQ(Read(), "@begin UserFunction f");
  EXPECT_EQ(document.lineNumber, 5);
}

TEST_F(PutBack, ReadersAtTheEndOfTheFileAnswerFalse) {
  Open("@begin UserFunction f\r\n\r\n\r\n");
  EXPECT_EQ(Read(), "@begin UserFunction f");
  // The old text is itself a begin line, so a reader that looked at it after a failed read would
  // wrongly answer true.
  std::string line = "@begin UserFunction stale";
  EXPECT_FALSE(document.PrototypeFollows());
  EXPECT_FALSE(document.NextBeginLine(line));
  // Filled in again, since the call before may have changed it.
  line = "@begin UserFunction stale";
  EXPECT_FALSE(document.NextBeginLine(line));
  EXPECT_FALSE(document.SkipToEnd());
  EXPECT_FALSE(document.FindFirstFunction());
}

// --- Writing -----------------------------------------------------------------------

struct WriteCase {
  const char* name;
  // One PutText call per entry; the calls join without anything between them.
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
    // The same path serves each block size, so each opening has to replace what the round before
    // wrote.
    const std::filesystem::path path = directory / "out.wxf";
    TextWriter stream(RealFileSystem::Instance().OpenForWriting(path), blockSize);
    for (const std::string& text : row.texts)
      EXPECT_TRUE(stream.PutText(text));
    // Closed before the bytes are read back, because the last ones may still be in the buffer.
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(ReadFileBytes(path), row.bytes);
  }
}

// Only LF is changed, so writing and reading are not mirror images: a lone CR is written as it
// stands but vanishes when read. The limit of 255 does not apply to writing either; the two texts
// of LongLines form one line of 300.
INSTANTIATE_TEST_SUITE_P(
    TextStream, WriteTranslation,
    ::testing::Values(WriteCase{"Line", {"abc\n"}, "abc\r\n"},
                      WriteCase{"CarriageReturnUnchanged", {"a\rb\n", "\r"}, "a\rb\r\n\r"},
                      WriteCase{"NoLineFeed", {"abc"}, "abc"},
                      WriteCase{"Nul", {std::string("a\0b\n", 4)}, std::string("a\0b\r\n", 5)},
                      WriteCase{"Empty", {}, ""},
                      WriteCase{"LongLines",
                                {std::string(255, 'q'), std::string(45, 'q') + "\n\n"},
                                std::string(300, 'q') + "\r\n\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(TextStreamOpen, ReadingNeedsAnExistingRegularFile) {
  TemporaryDirectory directory;
  // On POSIX systems a directory can be opened read-only, so an opening that succeeds does not yet
  // mean a file that can be read.
  std::filesystem::create_directory(directory / "folder.wxf");
  EXPECT_EQ(TextReader::Open(RealFileSystem::Instance(), directory / "absent.wxf"), nullptr);
  EXPECT_EQ(TextReader::Open(RealFileSystem::Instance(), directory / "folder.wxf"), nullptr);
}

TEST(TextStreamOpen, WritingTruncatesOrCreates) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("old.wxf", "a much longer old content");
  auto stream = TextWriter::Open(RealFileSystem::Instance(), path);
  ASSERT_NE(stream, nullptr);
  // Shorter than the old content, so anything left of that would show after "new\r\n".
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
  // True if at least one of the many PutText calls should answer false.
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
  // Set before the file is opened, as the fault names the kind of opening it applies to.
  fileSystem.Fail(row.fault);
  auto stream = TextWriter::Open(fileSystem, directory / "out.wxf");
  ASSERT_NE(stream, nullptr);
  bool putTextFailed = false;
  // 99 characters and the LF go out as 101 bytes, so the 3000 lines make 303000 bytes in the file.
  const std::string line(99, 'l');
  for (int count = 0; count < 3000; ++count) {  // about 300 KiB, several blocks
    // Goes on after a failure, so Sync and Close are also tested on a stream that was written to
    // after the error.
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

// With nullopt for after, writing itself has no limit, and only the sync or the close fails.
FaultyFileSystem::FileFault WriteFault(std::optional<std::int64_t> after, bool sync, bool close) {
  FaultyFileSystem::FileFault fault;
  fault.opening = FileOperation::openForWriting;
  fault.writeFailsAfter = after;
  fault.syncFails = sync;
  fault.closeFails = close;
  return fault;
}

// For ShortWriteInTheLastBlock the limit of 299990 bytes must fall in the part still buffered when
// the loop ends, or a PutText would already fail. It therefore depends on the line length, the
// line count and the default block size together. CloseFails shows that a Sync that succeeded does
// not make up for an unchecked Close.
INSTANTIATE_TEST_SUITE_P(
    TextStream, WriteFaults,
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

// --- Fingerprint ---------------------------------------------------------------------

TEST(Fingerprint, DoesNotDependOnHowTheBytesAreFed) {
  const std::string bytes = VariedFile(3);
  FingerprintBuilder whole;
  whole.Add(bytes);
  // The sizes include 1 and some that do not divide one another, so the cuts fall at ever
  // different places.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{13}}) {
    FingerprintBuilder pieces;
    for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
      pieces.Add(std::string_view(bytes).substr(offset, piece));
    }
    // Finish is called on the same builder in each round, so it must give its result without using
    // up or changing the state.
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
  // From no read at all to far more than the file has lines. Seed 4 gives no marks, so the loop
  // stops early only at the end of the file.
  for (const int reads : {0, 1, 50, 100000}) {
    auto stream = OpenReader(path, 7);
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
    // Block sizes from 1 to 100, with the generator carried on, so each round has another pattern
    // of seeks and reads.
    auto stream = OpenReader(path, 1 + random() % 100);
    std::string line;
    for (int step = 0; step < 200; ++step) {
      if (random() % 5 == 0) {
        // The added 1 lets the seek reach the very end as well.
        stream->Seek(static_cast<std::int64_t>(random() % (bytes.size() + 1)));
      } else {
        // The answer does not matter here; a false at the end is just one more state to take the
        // fingerprint from.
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
  // Flips the lowest bit of the middle byte, which surely changes it and leaves the length alone.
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
  // Marks count only when some other byte comes after them, and a line end is enough. "a\x1A\x1A"
  // has nothing but marks up to its end, so it gives false, while "a\x1A\r\n" gives true.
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
    // Fed byte by byte, so the mark and the byte after it arrive in separate calls and the builder
    // has to remember the mark between them.
    for (const char byte : row.bytes)
      builder.Add(std::string_view(&byte, 1));
    EXPECT_EQ(builder.Finish().innerEndOfFileMark, row.inner) << Escaped(row.bytes);
  }
}

}  // namespace
}  // namespace dravik
