// SPDX-License-Identifier: BSD-2-Clause
// Names as text and back: every byte survives list output read as a LIST.

#include "NameText.h"

#include <gtest/gtest.h>

#include <string>

namespace dravik::cli {
namespace {

// The byte stands between two letters, and the "b" after it is itself a hex digit, so a parser
// taking more than two digits after \x would swallow it and fail the comparison.
TEST(NameTextTest, EveryByteRoundTripsAndPrintsSafely) {
  // An int counter, since an unsigned char would wrap from 255 to 0 and the loop would not end.
  for (int value = 0; value < 256; ++value) {
    const std::string name = "a" + std::string(1, static_cast<char>(value)) + "b";
    const std::string text = EscapedName(name);
    // Nothing a terminal acts on: no C0 or C1 control, no DEL.
    for (std::size_t index = 0; index < text.size(); ++index) {
      // Where char is signed, 0xE9 would be negative and count as below 0x20 without this cast.
      const auto byte = static_cast<unsigned char>(text[index]);
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << value;
      // UTF-8 writes U+0080 to U+009F as C2 80 to C2 9F, so a C1 control shows as this pair; C2
      // A0, the no-break space, passes.
      EXPECT_FALSE(byte == 0xC2 && index + 1 < text.size() &&
                   static_cast<unsigned char>(text[index + 1]) <= 0x9F)
          << value;
    }
    const ParsedName parsed = ParseListedName(text);
    EXPECT_EQ(parsed.error, "") << value;
    EXPECT_EQ(parsed.bytes, name) << value;
  }
}

TEST(NameTextTest, EscapesAsTheListShowsThem) {
  // The length 10 keeps the final NUL, at which a plain C string would end.
  EXPECT_EQ(EscapedName(std::string("\x1B[2J\\\x7F\x9F\xA0\xE9\0", 10)),
            "\\x1b[2J\\x5c\\x7f\\x9f\xC2\xA0\xC3\xA9\\x00");
}

struct ParseCase {
  const char* name;
  std::string line;
  std::string bytes;
  // Empty where the line must parse; otherwise bytes is not compared.
  std::string error;
};

class ParseListedNameTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseListedNameTest, BytesOrError) {
  const ParsedName parsed = ParseListedName(GetParam().line);
  EXPECT_EQ(parsed.error, GetParam().error);
  if (GetParam().error.empty()) {
    EXPECT_EQ(parsed.bytes, GetParam().bytes);
  }
}

// A backslash without a lower-case x and two hex digits stands for itself. C1 81 would decode to
// 0x41, a letter that needs one byte, so it is refused as malformed; C4 80 is U+0100, the first
// character past the limit.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseListedNameTest,
    ::testing::Values(ParseCase{"UpperCaseHex", "\\x1B\\xE9", "\x1B\xE9", ""},
                      ParseCase{"BackslashAlone", "a\\b", "a\\b", ""},
                      ParseCase{"BackslashAtTheEnd", "a\\", "a\\", ""},
                      ParseCase{"ShortEscape", "a\\x4", "a\\x4", ""},
                      ParseCase{"NotHex", "\\xg0", "\\xg0", ""},
                      ParseCase{"UpperCaseX", "\\X41", "\\X41", ""},
                      ParseCase{"Latin1Letters", "caf\xC3\xA9 \xC2\xA0", "caf\xE9 \xA0", ""},
                      ParseCase{"RawLatin1Byte", "caf\xE9", "", "is not UTF-8"},
                      ParseCase{"LeadByteAtTheEnd", "caf\xC3", "", "is not UTF-8"},
                      ParseCase{"OverlongForm", "\xC1\x81", "", "is not UTF-8"},
                      ParseCase{"LoneContinuationByte", "\x80", "", "is not UTF-8"},
                      ParseCase{"BeyondLatin1TwoBytes", "\xC4\x80", "",
                                "holds a character beyond U+00FF"},
                      ParseCase{"EuroSign", "\xE2\x82\xAC", "", "holds a character beyond U+00FF"},
                      ParseCase{"Emoji", "\xF0\x9F\x98\x80", "", "holds a character beyond U+00FF"},
                      ParseCase{"TruncatedThreeBytes", "\xE2\x82", "", "is not UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravik::cli
