// SPDX-License-Identifier: BSD-2-Clause
// What the window remembers between runs, against the fake toolkit: its
// size, the recent files in the File menu (a missing one removed with the
// open message) and the folder the open dialog starts in.

#include "FormTestSupport.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dravik::testing {
namespace {

// Drives the form through the fake toolkit and checks what it writes to its settings and what it
// takes back from them. A test seeds a FakeSettings or copies one from a closed window, starts a
// form over it, acts through menu items and dialogs, then compares the window face, the settings
// map and the recorded boxes. Seeded settings have to be in the toolkit before the form is made
// and Create is called. The files and folders are real ones in a temporary directory, because the
// outcome depends on whether they still exist.
constexpr int separatorId = 1100;
// Ids 1101 to 1108 are the eight recent entries. They have to agree with the ids the fake main
// window builds its items from, as Item throws for an id it has no item for.
constexpr int firstRecentId = 1101;

// A second run of the program: a new window over the settings the first
// one left.
std::unique_ptr<TestForm> Restart(const FakeSettings& settings) {
  auto window = std::make_unique<TestForm>();
  // The form goes before the settings are replaced, so nothing it does on its way out can reach
  // the new ones.
  window->form.reset();
  // This is a copy: what the new window changes shows in window->toolkit.settings, not in the
  // caller's object.
  window->toolkit.settings = settings;
  window->form = std::make_unique<Form1>(window->toolkit, window->registry, window->fileSystem);
  window->form->Create();
  return window;
}

// Hidden entries are skipped, so the size of the answer is the number of entries shown.
std::vector<std::string> RecentTexts(FakeMainWindow& face) {
  std::vector<std::string> texts;
  for (int id = firstRecentId; id < firstRecentId + 8; ++id) {
    if (face.Item(id).visible)
      texts.push_back(face.Item(id).text);
  }
  return texts;
}

TEST(SettingsLogic, SizeAndRecentFilesOutliveTheWindow) {
  TemporaryDirectory directory;
  const auto first = directory.Write("first.wxf", SampleForm());
  // In a menu text a single & marks the access key, so the name has to appear there with the &
  // doubled.
  const auto second = directory.Write("a&b.wxf", SampleForm());
  FakeSettings kept;
  {
    TestForm window;
    // A fake menu item starts visible, so an empty answer means the form hid all eight.
    EXPECT_EQ(RecentTexts(window.Face()), std::vector<std::string>{});
    EXPECT_FALSE(window.Face().Item(separatorId).visible);
    window.Open(first);
    window.Open(second);
    // Opening the first file again has to move it to the front, not list it twice: the order
    // becomes first, second.
    window.Open(first);
    window.Face().SetSize({900, 700});
    window.Face().CloseBox();
    // Copied after the close, so that whatever the form saves on closing is included.
    kept = window.toolkit.settings;
  }
  const auto window = Restart(kept);
  EXPECT_EQ(window->Face().size, (WindowSize{900, 700}));
  EXPECT_EQ(RecentTexts(window->Face()),
            (std::vector<std::string>{"&1 " + first.string(),
                                      "&2 " + (directory.Path() / "a&&b.wxf").string()}));
  EXPECT_TRUE(window->Face().Item(separatorId).visible);

  // The entry's text holds a&&b.wxf but the file is a&b.wxf, so the path opened can't be the menu
  // text taken as it stands.
  window->Face().Item(firstRecentId + 1).Choose();
  EXPECT_EQ(window->form->document.FilePath(), second);
  EXPECT_EQ(ListedNames(**window), SampleFileOrder());
  EXPECT_EQ(RecentTexts(window->Face())[0], "&1 " + (directory.Path() / "a&&b.wxf").string());
}

// One bad value discards the pair. For -5 by 400, SetSize alone would give 317 by 400, yet 317 by
// 282 is expected; likewise a width of 900 doesn't survive without its height.
TEST(SettingsLogic, ASizeBelowTheTemplatesOrDamagedStartsAtTheTemplatesSize) {
  for (const auto& [width, height] : std::vector<std::pair<std::string, std::string>>{
           {"100", "100"}, {"-5", "400"}, {"wide", "400"}, {"900", ""}}) {
    FakeSettings settings;
    settings.values["Width"] = width;
    // An empty height stands for a setting that is absent, not for one stored as an empty string.
    if (!height.empty())
      settings.values["Height"] = height;
    const auto window = Restart(settings);
    EXPECT_EQ(window->Face().size, FakeMainWindow::templateSize) << width << "x" << height;
  }
}

TEST(SettingsLogic, ARecentFileThatIsGoneIsSaidAndLeavesTheMenu) {
  TemporaryDirectory directory;
  const auto kept = directory.Write("kept.wxf", SampleForm());
  const auto gone = directory.Write("gone.wxf", SampleForm());
  FakeSettings settings;
  settings.values["Recent1"] = gone.string();
  settings.values["Recent2"] = kept.string();
  // Removed only after its path is in the settings, so the menu still offers it when the window
  // starts.
  std::filesystem::remove(gone);
  const auto window = Restart(settings);
  window->Face().Item(firstRecentId).Choose();

  // The open message, the system's reason under it.
  ASSERT_EQ(window->toolkit.ErrorTexts().size(), 1u);
  // Only the start is compared, since the wording of the reason depends on the system.
  EXPECT_TRUE(window->toolkit.ErrorTexts()[0].starts_with("Error opening file:\n\rgone\n\r"))
      << window->toolkit.ErrorTexts()[0];
  EXPECT_EQ(RecentTexts(window->Face()), std::vector<std::string>{"&1 " + kept.string()});
  // The remaining file moves up from Recent2 to Recent1, and the name left over is removed from
  // the store rather than left with an old path.
  EXPECT_EQ(window->toolkit.settings.values.count("Recent2"), 0u);
  EXPECT_EQ(window->toolkit.settings.values.at("Recent1"), kept.string());
}

TEST(SettingsLogic, EightRecentFilesAtMostNewestFirst) {
  TemporaryDirectory directory;
  TestForm window;
  std::vector<std::string> expected;
  for (int index = 0; index < 10; ++index) {
    const auto path = directory.Write("f" + std::to_string(index) + ".wxf", SampleForm());
    window.Open(path);
    // Of f0 to f9 the first two are pushed out. Inserting at the front leaves f9 to f2, so the
    // first text ends in f9.wxf and the eighth in f2.wxf.
    if (index >= 2)
      expected.insert(expected.begin(), path.string());
  }
  std::vector<std::string> texts = RecentTexts(window.Face());
  ASSERT_EQ(texts.size(), 8u);
  for (std::size_t index = 0; index < texts.size(); ++index)
    EXPECT_EQ(texts[index], "&" + std::to_string(index + 1) + " " + expected[index]);
}

// Where the open dialog starts: the folder of the last open where it is
// still there, else the projects directory where it exists, else the
// current one.
struct StartCase {
  // Also the last part of the test's name, so it may hold only letters and digits and must differ
  // from row to row.
  std::string name;
  bool lastFolderThere;
  bool projectsThere;
  std::string expected;  // "last", "projects" or "current"
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase.
void PrintTo(const StartCase& row, std::ostream* stream) {
  *stream << row.name;
}

class StartFolderTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartFolderTest, OpenDialogStartsThere) {
  const StartCase& row = GetParam();
  TemporaryDirectory root;
  const std::filesystem::path last = root.Path() / "last";
  if (row.lastFolderThere)
    std::filesystem::create_directory(last);
  FakeSettings settings;
  // The setting is stored in every case; only the folder's existence varies.
  settings.values["LastFolder"] = last.string();
  auto window = std::make_unique<TestForm>();
  // The steps of Restart, written out because the registry too has to be filled before the form is
  // made.
  window->form.reset();
  window->toolkit.settings = settings;
  // LocalPath joins plain strings, so the root needs its own closing slash.
  window->registry.localRoot = root.Path().string() + "/";
  window->registry.keys["SOFTWARE\\Powersoft\\Optima\\CurrentVersion"]["installdir"] = "Power\\";
  // Asking the fake registry for the path gives the spelling the form would get. The backslash
  // stays in it, so where that is no separator this is one folder named Power\Projects.
  const std::filesystem::path projects = window->registry.LocalPath("Power\\Projects");
  if (row.projectsThere)
    std::filesystem::create_directories(projects);
  window->form = std::make_unique<Form1>(window->toolkit, window->registry, window->fileSystem);
  window->form->Create();
  // No answer is queued, so the dialog counts as cancelled and only its request is kept.
  window->Choose(openId);

  ASSERT_EQ(window->toolkit.openDialogs.size(), 1u);
  const std::filesystem::path expected = row.expected == "last" ? last
                                         : row.expected == "projects"
                                             ? projects
                                             : std::filesystem::current_path();
  EXPECT_EQ(window->toolkit.openDialogs[0].request.initialDirectory, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StartFolderTest,
    ::testing::Values(StartCase{"LastFolderFirst", true, true, "last"},
                      StartCase{"LastFolderGoneThenProjects", false, true, "projects"},
                      StartCase{"NeitherThenTheCurrentOne", false, false, "current"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST(SettingsLogic, TheLastOpensFolderIsRemembered) {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestForm window;
  window.Open(path);
  EXPECT_EQ(window.toolkit.settings.values.at("LastFolder"), directory.Path().string());
  window.Choose(openId);
  // The latest dialog is the one meant, whether or not Open showed one before it.
  EXPECT_EQ(window.toolkit.openDialogs.back().request.initialDirectory, directory.Path());
}

}  // namespace
}  // namespace dravik::testing
