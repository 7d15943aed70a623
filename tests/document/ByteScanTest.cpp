// SPDX-License-Identifier: BSD-2-Clause
// The block scans against the plain byte-by-byte answers, on every short
// text over the bytes that matter, so every position relative to the
// sixteen-byte steps is met.
#include "load/ByteScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace dravik {
namespace {

std::size_t PlainFind(std::string_view text, bool lookForMark) {
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '\n' || text[index] == '\r' || (lookForMark && text[index] == '\x1A'))
      return index;
  }
  return text.size();
}

std::size_t PlainSkip(std::string_view text, std::size_t index) {
  while (index < text.size() && (text[index] == ' ' || text[index] == '\t'))
    ++index;
  return index;
}

TEST(ByteScan, AgreesWithTheByteByByteAnswers) {
  constexpr char alphabet[] = {'a', ' ', '\t', '\r', '\n', '\x1A', '\0', '\xFF'};
  std::mt19937 random(3);
  for (int round = 0; round < 20000; ++round) {
    const auto length = std::uniform_int_distribution<std::size_t>(0, 70)(random);
    // Mostly one kind of run with a few others, as real lines are.
    const int common = std::uniform_int_distribution<int>(0, 7)(random);
    std::string text(length, alphabet[common]);
    for (char& byte : text) {
      if (std::uniform_int_distribution<int>(1, 100)(random) <= 15)
        byte = alphabet[std::uniform_int_distribution<int>(0, 7)(random)];
    }
    // Every CR before an LF now and then, as a clean range has them.
    if (round % 3 == 0) {
      for (std::size_t index = 0; index + 1 < text.size(); ++index) {
        if (text[index] == '\r')
          text[index + 1] = '\n';
        else if (text[index + 1] == '\n')
          text[index + 1] = 'a';
      }
      if (!text.empty() && text.back() == '\r')
        text.back() = 'a';
    }
    SCOPED_TRACE("round " + std::to_string(round));
    for (const bool mark : {false, true}) {
      EXPECT_EQ(FindLineEndOrMark(text.data(), text.data() + text.size(), mark) - text.data(),
                static_cast<std::ptrdiff_t>(PlainFind(text, mark)));
    }
    const auto from = std::uniform_int_distribution<std::size_t>(0, length)(random);
    EXPECT_EQ(SkipBlanksAndTabs(text, from), PlainSkip(text, from));
  }
}

}  // namespace
}  // namespace dravik
