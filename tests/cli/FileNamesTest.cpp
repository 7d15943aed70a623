// SPDX-License-Identifier: BSD-2-Clause
// File names and paths as the user types them: names in any script (on
// Windows through the UTF-16 command line, never the ANSI code page),
// Windows paths with backslashes, drive letters and the \\?\ form for
// paths longer than 260 characters; words that start with '/', which are
// paths on every system. And the console writer's cut of UTF-8.

#include "Bytes.h"
#include "CliTestSupport.h"
#include "PathText.h"
#include "TemporaryDirectory.h"
#include "WindowsConsole.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <string_view>
#include <vector>

namespace dravik::cli::testing {
namespace {

std::string Unsorted() {
  return WithCrLf(ReadFixture("constructors.wxf"));
}
std::string Sorted() {
  return WithCrLf(ReadFixture("sorted.wxf"));
}

struct NameCase {
  const char* name;
  // The name part of the form (UTF-8); the file is NAME.wxf, its backup NAME.bak.
  const char* namePart;
};

class FileNameTest : public ::testing::TestWithParam<NameCase> {};

// sort writes the file and its backup under the very name given, list
// reads it, and a message names it as typed.
TEST_P(FileNameTest, SortListAndMessagesKeepTheName) {
  TemporaryDirectory directory;
  const std::string wxf = std::string(GetParam().namePart) + ".wxf";
  const std::string bak = std::string(GetParam().namePart) + ".bak";
  WriteFileBytes(directory.Path() / PathFromUtf8(wxf), Unsorted());

  const ProgramResult sorted = RunCli({"sort", wxf}, directory.Path());
  EXPECT_EQ(sorted.exitStatus, 0) << sorted.errors;
  EXPECT_EQ(ReadDirectory(directory.Path()),
            (DirectoryContents{{wxf, Sorted()}, {bak, Unsorted()}}));

  const ProgramResult listed = RunCli({"list", "--json", wxf}, directory.Path());
  EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
  EXPECT_NE(listed.out.find("\"Form1\""), std::string::npos) << listed.out;

  const std::string missing = std::string(GetParam().namePart) + " gone.wxf";
  const ProgramResult failed = RunCli({"list", missing}, directory.Path());
  EXPECT_EQ(failed.exitStatus, 2);
  EXPECT_EQ(failed.errors.rfind("dravik-cli: " + missing + ": ", 0), 0u) << failed.errors;
}

INSTANTIATE_TEST_SUITE_P(Scripts, FileNameTest,
                         ::testing::Values(NameCase{"Latin1", "Caf\xC3\xA9"},
                                           NameCase{"Cyrillic",
                                                    "\xD0\xA4\xD0\xBE\xD1\x80\xD0\xBC\xD0\xB0"},
                                           NameCase{"Cjk", "\xE7\xAA\x97\xE4\xBD\x93"},
                                           NameCase{"BeyondTheBasicPlane", "Form \xF0\x9F\x98\x80"},
                                           NameCase{"Blanks", "My Form 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A word is an option only if it starts with '-': one that starts with '/'
// is a path on every system (a Windows program may read "/x" as an option).
// The form's absolute path from the root, as this system reads one: on
// Windows without its drive (the working directory's) and with '/' between
// the names; under Wine, which reads such a path as one of the Linux
// machine, the file's Linux path.
std::string FromTheRoot(const std::filesystem::path& file) {
#ifdef _WIN32
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (unixName != nullptr) {
    char* name = unixName(file.c_str());
    std::string text = name == nullptr ? std::string() : std::string(name);
    HeapFree(GetProcessHeap(), 0, name);
    return text;
  }
#endif
  std::string text = Utf8(file.relative_path());
  for (char& character : text) {
    if (character == '\\')
      character = '/';
  }
  return "/" + text;
}

TEST(SlashWordTest, PathFromTheRootIsListedAndSorted) {
  TemporaryDirectory directory;
  WriteFileBytes(directory.Path() / "Form1.wxf", Unsorted());
  const std::string argument = FromTheRoot(directory.Path() / "Form1.wxf");
  ASSERT_EQ(argument.front(), '/');

  const ProgramResult listed = RunCli({"list", argument}, directory.Path());
  EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
  EXPECT_NE(listed.out.find("Open_Click\n"), std::string::npos) << listed.out;
  const ProgramResult sorted = RunCli({"sort", argument}, directory.Path());
  EXPECT_EQ(sorted.exitStatus, 0) << sorted.errors;
  EXPECT_EQ(ReadDirectory(directory.Path()),
            (DirectoryContents{{"Form1.wxf", Sorted()}, {"Form1.bak", Unsorted()}}));
}

// "/?" asks for no help: it names a file, and there is none.
TEST(SlashWordTest, SlashQuestionMarkIsAFileThatIsNotThere) {
  TemporaryDirectory directory;
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"list", "/?"}, {"list", "--json", "/?"}, {"sort", "/?"}, {"sort", "--check", "/?"}}) {
    const ProgramResult result = RunCli(arguments, directory.Path());
    EXPECT_EQ(result.exitStatus, 2) << arguments.front() << ": " << result.errors;
    EXPECT_EQ(result.errors.rfind("dravik-cli: /?: ", 0), 0u) << result.errors;
    EXPECT_EQ(result.errors.find("option"), std::string::npos) << result.errors;
    EXPECT_EQ(result.out.find("Usage"), std::string::npos) << result.out;
  }
}

#ifdef _WIN32

struct PathCase {
  const char* name;
  // The argument for the form at `file`.
  std::string (*argument)(const std::filesystem::path& file);
};

std::string Backslashed(const std::filesystem::path& file) {
  return Utf8(std::filesystem::path(file).make_preferred());
}
std::string Slashed(const std::filesystem::path& file) {
  std::string text = Utf8(file);
  for (char& character : text) {
    if (character == '\\')
      character = '/';
  }
  return text;
}
std::string LongForm(const std::filesystem::path& file) {
  return "\\\\?\\" + Backslashed(file);
}

class WindowsPathTest : public ::testing::TestWithParam<PathCase> {};

// Absolute paths, in a directory deep enough that the whole path passes
// 260 characters (MAX_PATH) where the case asks for it.
TEST_P(WindowsPathTest, SortsTheFileThePathNames) {
  TemporaryDirectory directory;
  std::filesystem::path folder = directory.Path();
  const bool deep = std::string_view(GetParam().name).starts_with("Long");
  if (deep) {
    // Made through the \\?\ form: the plain one stops at MAX_PATH.
    for (int level = 0; Utf8(folder).size() < 300; ++level)
      folder /= "a folder of forms number " + std::to_string(level);
    std::filesystem::create_directories(PathFromUtf8(LongForm(folder)));
  }
  const std::filesystem::path file = folder / "Form1.wxf";
  const std::filesystem::path reachable = deep ? PathFromUtf8(LongForm(file)) : file;
  WriteFileBytes(reachable, Unsorted());

  const ProgramResult result = RunCli({"sort", GetParam().argument(file)}, directory.Path());

  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(ReadFileBytes(reachable), Sorted());
  const std::filesystem::path backup =
      deep ? PathFromUtf8(LongForm(folder / "Form1.bak")) : folder / "Form1.bak";
  EXPECT_EQ(ReadFileBytes(backup), Unsorted());
  if (deep) {
    // remove_all cannot walk \\?\ paths; the names are known.
    std::filesystem::remove(reachable);
    std::filesystem::remove(backup);
    for (; folder != directory.Path(); folder = folder.parent_path())
      std::filesystem::remove(PathFromUtf8(LongForm(folder)));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, WindowsPathTest,
                         ::testing::Values(PathCase{"Backslashes", Backslashed},
                                           PathCase{"Slashes", Slashed},
                                           PathCase{"LongPathForm", LongForm}),
                         [](const auto& info) { return std::string(info.param.name); });

#endif  // _WIN32

// The console writer hands whole characters to WriteConsoleW: a sequence
// cut at the end of a write waits for its rest.
struct PrefixCase {
  const char* name;
  std::string_view text;
  std::size_t whole;
};

class WholeUtf8PrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(WholeUtf8PrefixTest, EndsOnAWholeCharacter) {
  EXPECT_EQ(WholeUtf8Prefix(GetParam().text), GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WholeUtf8PrefixTest,
    ::testing::Values(PrefixCase{"Empty", "", 0}, PrefixCase{"Ascii", "abc", 3},
                      PrefixCase{"TwoByteWhole", "a\xC3\xA9", 3},
                      PrefixCase{"TwoByteCut", "a\xC3", 1},
                      PrefixCase{"ThreeByteCutAfterOne", "ab\xE2", 2},
                      PrefixCase{"ThreeByteCutAfterTwo", "ab\xE2\x82", 2},
                      PrefixCase{"ThreeByteWhole", "ab\xE2\x82\xAC", 5},
                      PrefixCase{"FourByteCutAfterThree", "\xF0\x9F\x98", 0},
                      PrefixCase{"FourByteWhole", "\xF0\x9F\x98\x80", 4},
                      PrefixCase{"StrayContinuationBytes", "\x80\x80\x80\x80", 4},
                      PrefixCase{"ByteThatBeginsNothing", "a\xFF", 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravik::cli::testing
