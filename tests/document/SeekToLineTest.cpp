// SPDX-License-Identifier: BSD-2-Clause
// The one home of "the remembered SeekToLine lands where rereading from the
// start does": on generated files full of the byte patterns that make line
// counting hard, with random operations; on fixed cases at every target;
// on varied files with targets in any order; each with the line-start
// memory as it comes and thinned to eight entries. Any difference in the
// position afterwards or in the lines read next is a fault of the line
// memory.
#include "Bytes.h"
#include "Listing.h"
#include "RandomPicks.h"
#include "Readers.h"
#include "TemporaryDirectory.h"
#include "load/TextReader.h"
#include "save/TextWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace dravik {
namespace {

// Physical line lengths around the 255-character limit and its multiples.
constexpr std::array<int, 12> edgeLengths{0, 1, 2, 253, 254, 255, 256, 509, 510, 511, 600, 765};

// Line ends as they occur in the wild and in damaged files: CR runs, a CR
// without LF (which joins two lines), a 0x1A right before the LF.
constexpr std::array<std::string_view, 8> lineEnds{"\n", "\r\n", "\r\r\n", "\r\r\r\n",
                                                   "\r", "\r\r", "\x1A\n", "\r\x1A"};

std::string NastyLine(std::mt19937& random) {
  std::string line;
  if (Chance(random, 8))
    line.push_back('\x1A');  // a 0x1A at the start of a line
  const int length = Chance(random, 30) ? edgeLengths[Pick(random, 0, edgeLengths.size() - 1)]
                                        : Pick(random, 0, 90);
  for (int index = 0; index < length; ++index) {
    const int kind = Pick(random, 1, 1000);
    if (kind <= 4) {
      line.push_back('\x1A');
    } else if (kind <= 8) {
      line.push_back('\0');
    } else if (kind <= 14) {
      line.push_back('\r');
    } else {
      line.push_back(static_cast<char>('a' + index % 26));
    }
  }
  return line;
}

// A file of random nasty lines; one in twenty is empty.
std::string NastyFile(std::mt19937& random) {
  if (Chance(random, 5))
    return {};
  std::string bytes;
  const int lines = Pick(random, 1, 150);
  for (int index = 0; index < lines; ++index) {
    bytes += NastyLine(random);
    if (index + 1 < lines || Chance(random, 60))
      bytes += Chance(random, 70) ? lineEnds[Pick(random, 0, 1)]
                                  : lineEnds[Pick(random, 0, lineEnds.size() - 1)];
  }
  if (Chance(random, 15))
    bytes.push_back('\x1A');  // the old end-of-file mark
  return bytes;
}

// The reader under test; lineStartMemory 0 leaves its memory as it comes.
std::unique_ptr<ReaderWithParts> OpenWithBlockSize(const std::filesystem::path& path,
                                                   std::size_t blockSize,
                                                   std::size_t lineStartMemory = 0) {
  return OpenReaderWithParts(
      path, blockSize, lineStartMemory != 0 ? lineStartMemory : LineStartIndex::defaultMemoryBytes);
}

// The lines a read from the start delivers before its first false.
std::int32_t LinesBeforeFirstFailure(TextReader& stream) {
  stream.Seek(0);
  std::string line;
  std::int32_t count = 0;
  while (stream.GetLine(line))
    ++count;
  return count;
}

// Drives the stream under test and the reference with the same random
// operations and reports the first difference, with all it takes to replay.
class Comparison {
 public:
  Comparison(unsigned seed, std::size_t blockSize, std::string bytes, TextReader& tested,
             TextReader& reference)
      : seed_(seed),
        blockSize_(blockSize),
        bytes_(std::move(bytes)),
        tested_(tested),
        reference_(reference) {}

  bool SeekToLine(std::int32_t n) {
    log_ << "SeekToLine(" << n << ") ";
    tested_.SeekToLine(n);
    SeekToLineByRereading(reference_, n);
    return SamePosition();
  }

  bool Seek(std::int64_t offset) {
    log_ << "Seek(" << offset << ") ";
    tested_.Seek(offset);
    reference_.Seek(offset);
    return SamePosition();
  }

  // The loader reads by GetLineText, the save by GetLine: both must keep
  // the line memory right, so the tested stream takes either at random.
  bool GetLines(int count) {
    log_ << "GetLine x" << count << " ";
    for (int index = 0; index < count; ++index) {
      std::string testedLine = "stale";
      std::string referenceLine = "stale";
      const bool asText = std::bernoulli_distribution(0.5)(readKinds_);
      bool testedRead = false;
      if (asText) {
        std::string_view text;
        testedRead = tested_.GetLineText(text);
        testedLine = text;
      } else {
        testedRead = tested_.GetLine(testedLine);
      }
      const bool referenceRead = reference_.GetLine(referenceLine);
      if (asText && referenceRead && referenceLine.ends_with('\n'))
        referenceLine.pop_back();
      if (testedRead != referenceRead || (testedRead && testedLine != referenceLine)) {
        std::ostringstream difference;
        difference << (asText ? "GetLineText " : "GetLine ") << index + 1 << " of " << count
                   << " after the last operation\n"
                   << "  remembering: " << testedRead << " \"" << Escaped(testedLine) << "\"\n"
                   << "  rereading:   " << referenceRead << " \"" << Escaped(referenceLine) << "\"";
        Fail(difference.str());
        return false;
      }
      if (!SamePosition())
        return false;
    }
    return true;
  }

  std::int64_t Tell() const { return reference_.Tell(); }

 private:
  bool SamePosition() {
    if (tested_.Tell() == reference_.Tell())
      return true;
    std::ostringstream difference;
    difference << "Tell after the last operation\n  remembering: " << tested_.Tell()
               << "\n  rereading:   " << reference_.Tell();
    Fail(difference.str());
    return false;
  }

  void Fail(const std::string& difference) {
    std::ostringstream failure;
    failure << "seed " << seed_ << ", block size " << blockSize_ << ", file of " << bytes_.size()
            << " bytes";
    if (bytes_.size() <= 3000)
      failure << ": \"" << Escaped(bytes_) << "\"";
    failure << "\noperations: " << log_.str() << "\n" << difference;
    ADD_FAILURE() << failure.str();
  }

  unsigned seed_;
  std::size_t blockSize_;
  std::string bytes_;
  TextReader& tested_;
  TextReader& reference_;
  std::mt19937 readKinds_{seed_};
  std::ostringstream log_;
};

// One random run: forward and backward targets, repeats, 0 and 1, targets
// past the end, reads between the seeks as the save does, and now and then a
// Seek back to a position seen earlier, as the loader's put-back does.
bool RunOperations(std::mt19937& random, Comparison& comparison, std::int32_t lineCount) {
  std::int32_t lastTarget = 1;
  std::vector<std::int64_t> positionsSeen{0};
  for (int step = 0; step < 40; ++step) {
    const int kind = Pick(random, 1, 100);
    if (kind <= 8) {
      const std::int64_t offset = positionsSeen[Pick(random, 0, positionsSeen.size() - 1)];
      if (!comparison.Seek(offset))
        return false;
    } else {
      std::int32_t target = 0;
      const int where = Pick(random, 1, 12);
      if (where == 1) {
        target = Pick(random, -3, 1);
      } else if (where == 2) {
        target = lastTarget;
      } else if (where == 3) {
        target = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            std::int64_t{lastTarget} + Pick(random, -2, 2), INT_MIN, INT_MAX));
      } else if (where == 4) {
        target = lineCount + Pick(random, 0, 3);
      } else if (where == 5) {
        target = lineCount + Pick(random, 4, 200);
      } else if (where == 6) {
        target = Chance(random, 50) ? INT_MAX : INT_MIN;
      } else {
        target = Pick(random, 1, lineCount + 1);
      }
      lastTarget = target;
      if (!comparison.SeekToLine(target))
        return false;
    }
    const int reads = Chance(random, 15) ? Pick(random, 20, 70) : Pick(random, 0, 5);
    if (!comparison.GetLines(reads))
      return false;
    positionsSeen.push_back(comparison.Tell());
  }
  return true;
}

constexpr std::array<std::size_t, 3> blockSizes{7, 64, TextFormat::defaultBlockSize};

void RandomOperationsOnNastyFiles(std::size_t lineStartMemory) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Path() / "nasty.wxf";
  for (unsigned seed = 1; seed <= 120; ++seed) {
    std::mt19937 random(seed);
    const std::string bytes = NastyFile(random);
    WriteFileBytes(path, bytes);
    for (const std::size_t blockSize : blockSizes) {
      std::unique_ptr<ReaderWithParts> tested = OpenWithBlockSize(path, blockSize, lineStartMemory);
      // The reference reads in large blocks: offsets do not depend on them.
      std::unique_ptr<ReaderWithParts> reference =
          OpenWithBlockSize(path, TextFormat::defaultBlockSize);
      ASSERT_TRUE(tested && reference) << "seed " << seed;
      const std::int32_t lineCount = LinesBeforeFirstFailure(*reference);
      reference->Seek(0);
      std::mt19937 operations(seed * 7919 + static_cast<unsigned>(blockSize));
      Comparison comparison(seed, blockSize, bytes, *tested, *reference);
      if (!RunOperations(operations, comparison, lineCount))
        return;  // the first difference says it all
    }
  }
}

// The readers as the save opens them, on the fixed cases one by one, each
// target after a fresh open and after a read through the whole file.
void EveryTargetOfTheFixedCases(std::size_t lineStartMemory) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string letters255(255, 'x');
  const std::vector<Case> cases{
      {"empty file", ""},
      {"no final line end", "abc\ndef"},
      {"lines of 254, 255, 256 and 600 characters", std::string(254, 'a') + "\r\n" + letters255 +
                                                        "\r\n" + std::string(256, 'b') + "\n" +
                                                        std::string(600, 'c') + "\n"},
      {"0x1A at a line start", "one\n\x1Atwo\nthree\n"},
      {"0x1A in the middle of a line", "one\ntw\x1Ao\nthree\n"},
      {"0x1A as the last byte", "one\ntwo\n\x1A"},
      {"0x1A twice at the end", "one\ntwo\n\x1A\x1A"},
      {"runs of CR and CR CR LF", "a\r\r\r\rb\r\r\nc\r\nd\r"},
      {"lone LF and CR LF mixed", "a\nb\r\nc\n\r\n\n"},
      {"NUL bytes", std::string("a\0b\n\0\n\0", 7)},
      {"CR before 0x1A at the end", "x\r\x1A"},
  };
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Path() / "fixed.wxf";
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    WriteFileBytes(path, testCase.bytes);
    ASSERT_EQ(ReadFileBytes(path).value_or(""), testCase.bytes);
    for (const std::size_t blockSize : blockSizes) {
      std::unique_ptr<ReaderWithParts> probe = OpenWithBlockSize(path, blockSize);
      ASSERT_TRUE(probe);
      const std::int32_t lineCount = LinesBeforeFirstFailure(*probe);
      for (std::int32_t target = 0; target <= lineCount + 3; ++target) {
        for (const bool readThroughFirst : {false, true}) {
          std::unique_ptr<ReaderWithParts> tested =
              OpenWithBlockSize(path, blockSize, lineStartMemory);
          std::unique_ptr<ReaderWithParts> reference =
              OpenWithBlockSize(path, TextFormat::defaultBlockSize);
          if (readThroughFirst)
            LinesBeforeFirstFailure(*tested);
          Comparison comparison(0, blockSize, testCase.bytes, *tested, *reference);
          if (!comparison.SeekToLine(target) || !comparison.GetLines(4))
            return;
        }
      }
    }
  }
}

// Targets in order, in reverse and shuffled, with a few reads between.
void TargetsInAnyOrderOnVariedFiles(std::size_t lineStartMemory) {
  TemporaryDirectory directory;
  for (unsigned seed = 1; seed <= 2; ++seed) {
    const std::string bytes = VariedFile(seed);
    const std::filesystem::path path = directory.Write("lines.wxf", bytes);
    const std::int32_t lineCount = LinesBeforeFirstFailure(*OpenReader(path));
    std::vector<std::int32_t> targets(static_cast<std::size_t>(lineCount) + 5);
    std::iota(targets.begin(), targets.end(), -1);
    std::vector<std::int32_t> order = targets;
    std::reverse(order.begin(), order.end());
    targets.insert(targets.end(), order.begin(), order.end());
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    targets.insert(targets.end(), order.begin(), order.end());
    for (const std::size_t blockSize : {std::size_t{61}, TextFormat::defaultBlockSize}) {
      std::unique_ptr<ReaderWithParts> tested = OpenWithBlockSize(path, blockSize, lineStartMemory);
      std::unique_ptr<TextReader> reference = OpenReader(path, blockSize);
      Comparison comparison(seed, blockSize, bytes, *tested, *reference);
      for (std::size_t step = 0; step < targets.size(); ++step) {
        // Read on a little, differently each time, so the next seek starts
        // from a position the reader has not just computed.
        if (!comparison.SeekToLine(targets[step]) ||
            !comparison.GetLines(static_cast<int>(step % 4)))
          return;
      }
    }
  }
}

enum class Proof { randomOperationsOnNastyFiles, everyTargetOfTheFixedCases, targetsInAnyOrder };

struct ProofCase {
  const char* name;
  Proof proof;
  std::size_t lineStartMemory;  // 0: as it comes
};

void PrintTo(const ProofCase& row, std::ostream* stream) {
  *stream << row.name;
}

class RememberedSeekToLine : public ::testing::TestWithParam<ProofCase> {};

TEST_P(RememberedSeekToLine, LandsWhereRereadingFromTheStartLands) {
  const ProofCase& row = GetParam();
  switch (row.proof) {
    case Proof::randomOperationsOnNastyFiles:
      RandomOperationsOnNastyFiles(row.lineStartMemory);
      break;
    case Proof::everyTargetOfTheFixedCases:
      EveryTargetOfTheFixedCases(row.lineStartMemory);
      break;
    case Proof::targetsInAnyOrder:
      TargetsInAnyOrderOnVariedFiles(row.lineStartMemory);
      break;
  }
}

// 64 bytes hold eight line starts: the memory thins out again and again.
INSTANTIATE_TEST_SUITE_P(
    SeekToLine, RememberedSeekToLine,
    ::testing::Values(
        ProofCase{"RandomOperationsOnNastyFiles", Proof::randomOperationsOnNastyFiles, 0},
        ProofCase{"RandomOperationsOnNastyFilesThinnedMemory", Proof::randomOperationsOnNastyFiles,
                  64},
        ProofCase{"EveryTargetOfTheFixedCases", Proof::everyTargetOfTheFixedCases, 0},
        ProofCase{"EveryTargetOfTheFixedCasesThinnedMemory", Proof::everyTargetOfTheFixedCases, 64},
        ProofCase{"TargetsInAnyOrderOnVariedFiles", Proof::targetsInAnyOrder, 0},
        ProofCase{"TargetsInAnyOrderOnVariedFilesThinnedMemory", Proof::targetsInAnyOrder, 64}),
    [](const ::testing::TestParamInfo<ProofCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dravik
