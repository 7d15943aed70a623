// SPDX-License-Identifier: BSD-2-Clause
// The --exclude patterns: git's wildmatch on paths, and the .gitignore way
// of applying a pattern to the parts of a path.

#include "PathPatterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravik::cli::testing {
namespace {

// Two tables drive two parameterised tests. One hands WildMatch a pattern and a whole text; the
// other builds ExcludePatterns from a row's list and asks Excludes about one path. Rows run as
// separate tests named by their first field, so a new case needs only a new row.
struct MatchCase {
  // Ends up in the GoogleTest name, so it must be unique within the table and hold only letters
  // and digits.
  const char* name;
  // Written as a C++ literal: "Form\\*" is the six characters Form\*, an escaped star.
  const char* pattern;
  const char* text;
  bool matches;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MatchCase; without it a failure would show the row's raw bytes.
void PrintTo(const MatchCase& row, std::ostream* stream) {
  *stream << row.name;
}

// Rows as git's own wildmatch tests answer them (t3070, with the path rule).
const MatchCase matchCases[] = {
    {"LiteralWhole", "Form1.wxf", "Form1.wxf", true},
    {"LiteralIsNotAPrefix", "Form1", "Form1.wxf", false},
    {"LetterCaseCounts", "form1.wxf", "Form1.wxf", false},
    {"StarAnyRun", "*.wxf", "Form1.wxf", true},
    {"StarEmptyRun", "Form1*", "Form1", true},
    {"StarStopsAtSlash", "*.wxf", "sub/Form1.wxf", false},
    {"StarWithinOnePart", "sub/*.wxf", "sub/Form1.wxf", true},
    {"QuestionOneCharacter", "Form?.wxf", "Form1.wxf", true},
    {"QuestionNeverSlash", "sub?Form1.wxf", "sub/Form1.wxf", false},
    {"QuestionNotEmpty", "Form1?.wxf", "Form1.wxf", false},
    {"SetRange", "Form[0-9].wxf", "Form7.wxf", true},
    {"SetRangeMisses", "Form[0-5].wxf", "Form7.wxf", false},
    {"SetNegatedBang", "Form[!0-5].wxf", "Form7.wxf", true},
    {"SetNegatedCaret", "Form[^7].wxf", "Form7.wxf", false},
    {"SetClosingBracketFirst", "[]a]", "]", true},
    {"SetDashLast", "[a-]", "-", true},
    {"SetClass", "[[:digit:]][[:upper:]]", "7F", true},
    {"SetClassMisses", "[[:alpha:]]", "7", false},
    {"SetUnknownClassMatchesNothing", "[[:nonsense:]]", "a", false},
    {"SetNotClosedMatchesNothing", "[ab", "a", false},
    {"SetNeverSlash", "sub[/]x", "sub/x", false},
    {"EscapedStar", "Form\\*", "Form*", true},
    {"EscapedStarIsNoWildcard", "Form\\*", "Form1", false},
    {"TrailingBackslashMatchesNothing", "Form\\", "Form\\", false},
    {"DoubleStarSlashNoFolder", "**/Form1.wxf", "Form1.wxf", true},
    {"DoubleStarSlashFolders", "**/Form1.wxf", "a/b/Form1.wxf", true},
    {"SlashDoubleStarSlashNoFolder", "a/**/Form1.wxf", "a/Form1.wxf", true},
    {"SlashDoubleStarSlashFolders", "a/**/Form1.wxf", "a/x/y/Form1.wxf", true},
    {"SlashDoubleStarSlashWholeFolders", "a/**/Form1.wxf", "ab/Form1.wxf", false},
    {"TrailingDoubleStarAll", "a/**", "a/x/y/Form1.wxf", true},
    {"TrailingDoubleStarNotTheFolderItself", "a/**", "a", false},
    {"DoubleStarInsideAPartIsStar", "a**b", "a/b", false},
    {"DoubleStarInsideAPartWithin", "a**b", "axxb", true},
    {"StarsBacktrack", "*a*b*c", "xaxbxbxc", true},
    {"StarsBacktrackMisses", "*a*b*c", "xaxcxb", false},
};

class WildMatchTest : public ::testing::TestWithParam<MatchCase> {};

// Matching covers the whole text. In "*a*b*c" against "xaxbxbxc" the last star has to take "xbx"
// to reach the c; in "xaxcxb" no c follows the b, so no split works.
TEST_P(WildMatchTest, AsGitMatchesAPath) {
  const MatchCase& row = GetParam();
  EXPECT_EQ(WildMatch(row.pattern, row.text), row.matches)
      << "'" << row.pattern << "' against '" << row.text << "'";
}

INSTANTIATE_TEST_SUITE_P(Patterns, WildMatchTest, ::testing::ValuesIn(matchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& info) {
                           // Gives names such as
                           // Patterns/WildMatchTest.AsGitMatchesAPath/StarEmptyRun, which a test
                           // filter can select.
                           return std::string(info.param.name);
                         });

struct ExcludeCase {
  const char* name;
  // One matching pattern is enough: {"nothing", "sub"} excludes sub/Form1.wxf. An empty list and
  // an empty pattern exclude nothing.
  std::vector<std::string> patterns;
  // The last part counts as a file and those before it as folders, so "gen.wxf/" does not exclude
  // build/gen.wxf, while "build/" excludes forms/build/gen.wxf.
  const char* path;
  bool excluded;
};

void PrintTo(const ExcludeCase& row, std::ostream* stream) {
  *stream << row.name;
}

const ExcludeCase excludeCases[] = {
    {"NoPatternExcludesNothing", {}, "build/gen.wxf", false},
    {"NameWithoutSlashMatchesAFolder", {"build"}, "forms/build/gen.wxf", true},
    {"NameWithoutSlashMatchesTheFile", {"gen.wxf"}, "forms/build/gen.wxf", true},
    {"NameWithoutSlashWholePartsOnly", {"buil"}, "forms/build/gen.wxf", false},
    {"GlobWithoutSlashAnyPart", {"*.gen.wxf"}, "a/b/Form1.gen.wxf", true},
    {"PathWithSlashFromTheStart", {"build/gen.wxf"}, "build/gen.wxf", true},
    {"PathWithSlashNotDeeper", {"build/gen.wxf"}, "forms/build/gen.wxf", false},
    {"PathWithSlashAFolderOnTheWay", {"build/*"}, "build/x/Form1.wxf", true},
    {"LeadingSlashOnlyAnchors", {"/build"}, "build/gen.wxf", true},
    {"LeadingSlashNotDeeper", {"/build"}, "forms/build/gen.wxf", false},
    {"TrailingSlashFoldersOnly", {"gen.wxf/"}, "build/gen.wxf", false},
    {"TrailingSlashAFolder", {"build/"}, "forms/build/gen.wxf", true},
    {"DoubleStarAnyDepth", {"**/gen/*.wxf"}, "a/b/gen/Form1.wxf", true},
    {"AnyOfSeveral", {"nothing", "sub"}, "sub/Form1.wxf", true},
    {"NoneOfSeveral", {"nothing", "other"}, "sub/Form1.wxf", false},
    {"EmptyPatternExcludesNothing", {""}, "Form1.wxf", false},
};

class ExcludePatternsTest : public ::testing::TestWithParam<ExcludeCase> {};

// The patterns are built anew for each row, so no row depends on another.
TEST_P(ExcludePatternsTest, AsGitignoreAppliesALine) {
  const ExcludeCase& row = GetParam();
  EXPECT_EQ(ExcludePatterns(row.patterns).Excludes(row.path), row.excluded) << row.path;
}

INSTANTIATE_TEST_SUITE_P(Paths, ExcludePatternsTest, ::testing::ValuesIn(excludeCases),
                         [](const ::testing::TestParamInfo<ExcludeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace dravik::cli::testing
