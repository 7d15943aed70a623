// SPDX-License-Identifier: BSD-2-Clause
// The window program's command line, through the application object over
// the fake toolkit: what each command line prints, which exit code it ends
// with, and what the window shows once it runs. Files named open exactly as
// a drop of them does; both windows run this same logic.

#include "Application.h"
#include "FormTestSupport.h"
#include "TemporaryDirectory.h"
#include "WindowTexts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace dravik::testing {
namespace {

using Names = std::vector<std::string>;

// What the window shows, for whole comparison with a drop.
struct Shown {
  Names listed;
  std::string caption;
  std::filesystem::path filePath;
  CommandStates commands;
  bool sortMode;
  Names errorBoxes;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& stream, const Shown& shown) {
  stream << "caption \"" << shown.caption << "\", file \"" << shown.filePath.string() << "\", sort "
         << shown.sortMode << ", " << shown.commands << ", listed {";
  for (const std::string& name : shown.listed)
    stream << ' ' << name;
  stream << " }, errors {";
  for (const std::string& text : shown.errorBoxes)
    stream << " \"" << text << '"';
  return stream << " }";
}

Shown ShownBy(Form1& form, FakeToolkit& toolkit) {
  return {ListedNames(form),        toolkit.mainWindow->caption,
          form.document.FilePath(), StatesOf(*toolkit.mainWindow),
          form.document.SortMode(), toolkit.ErrorTexts()};
}

// The files of every row: "@name" in a row stands for the file name in it.
struct Files {
  TemporaryDirectory directory;
  Files() {
    directory.Write("sample.wxf", SampleForm());
    directory.Write("SAMPLE.WXF", SampleForm());
    directory.Write("-odd.wxf", SampleForm());
    directory.Write("other.wxf", SampleForm());
    directory.Write("notes.txt", "not a form\r\n");
  }
  std::string Resolve(const std::string& argument) const {
    return argument.starts_with('@') ? (directory / argument.substr(1)).string() : argument;
  }
};

struct ArgumentCase {
  std::string name;
  Names arguments;
  // What the toolkit says when no window can be shown; empty: one can.
  std::string noWindowsReason;
  int exitCode;
  std::string output;
  std::string errorOutput;
  bool window;
  // The window as a drop of these files leaves it; none: as it starts.
  Names sameAsDropOf;
  // Error boxes beyond what the drop shows.
  Names errorBoxes;
};

void PrintTo(const ArgumentCase& row, std::ostream* stream) {
  *stream << row.name;
}

const std::string helpText(texts::helpText);
const std::string versionText(texts::versionText);
const std::string noDisplayLine = std::string(texts::noDisplay) + "no display\n";

const ArgumentCase argumentCases[] = {
    {"NoArgumentStartsEmpty", {}, "", 0, "", "", true, {}, {}},
    {"OneFileLoadsInFileOrder", {"@sample.wxf"}, "", 0, "", "", true, {"@sample.wxf"}, {}},
    {"CapitalExtensionLoads", {"@SAMPLE.WXF"}, "", 0, "", "", true, {"@SAMPLE.WXF"}, {}},
    {"TwoFilesAreASeveralFilesDrop",
     {"@sample.wxf", "@other.wxf"},
     "",
     0,
     "",
     "",
     true,
     {"@sample.wxf", "@other.wxf"},
     {}},
    {"TextFileIsRefused", {"@notes.txt"}, "", 0, "", "", true, {"@notes.txt"}, {}},
    {"MissingFileFailsAsADropDoes", {"@missing.wxf"}, "", 0, "", "", true, {"@missing.wxf"}, {}},
    {"LoneDashIsAFileName", {"-"}, "", 0, "", "", true, {"-"}, {}},
    {"DashDashEndsTheOptions", {"--", "@-odd.wxf"}, "", 0, "", "", true, {"@-odd.wxf"}, {}},
    {"HelpPrintsWithoutAWindow", {"--help"}, "", 0, helpText, "", false, {}, {}},
    {"HelpWinsOverAFile", {"@sample.wxf", "--help"}, "", 0, helpText, "", false, {}, {}},
    {"VersionPrintsWithoutAWindow", {"--version"}, "", 0, versionText, "", false, {}, {}},
    {"HelpNeedsNoDisplay", {"--help"}, "no display", 0, helpText, "", false, {}, {}},
    {"VersionNeedsNoDisplay", {"--version"}, "no display", 0, versionText, "", false, {}, {}},
    {"NoDisplayEndsWithOneLine", {}, "no display", -1, "", noDisplayLine, false, {}, {}},
    {"NoDisplayWithAFile", {"@sample.wxf"}, "no display", -1, "", noDisplayLine, false, {}, {}},
    {"HelpAfterDashDashIsAFile", {"--", "--help"}, "", 0, "", "", true, {"--help"}, {}},
    {"UnknownOptionIsSaidAndOpensNothing",
     {"@sample.wxf", "--sort"},
     "",
     0,
     "",
     "",
     true,
     {},
     {"Unknown option \"--sort\". See dravik --help."}},
};

class CommandLineTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(CommandLineTest, EndsAndShowsAsTheRowSays) {
  const ArgumentCase& row = GetParam();
  const Files files;
  std::vector<std::string> args{"dravik"};
  for (const std::string& argument : row.arguments)
    args.push_back(files.Resolve(argument));
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  FakeRegistry registry;
  FakeToolkit toolkit;
  toolkit.noWindowsReason = row.noWindowsReason;
  ApplicationClass application(toolkit, &registry);
  std::optional<Shown> shown;
  toolkit.whileRunning = [&] {
    shown = ShownBy(*mainForm, toolkit);
    toolkit.mainWindow->Item(exitId).Choose();
  };
  const int code = application.Run(static_cast<int>(args.size()), argv.data());

  EXPECT_EQ(code, row.exitCode);
  EXPECT_EQ(toolkit.output, row.output);
  EXPECT_EQ(toolkit.errorOutput, row.errorOutput);
  EXPECT_EQ(shown.has_value(), row.window);
  // The toolkit never sees the arguments, nor starts without a window.
  EXPECT_EQ(toolkit.startUpArguments, row.window ? Names{"dravik"} : Names{});
  if (!shown)
    return;

  TestForm dropped;
  std::vector<std::filesystem::path> names;
  for (const std::string& argument : row.sameAsDropOf)
    names.push_back(std::filesystem::absolute(files.Resolve(argument)));
  if (!names.empty())
    dropped.Face().DropFiles(names);
  Shown expected = ShownBy(*dropped, dropped.toolkit);
  expected.errorBoxes.insert(expected.errorBoxes.end(), row.errorBoxes.begin(),
                             row.errorBoxes.end());
  EXPECT_EQ(*shown, expected);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, ::testing::ValuesIn(argumentCases),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) {
                           return info.param.name;
                         });

// What a drop gives is checked above; here, that the rows load what they
// should at all, so the two cannot agree on showing nothing.
TEST(CommandLine, AFileNamedLoadsAndTakesItsNamePartAsCaption) {
  const Files files;
  std::string program = "dravik";
  std::string file = files.Resolve("@sample.wxf");
  char* argv[] = {program.data(), file.data(), nullptr};
  FakeRegistry registry;
  FakeToolkit toolkit;
  ApplicationClass application(toolkit, &registry);
  std::optional<Shown> shown;
  toolkit.whileRunning = [&] {
    shown = ShownBy(*mainForm, toolkit);
    toolkit.mainWindow->Item(exitId).Choose();
  };
  EXPECT_EQ(application.Run(2, argv), 0);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->listed, SampleFileOrder());
  EXPECT_EQ(shown->caption, "sample");
  EXPECT_FALSE(shown->sortMode);
  EXPECT_TRUE(shown->errorBoxes.empty());
}

TEST(CommandLine, ARelativeFileNameIsMadeAbsolute) {
  const CommandLine parsed = ParseCommandLine({std::filesystem::path("sub") / "sample.wxf"});
  ASSERT_EQ(parsed.files.size(), 1u);
  EXPECT_EQ(parsed.files.front(), std::filesystem::current_path() / "sub" / "sample.wxf");
}

}  // namespace
}  // namespace dravik::testing
