// SPDX-License-Identifier: BSD-2-Clause
// dravik-cli merge as git's merge driver: real merges in temporary git
// repositories (no network), and the driver run by hand on three files.
// With DRAVIK_MERGE_CLI_DIR set (the Windows build's test does), the
// driver git runs is the dravik-cli found there (dravik-cli.exe under
// Wine) instead of this build's.

#include "CliTestSupport.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravik::cli::testing {
namespace {

struct Function {
  std::string name;
  std::string body;  // lines, each with CR LF
};

// A form of the functions in the order given: the constructor and the
// destructor without prototype blocks (a sort holds them in front), every
// other with one, so a sort orders those by name.
std::string Form(const std::vector<Function>& functions, const std::string& header = {}) {
  std::string text = "Save Format v2.0(1)\r\n@begin Form Form1\r\n" + header + "@end;\r\n";
  for (const Function& function : functions) {
    text += "@begin UserFunction " + function.name + "\r\n" + function.body + "@end;\r\n";
    if (function.name == "Form1" || function.name == "~Form1")
      continue;
    text += "@begin UserFunction \"Prototype for " + function.name + "\"\r\n    void " +
            function.name + "();\r\n@end;\r\n";
  }
  return text + "@begin Menu ID_Form1_menuMain\r\n@end;\r\n";
}

Function Named(const std::string& name, const std::string& body = {}) {
  return {name, body.empty() ? "    // " + name + "\r\n" : body};
}

const Function form1 = Named("Form1");
const Function destructor = Named("~Form1");

std::string Base() {
  return Form({form1, destructor, Named("c"), Named("a"), Named("b")});
}
std::string BaseSorted() {
  return Form({form1, destructor, Named("a"), Named("b"), Named("c")});
}

// A body of many lines, so that a form outgrows a small file-size limit.
std::string LongBody() {
  std::string body;
  for (int line = 0; line < 400; ++line)
    body += "    // line " + std::to_string(line) + " of a long function\r\n";
  return body;
}

struct MergeCase {
  std::string name = {};
  std::string base = Base();
  std::string ours = {};
  std::string theirs = {};
  int gitStatus = 0;  // of git merge
  // The merged form exactly; unset for git's own merge of the files as
  // text (the same merge without the driver, its labels put as the
  // driver's) or where parts tell it.
  std::optional<std::string> result = {};
  bool gitsOwn = false;
  std::vector<std::string> resultParts = {};
  std::string messagePart = {};  // in what git merge printed
  std::string attributes = {};   // more lines of .gitattributes, committed with base
  std::string setUp = {};        // shell run in the repository before the merges
  // The driver's process is limited or killed, or the driver runs git
  // (for merge.conflictStyle): not for a driver run through Wine, which
  // has no Windows git to run.
  bool linuxOnly = false;
  // git status finds nothing to tell after the merge: no file shown as
  // modified, nothing left beside it.
  bool statusClean = false;
};

void PrintTo(const MergeCase& mergeCase, std::ostream* stream) {
  *stream << mergeCase.name;
}

// The driver run under a file-size limit (a few KiB): SIGXFSZ ignored, so
// the write fails with EFBIG; or not, so the kernel kills the driver in
// the middle of its write.
std::string LimitedDriver(bool killed) {
  return std::string("git config merge.wxf.driver \"bash -c '") +
         (killed ? "" : "trap \\\"\\\" XFSZ; ") +
         "ulimit -f 4; exec dravik-cli merge --path %P --marker-size %L %O %A %B'\"\n";
}

// A driver that cannot write OURS whole leaves it as it was: under a
// file-size limit, with the write's failure told, or killed by the limit.
std::vector<MergeCase> FailureCases() {
  const Function longC = Named("c", LongBody());
  const Function longCEdited = Named("c", LongBody() + "    // edited\r\n");
  MergeCase limited{.name = "FileSizeLimitLeavesOursAndSaysWhy",
                    .base = Form({form1, destructor, longC, Named("a"), Named("b")}),
                    .ours = Form({form1, destructor, Named("a"), Named("b"), longC}),
                    .theirs = Form({form1, destructor, longCEdited, Named("a"), Named("b")}),
                    .gitStatus = 1,
                    .result = Form({form1, destructor, Named("a"), Named("b"), longC}),
                    .linuxOnly = true};
  MergeCase killed = limited;
  limited.messagePart =
      "dravik-cli: Form1.wxf: Error writing file: File too large. OURS was left as it was\n";
  limited.setUp = LimitedDriver(false);
  killed.name = "KillDuringTheWriteLeavesOurs";
  killed.setUp = LimitedDriver(true);
  return {limited, killed};
}

std::vector<MergeCase> MergeCases() {
  const Function cEdited = Named("c", "    // c, edited\r\n");
  std::string broken = Base();
  // An end-of-file mark inside: the side no longer loads as a whole form.
  broken.insert(broken.find("@begin Form"), "\x1A");
  const Function repeatedFirst = Named("f", "    // first f\r\n");
  const Function repeatedSecond = Named("f", "    // second f\r\n");
  const Function marked = Named("m", "    text = \"\x1A\";\r\n");
  std::vector<MergeCase> cases = {
      {.name = "SortAgainstBodyEditIsTheEditedFormSorted",
       .ours = BaseSorted(),
       .theirs = Form({form1, destructor, cEdited, Named("a"), Named("b")}),
       .result = Form({form1, destructor, Named("a"), Named("b"), cEdited}),
       .statusClean = true},
      {.name = "BodyEditAgainstSortIsTheEditedFormSorted",
       .ours = Form({form1, destructor, cEdited, Named("a"), Named("b")}),
       .theirs = BaseSorted(),
       .result = Form({form1, destructor, Named("a"), Named("b"), cEdited})},
      {.name = "BothEditTheSameLineConflict",
       .ours = Form({form1, destructor, Named("a"), Named("b"), Named("c", "    // ours\r\n")}),
       .theirs = Form({form1, destructor, Named("c", "    // theirs\r\n"), Named("a"), Named("b")}),
       .gitStatus = 1,
       .resultParts =
           {"<<<<<<< ours:Form1.wxf\r\n    // ours\r\n=======\r\n    // theirs\r\n>>>>>>> "
            "theirs:Form1.wxf\r\n",
            "@begin UserFunction a\r\n"}},
      {.name = "EditAgainstEditOfOtherFunctionsIsGitsOwn",
       .ours =
           Form({form1, destructor, Named("c"), Named("a", "    // a, edited\r\n"), Named("b")}),
       .theirs = Form({form1, destructor, cEdited, Named("a"), Named("b")}),
       .gitsOwn = true,
       .statusClean = true},
      // The new function follows its predecessor of the side that added it.
      {.name = "AddAgainstSortIsClean",
       .ours = BaseSorted(),
       .theirs = Form({form1, destructor, Named("c"), Named("a"), Named("b"), Named("d")}),
       .result = Form({form1, destructor, Named("a"), Named("b"), Named("d"), Named("c")})},
      {.name = "SameFunctionAddedOnBothSidesIsKeptOnce",
       .ours = Form({form1, destructor, Named("a"), Named("b"), Named("c"), Named("d")}),
       .theirs = Form({form1, destructor, Named("c"), Named("a"), Named("b"), Named("d")}),
       .result = Form({form1, destructor, Named("a"), Named("b"), Named("c"), Named("d")})},
      {.name = "FunctionAddedOnBothSidesDifferentlyIsAConflictInPlace",
       .ours = Form(
           {form1, destructor, Named("a"), Named("b"), Named("c"), Named("d", "    // ours\r\n")}),
       .theirs = Form({form1, destructor, Named("c"), Named("a"), Named("b"),
                       Named("d", "    // theirs\r\n")}),
       .gitStatus = 1,
       .resultParts = {"@begin UserFunction c\r\n    // c\r\n@end;\r\n@begin UserFunction "
                       "\"Prototype for c\"\r\n    void c();\r\n@end;\r\n@begin UserFunction "
                       "d\r\n<<<<<<< ours:Form1.wxf\r\n    // ours\r\n=======\r\n    // "
                       "theirs\r\n>>>>>>> theirs:Form1.wxf\r\n@end;\r\n"}},
      {.name = "BothReorderDifferentlyConflict",
       .ours = BaseSorted(),
       .theirs = Form({form1, destructor, Named("b"), Named("c"), Named("a")}),
       .gitStatus = 1,
       .result = BaseSorted(),
       .messagePart = "Form1.wxf: Both sides reordered the functions, each differently"},
      {.name = "BothReorderTheSameWayIsClean",
       .ours = BaseSorted(),
       .theirs = Form({form1, destructor, Named("a"), Named("b"), cEdited}),
       .result = Form({form1, destructor, Named("a"), Named("b"), cEdited})},
      {.name = "RemovedAgainstSortIsRemoved",
       .ours = BaseSorted(),
       .theirs = Form({form1, destructor, Named("c"), Named("a")}),
       .result = Form({form1, destructor, Named("a"), Named("c")})},
      {.name = "RemovedAgainstEditConflict",
       .ours =
           Form({form1, destructor, Named("a"), Named("b", "    // b, edited\r\n"), Named("c")}),
       .theirs = Form({form1, destructor, Named("c"), Named("a")}),
       .gitStatus = 1,
       .resultParts = {"<<<<<<< ours:Form1.wxf\r\n@begin UserFunction b\r\n    // b, edited\r\n"}},
      {.name = "HeaderEditAgainstSortIsClean",
       .ours = BaseSorted(),
       .theirs = Form({form1, destructor, Named("c"), Named("a"), Named("b")},
                      "    Caption = \"Orders\"\r\n"),
       .result = Form({form1, destructor, Named("a"), Named("b"), Named("c")},
                      "    Caption = \"Orders\"\r\n")},
      {.name = "SideThatBreaksTheFormIsMergedAsText",
       .ours = BaseSorted(),
       .theirs = broken,
       .gitsOwn = true},
      // An empty side, which the system maps as no bytes at all, is read:
      // a form made of an empty file on both branches conflicts as text,
      // every line of both kept.
      {.name = "EmptyBaseIsMergedAsText",
       .base = {},
       .ours = BaseSorted(),
       .theirs = Form({form1, destructor, cEdited, Named("a"), Named("b")}),
       .gitStatus = 1,
       .resultParts = {"@end;\r\n<<<<<<< ours:Form1.wxf\r\n=======\r\n@begin UserFunction "
                       "c\r\n    // c, edited\r\n",
                       "<<<<<<< ours:Form1.wxf\r\n@begin UserFunction c\r\n    // c\r\n"}},
      {.name = "NeitherReordersIsMergedAsText",
       .ours =
           Form({form1, destructor, Named("c"), Named("a", "    // a, edited\r\n"), Named("b")}),
       .theirs = Form({form1, destructor, cEdited, Named("a"), Named("b")}),
       .gitsOwn = true},
      // git's own answer for binary files: OURS as it is, a conflict.
      {.name = "NulInOneSideLeavesOurs",
       .ours = BaseSorted(),
       .theirs = Form(
           {form1, destructor, Named("c", std::string("    x\0y\r\n", 9)), Named("a"), Named("b")}),
       .gitStatus = 1,
       .result = BaseSorted(),
       .messagePart = "Form1.wxf: Cannot merge binary files"},
      // A 0x1A inside a line makes a side no whole form: merged as text,
      // the byte kept.
      {.name = "MarkInsideALineIsKept",
       .base = Form({form1, destructor, marked, Named("c"), Named("a")}),
       .ours = Form({form1, destructor, marked, Named("c"), Named("a", "    // a, edited\r\n")}),
       .theirs =
           Form({form1, destructor, Named("m", "    text = \"\x1A\";\r\n"), cEdited, Named("a")}),
       .result = Form({form1, destructor, marked, cEdited, Named("a", "    // a, edited\r\n")}),
       .statusClean = true},
      // git hands the driver the files as stored (LF) and stores what it
      // writes: an LF merge, checked out with CR LF, not shown as modified.
      {.name = "LfRepositoryWithCrLfCheckoutStaysUnmodified",
       .ours = BaseSorted(),
       .theirs = Form({form1, destructor, cEdited, Named("a"), Named("b")}),
       .result = Form({form1, destructor, Named("a"), Named("b"), cEdited}),
       .attributes = "*.wxf text eol=crlf\n",
       .statusClean = true},
      // Paired by occurrence, the one f of ours would be the first of base
      // and take theirs' edit of the second: merged as text instead, as
      // git does, the edit kept in the f that ours kept.
      {.name = "RepeatedNameDeletedOnOneSideEditedOnTheOther",
       .base = Form({form1, destructor, repeatedFirst, Named("b"), repeatedSecond, Named("a")}),
       .ours = Form({form1, destructor, Named("a"), Named("b"), repeatedSecond}),
       .theirs = Form({form1, destructor, repeatedFirst, Named("b"),
                       Named("f", "    // second f, edited\r\n"), Named("a")}),
       .gitsOwn = true,
       .resultParts = {"@begin UserFunction f\r\n    // second f, edited\r\n"}},
      {.name = "Diff3StyleShowsTheBase",
       .ours = Form({form1, destructor, Named("a"), Named("b"), Named("c", "    // ours\r\n")}),
       .theirs = Form({form1, destructor, Named("c", "    // theirs\r\n"), Named("a"), Named("b")}),
       .gitStatus = 1,
       .resultParts = {"<<<<<<< ours:Form1.wxf\r\n    // ours\r\n||||||| base:Form1.wxf\r\n    // "
                       "c\r\n=======\r\n    // theirs\r\n>>>>>>> theirs:Form1.wxf\r\n"},
       .setUp = "git config merge.conflictStyle diff3\n",
       .linuxOnly = true},
      {.name = "Diff3StyleByOption",
       .ours = Form({form1, destructor, Named("a"), Named("b"), Named("c", "    // ours\r\n")}),
       .theirs = Form({form1, destructor, Named("c", "    // theirs\r\n"), Named("a"), Named("b")}),
       .gitStatus = 1,
       .resultParts = {"<<<<<<<<<< mine\r\n    // ours\r\n|||||||||| base:Form1.wxf\r\n    // "
                       "c\r\n==========\r\n    // theirs\r\n>>>>>>>>>> theirs:Form1.wxf\r\n"},
       .setUp = "git config merge.wxf.driver 'dravik-cli merge --style diff3 -L mine --path %P "
                "--marker-size 10 %O %A %B'\n"},
  };
  for (MergeCase& failure : FailureCases())
    cases.push_back(std::move(failure));
  return cases;
}

// A new repository with the drivers set up by README's own lines (the
// dravik-cli of this build first on PATH), or none.
const char* const setUpScript = R"sh(
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null HOME="$PWD"
git init -q -b main repo && cd repo || exit 90
git config user.name test && git config user.email test@test.invalid || exit 90
if [ "$1" = driver ]; then
  PATH="${DRAVIK_MERGE_CLI_DIR:-$(dirname "$0")}:$PATH"
  setup=$(sed -n -e 's/^    \(git config [a-z]*\.wxf\..*\)$/\1/p' \
    -e 's/^    \(echo .*\.gitattributes\)$/\1/p' "$2")
  [ "$(grep -c . <<<"$setup")" = 4 ] || exit 94
  eval "$setup" || exit 95
fi
)sh";

// Commits base, then theirs on a branch and ours on main, and merges the
// branch with git merge; the merged file is left as result.wxf beside the
// repository.
const char* const mergeScript = R"sh(
cat ../attributes >> .gitattributes && . ../setup.sh || exit 96
cp ../base.wxf Form1.wxf && git add -A && git commit -qm base || exit 91
git checkout -qb theirs && cp ../theirs.wxf Form1.wxf && git commit -qam theirs || exit 92
git checkout -q main && cp ../ours.wxf Form1.wxf && git commit -qam ours || exit 93
git merge --no-edit theirs
status=$?
cp Form1.wxf ../result.wxf
git status --porcelain >../status
exit $status
)sh";

struct GitMerge {
  ProgramResult run;
  std::string result;
  std::string status;  // git status --porcelain after the merge
};

GitMerge MergeInGit(const MergeCase& mergeCase, bool withDriver) {
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(), {{"base.wxf", mergeCase.base},
                                    {"ours.wxf", mergeCase.ours},
                                    {"theirs.wxf", mergeCase.theirs},
                                    {"attributes", mergeCase.attributes},
                                    {"setup.sh", withDriver ? mergeCase.setUp : ""}});
  ProgramResult run =
      RunCli({withDriver ? "driver" : "none", DRAVIK_README_PATH}, directory.Path(),
             RunOptions{.runThrough = {"bash", "-c", std::string(setUpScript) + mergeScript}});
  return {run, ReadBytes(directory / "result.wxf"), ReadBytes(directory / "status")};
}

class GitMergeTest : public ::testing::TestWithParam<MergeCase> {};

// git's own conflict labels put as the driver's.
std::string WithDriverLabels(std::string text) {
  for (const auto& [own, driver] :
       {std::pair<std::string, std::string>{"<<<<<<< HEAD", "<<<<<<< ours:Form1.wxf"},
        {">>>>>>> theirs", ">>>>>>> theirs:Form1.wxf"}}) {
    for (std::size_t at = text.find(own); at != std::string::npos;
         at = text.find(own, at + driver.size()))
      text.replace(at, own.size(), driver);
  }
  return text;
}

TEST_P(GitMergeTest, MergedAsTheFormsAsk) {
  const MergeCase& mergeCase = GetParam();
  if (mergeCase.linuxOnly && std::getenv("DRAVIK_MERGE_CLI_DIR") != nullptr)
    GTEST_SKIP() << "the driver's own process is limited here";
  const GitMerge merged = MergeInGit(mergeCase, true);
  const std::string said = merged.run.out + merged.run.errors;
  EXPECT_EQ(merged.run.exitStatus, mergeCase.gitStatus) << said;
  if (mergeCase.gitsOwn) {
    const GitMerge own = MergeInGit(mergeCase, false);
    EXPECT_EQ(merged.run.exitStatus, own.run.exitStatus) << said;
    EXPECT_EQ(merged.result, WithDriverLabels(own.result));
  }
  if (mergeCase.statusClean) {
    EXPECT_EQ(merged.status, "");
  }
  if (mergeCase.result) {
    EXPECT_EQ(merged.result, *mergeCase.result) << said;
  }
  for (const std::string& part : mergeCase.resultParts) {
    EXPECT_NE(merged.result.find(part), std::string::npos) << "missing: " << part << "\n"
                                                           << merged.result;
  }
  if (!mergeCase.messagePart.empty()) {
    EXPECT_NE(said.find(mergeCase.messagePart), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, GitMergeTest, ::testing::ValuesIn(MergeCases()),
                         [](const auto& info) { return info.param.name; });

// git diff names the function a hunk is in.
TEST(DiffDriverTest, HunkHeaderNamesTheFunction) {
  TemporaryDirectory directory;
  std::string body;
  for (int line = 0; line < 10; ++line)
    body += "    // line " + std::to_string(line) + "\r\n";
  std::string edited = body;
  edited.replace(edited.find("line 8"), 6, "line eight");
  WriteDirectory(
      directory.Path(),
      {{"base.wxf", Form({form1, destructor, Named("Open_Click", body), Named("a")})},
       {"edited.wxf", Form({form1, destructor, Named("Open_Click", edited), Named("a")})}});
  const char* const diffScript = R"sh(
cp ../base.wxf Form1.wxf && git add -A && git commit -qm base || exit 91
cp ../edited.wxf Form1.wxf && git diff Form1.wxf
)sh";
  const ProgramResult run =
      RunCli({"driver", DRAVIK_README_PATH}, directory.Path(),
             RunOptions{.runThrough = {"bash", "-c", std::string(setUpScript) + diffScript}});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_NE(run.out.find("\n@@ -16,7 +16,7 @@ Open_Click\n"), std::string::npos) << run.out;
}

// The driver by hand, on git's kind of temporary files: any names, no
// ".wxf"; only OURS is written, nothing is left beside the files.
TEST(MergeDriverTest, WritesOnlyOurs) {
  TemporaryDirectory directory;
  const std::string theirs =
      Form({form1, destructor, Named("c", "    // edited\r\n"), Named("a"), Named("b")});
  WriteDirectory(directory.Path(), {{".merge_file_base", Base()},
                                    {".merge_file_ours", BaseSorted()},
                                    {".merge_file_theirs", theirs}});
  const ProgramResult run = RunCli(
      {"merge", ".merge_file_base", ".merge_file_ours", ".merge_file_theirs"}, directory.Path());
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(ReadDirectory(directory.Path()),
            (DirectoryContents{{".merge_file_base", Base()},
                               {".merge_file_ours", Form({form1, destructor, Named("a"), Named("b"),
                                                          Named("c", "    // edited\r\n")})},
                               {".merge_file_theirs", theirs}}));
}

TEST(MergeDriverTest, UnreadableSideLeavesOursAsItWas) {
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(), {{"base", Base()}, {"ours", BaseSorted()}});
  const ProgramResult run = RunCli({"merge", "base", "ours", "theirs"}, directory.Path());
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.errors, "dravik-cli: theirs: Error opening file: No such file or directory\n");
  EXPECT_EQ(ReadDirectory(directory.Path()),
            (DirectoryContents{{"base", Base()}, {"ours", BaseSorted()}}));
}

}  // namespace
}  // namespace dravik::cli::testing
