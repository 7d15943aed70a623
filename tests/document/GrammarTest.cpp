// SPDX-License-Identifier: BSD-2-Clause
// The line grammar: the token split, begin and end lines, prototype names,
// and the collation of display names.

#include "Listing.h"
#include "load/Grammar.h"
#include "order/FunctionList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravik {
namespace {

using Tokens = std::vector<std::string>;

// Puts tables of short texts through the token split, the begin, end and prototype checks and the
// comparison of display names, and holds each result against an answer written by hand. The line
// and prototype rows follow from the split rows: white space outside quotes separates tokens, and
// quotes drop away but keep what they enclose together. The checks then count and compare whole
// tokens, with letter case mattering.
struct SplitCase {
  const char* name;
  std::string text;
  Tokens tokens;
};

void PrintTo(const SplitCase& row, std::ostream* stream) {
  *stream << row.name;
}

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, GivesTheTokens) {
  EXPECT_EQ(SplitTokens(GetParam().text), GetParam().tokens);
}

// Quotes do not end a token: ab"c d"e gives the one token abc de. Some literals are cut after a
// hex escape, because \x1b followed directly by a b would be read as one longer escape.
INSTANTIATE_TEST_SUITE_P(
    Grammar, Split,
    ::testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"OnlyWhiteSpace", " \t\r\v\f ", {}},
        SplitCase{"Blanks", "a b  c", {"a", "b", "c"}},
        SplitCase{"EveryWhiteSpaceSeparates", "\ta\rb\vc\fd ", {"a", "b", "c", "d"}},
        SplitCase{"OtherControlsDoNotSeparate",
                  "a\x1b"
                  "b a\xA0"
                  "b",
                  {"a\x1b"
                   "b",
                   "a\xA0"
                   "b"}},
        SplitCase{"NulIsNoWhiteSpace", std::string("a\0b c", 5), {std::string("a\0b", 3), "c"}},
        SplitCase{"QuotedStretchInsideAWord", "ab\"c d\"e", {"abc de"}},
        SplitCase{"SingleQuotes", "'a  b' c", {"a  b", "c"}},
        SplitCase{"EmptyQuotesStandingAlone", "a \"\" ''", {"a", "", ""}},
        SplitCase{"EmptyQuotesInsideAWord", "a\"\"b", {"ab"}},
        SplitCase{"UnclosedQuoteRunsToTheEnd", "a \"b c ", {"a", "b c "}},
        SplitCase{"LoneQuoteIsAnEmptyToken", "a '", {"a", ""}},
        SplitCase{"OtherQuoteInsideQuotes", "\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
        SplitCase{"AdjacentStretches", "\"a\"'b'c", {"abc"}},
        SplitCase{"WhiteSpaceInsideQuotesKept", "\"\t\r\"", {"\t\r"}},
        SplitCase{"ManyTokens",
                  "1 2 3 4 5 6 7 8 9 10",
                  {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

struct BeginCase {
  const char* name;
  std::string line;
  bool isBegin;
  std::string nameAfter;  // the line afterwards: the name, or the line itself
};

void PrintTo(const BeginCase& row, std::ostream* stream) {
  *stream << row.name;
}

class BeginLine : public ::testing::TestWithParam<BeginCase> {};

TEST_P(BeginLine, AnswersAndYieldsTheName) {
  // A copy, because IsBeginLine puts the name in place of the line when it answers true. On false
  // the line must come back untouched.
  std::string line = GetParam().line;
  EXPECT_EQ(IsBeginLine(line), GetParam().isBegin);
  EXPECT_EQ(line, GetParam().nameAfter);
}

BeginCase NotBegin(const char* name, std::string line) {
  return {name, line, false, line};
}

// A begin line has exactly three tokens, so a name with a blank needs quotes: a b unquoted makes
// four. An empty quoted name still counts as the third token, and the name is then empty.
INSTANTIATE_TEST_SUITE_P(
    Grammar, BeginLine,
    ::testing::Values(BeginCase{"Plain", "@begin UserFunction Form1()", true, "Form1()"},
                      BeginCase{"DoubleQuotedName", "@begin UserFunction \"Prototype for a b()\"",
                                true, "Prototype for a b()"},
                      BeginCase{"SingleQuotedName", "@begin UserFunction 'Prototype for a b()'",
                                true, "Prototype for a b()"},
                      BeginCase{"WhiteSpaceAround", " \t@begin\tUserFunction   f  \r", true, "f"},
                      BeginCase{"EmptyQuotedName", "@begin UserFunction \"\"", true, ""},
                      NotBegin("UnquotedBlankMakesFourTokens", "@begin UserFunction a b"),
                      NotBegin("TwoTokens", "@begin UserFunction"),
                      NotBegin("FourthToken", "@begin UserFunction f ;"),
                      NotBegin("LetterCaseOfBegin", "@Begin UserFunction f"),
                      NotBegin("LetterCaseOfUserFunction", "@begin userFunction f"),
                      NotBegin("OtherBlock", "@begin Form Form1"), NotBegin("Blanks", "   "),
                      NotBegin("Empty", "")),
    [](const ::testing::TestParamInfo<BeginCase>& info) { return info.param.name; });

TEST(Grammar, EndLine) {
  struct Row {
    std::string line;
    bool isEnd;
  };
  // The whole line must be the single token @end; so quotes around it do no harm, but a second
  // token or one more semicolon does.
  const Row rows[] = {{"@end;", true},    {"  @end;\t", true}, {"\"@end;\"", true},
                      {"@end; x", false}, {"@end;;", false},   {"@end", false},
                      {"@END;", false},   {"", false},         {"   ", false},
                      {"x @end;", false}};
  for (const Row& row : rows)
    EXPECT_EQ(IsEndLine(row.line), row.isEnd) << row.line;
}

// Indentation of every length and kind, around the sixteen-byte steps the
// scan for the first token takes: the keyword is found wherever it starts.
TEST(Grammar, KeywordLinesAfterAnyIndentation) {
  const std::string kinds[] = {" ", "\t", " \t", "\r\v\f ", "  \v"};
  for (const std::string& kind : kinds) {
    // Lengths up to 40 go past two steps of sixteen bytes, so the keyword starts at every place
    // within a step.
    for (std::size_t length = 0; length <= 40; ++length) {
      std::string indent;
      // A kind of several bytes can overshoot, and resize cuts it back: three bytes of blank and
      // tab come from four.
      while (indent.size() < length)
        indent += kind;
      indent.resize(length);
      SCOPED_TRACE("indentation of " + std::to_string(length));
      EXPECT_TRUE(IsEndLine(indent + "@end;"));
      EXPECT_TRUE(IsEndLine(indent + "\"@end;\"" + indent));
      EXPECT_FALSE(IsEndLine(indent + "x@end;"));
      EXPECT_FALSE(IsEndLine(indent));
      std::string name = "unchanged";
      // The blank before UserFunction keeps the tokens apart when the indentation is empty.
      EXPECT_TRUE(BeginLineName(indent + "@begin" + indent + " UserFunction f", name));
      EXPECT_EQ(name, "f");
      // Without the @ this is no begin line, and the name must still be the f from the call
      // before.
      EXPECT_FALSE(BeginLineName(indent + "begin UserFunction f", name));
      EXPECT_EQ(name, "f");
    }
  }
}

TEST(Grammar, PrototypeName) {
  struct Row {
    std::string name;
    bool isPrototype;
  };
  // The first two tokens must be Prototype and for, with at least one more after them. Empty
  // quotes give that third token, a trailing blank does not. In 'Prototype for' f the quotes make
  // one token of the first two words, so only two are left.
  const Row rows[] = {{"Prototype for f()", true},
                      {"Prototype  for\tf ( )", true},
                      {"Prototype \"for\" f", true},
                      {"Prototype for \"\"", true},
                      {"Prototype for", false},
                      {"Prototype for ", false},
                      {"prototype for f", false},
                      {"Prototype For f", false},
                      {"Prototypefor f x", false},
                      {"'Prototype for' f", false},
                      {"f()", false},
                      {"", false}};
  for (const Row& row : rows)
    EXPECT_EQ(IsPrototypeName(row.name), row.isPrototype) << row.name;
}

// Display-name order: A-Z folded to lower case and nothing else, bytes as
// unsigned values, NUL an ordinary byte, a prefix first.
TEST(Grammar, CompareDisplayNames) {
  struct Row {
    std::string left;
    std::string right;
    int sign;
  };
  // An underscore is 95, below a at 97 but above A at 65, so that row tells folding down from
  // folding up. The rows with NUL carry their lengths; compared as C strings, the first of them
  // would equal a.
  const Row rows[] = {
      {"a", "b", -1},
      {"a", "A", 0},
      {"Form1", "form1", 0},
      {"B", "a", 1},
      {"_", "A", -1},  // folded to lower case, not upper: '_' < 'a'
      {"[", "z", -1},
      {"Z", "[", 1},
      {"\xC0", "\xE0", -1},  // Latin-1 letters are not folded
      {"\xE9", "z", 1},      // unsigned
      {"\x80", "~", 1},
      {"ab", "abc", -1},
      {"", "a", -1},
      {"", "", 0},
      {std::string("a\0b", 3), "a", 1},
      {std::string("a\0b", 3), std::string("a\0c", 3), -1},
      {std::string("a\0", 2), "a\x01", -1},
  };
  // Only the sign of a comparison counts, not its size, so results are brought to -1, 0 or 1.
  auto sign = [](int value) { return (value > 0) - (value < 0); };
  for (const Row& row : rows) {
    SCOPED_TRACE("\"" + Escaped(row.left) + "\" vs \"" + Escaped(row.right) + "\"");
    EXPECT_EQ(sign(CompareDisplayNames(row.left, row.right)), row.sign);
    EXPECT_EQ(sign(CompareDisplayNames(row.right, row.left)), -row.sign);
    // The sort puts them in the same order, equal names as they came.
    const std::vector<std::string_view> names = {row.right, row.left};
    // The right name goes in first, so left has index 1 and leads only when it is smaller. Equal
    // names must keep index 0 in front, which shows that the sort is stable.
    EXPECT_EQ(DisplayNameOrder(names).front(), row.sign < 0 ? 1u : 0u) << "sorted";
  }
}

}  // namespace
}  // namespace dravik
