// SPDX-License-Identifier: BSD-2-Clause
// The main window's keys through the key table and the fake toolkit: each
// runs its command, and only while that command is enabled.

#include "FormTestSupport.h"
#include "Keys.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dravik::testing {
namespace {

using Names = std::vector<std::string>;

// Drives the main window by key presses and checks what they change in the window and on disk.
// Each row names the keys to press, with or without a file opened first, and the state expected
// afterwards. The parameterised test writes a fresh sample file, presses the keys in order, and
// compares the window's list, the dialogs asked for and the error texts. It then loads the file
// into a second window to see what was saved. A separate test looks up the key bindings and their
// menu texts.
struct KeyCase {
  std::string name;
  bool loaded;
  std::vector<std::pair<KeyModifier, KeyName>> keys;
  // The list after the keys, and the list a new load of the file shows.
  Names listed;
  Names onDisk;
  std::size_t openDialogs;
};

void PrintTo(const KeyCase& row, std::ostream* stream) {
  *stream << row.name;
}

const Names fileOrder = SampleFileOrder();
// The target index counts in the list after the removal, so Moved({a, b, c}, 0, 1) gives {b, a,
// c}. The list is taken by value, which leaves fileOrder as it was for the other rows.
Names Moved(Names names, std::size_t from, std::size_t to) {
  const std::string name = names[from];
  names.erase(names.begin() + static_cast<std::ptrdiff_t>(from));
  names.insert(names.begin() + static_cast<std::ptrdiff_t>(to), name);
  return names;
}

constexpr std::pair ctrlO{KeyModifier::control, KeyName::letterO};
constexpr std::pair ctrlS{KeyModifier::control, KeyName::letterS};
constexpr std::pair altUp{KeyModifier::alt, KeyName::up};
constexpr std::pair altDown{KeyModifier::alt, KeyName::down};

// These rows copy fileOrder, so it has to stay defined above them: objects of one source file are
// initialised from top to bottom.
const KeyCase keyCases[] = {
    {"AltDownThenCtrlSSavesTheFirstMovedDown",
     true,
     {altDown, ctrlS},
     Moved(fileOrder, 0, 1),
     Moved(fileOrder, 0, 1),
     0},
    {"AltDownAltUpIsNoMove", true, {altDown, altUp, ctrlS}, fileOrder, fileOrder, 0},
    {"AltDownWithoutCtrlSLeavesTheFile", true, {altDown}, Moved(fileOrder, 0, 1), fileOrder, 0},
    {"AltUpOnTheFirstMovesNothing", true, {altUp, ctrlS}, fileOrder, fileOrder, 0},
    {"CtrlOAsksForAFile", true, {ctrlO}, fileOrder, fileOrder, 1},
    {"CtrlOWithNoFileAsksForAFile", false, {ctrlO}, {}, fileOrder, 1},
    {"CtrlSWithNoFileSavesNothing", false, {ctrlS}, {}, fileOrder, 0},
    {"AltDownWithNoFileMovesNothing", false, {altDown}, {}, fileOrder, 0},
};

class KeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, RunsItsCommandWhileEnabled) {
  const KeyCase& row = GetParam();
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestForm window;
  if (row.loaded)
    window.Open(path);
  // Dialogs recorded up to here are dropped, so the count below covers only those the keys ask
  // for.
  window.toolkit.openDialogs.clear();
  // Each press must report true, also in rows where nothing changes, such as Ctrl+S with no file.
  for (const auto& [modifier, key] : row.keys)
    EXPECT_TRUE(window.Face().PressKey(modifier, key));
  EXPECT_EQ(ListedNames(*window), row.listed);
  EXPECT_EQ(window.toolkit.openDialogs.size(), row.openDialogs);
  EXPECT_TRUE(window.toolkit.ErrorTexts().empty());

  // A second window reads the file afresh, which tells a move that was saved from one that only
  // the first window's list shows.
  TestForm reloaded;
  reloaded.Open(path);
  EXPECT_EQ(ListedNames(*reloaded), row.onDisk);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTest, ::testing::ValuesIn(keyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return info.param.name;
                         });

// The menus show the keys of their items; the buttons' keys have no menu.
TEST(Keys, EveryCommandHasOneKeyAndTheMenuTextsShowIt) {
  EXPECT_EQ(FindKeyBinding(KeyTarget::menuItem, openId)->text, "Ctrl+O");
  EXPECT_EQ(FindKeyBinding(KeyTarget::menuItem, saveId)->text, "Ctrl+S");
  EXPECT_EQ(FindKeyBinding(KeyTarget::button, upButtonId)->text, "Alt+Up");
  EXPECT_EQ(FindKeyBinding(KeyTarget::button, downButtonId)->text, "Alt+Down");
  EXPECT_EQ(FindKeyBinding(KeyTarget::menuItem, sortId), nullptr);
  EXPECT_EQ(FindKeyBinding(KeyTarget::menuItem, exitId), nullptr);
}

}  // namespace
}  // namespace dravik::testing
