// SPDX-License-Identifier: BSD-2-Clause
// A working day with Form1's logic against the fake toolkit: undo and redo
// of moves, drags and Sort toggles, the question before an unsaved order is
// dropped (close, open, drop), what a save says, a save that would change
// nothing, Show Changes against dravik-cli's --diff, the system's reason
// under a failure, and Reload after the file changed on disk.

#include "Application.h"
#include "Bytes.h"
#include "Commands.h"
#include "FormTestSupport.h"
#include "PathText.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace dravik::testing {
namespace {

using Names = std::vector<std::string>;
using Answer = Toolkit::SaveAnswer;

// Command ids passed to both Choose and Enabled, so a test runs a menu item and reads its state by
// the same number.
constexpr int undo = 1010;
constexpr int redo = 1011;
constexpr int showChanges = 1012;

// The file order with its first two entries swapped: Form1() goes from index 0 to 1 and zeta()
// from 1 to 0. This is what one Down gives right after the sample is opened.
const Names movedDown{"zeta()", "Form1()", "~Form1()", "Beta()"};

// A sample form open in file order, another form beside it.
struct Scene {
  // Declared first because the paths below are built from it. Members are destroyed in reverse
  // order, so the window is gone before its directory is.
  TemporaryDirectory directory;
  std::filesystem::path path = directory.Write("sample.wxf", SampleForm());
  // A form with the single entry only(), so a list showing just that name proves the other file
  // was loaded.
  std::filesystem::path other =
      directory.Write("other.wxf", "@begin UserFunction only()\r\n@end;\r\n");
  // Only a path: nothing is written here, so the file exists later only if a save made it.
  std::filesystem::path backup = directory.Path() / "sample.bak";
  TestForm window;

  // The member initializers have already written sample.wxf when this body runs, so there is a
  // file to open.
  Scene() { window.Open(path); }
  // Queues a reply for the save question, and so must be called before the action that asks. The
  // parameter spells out Toolkit::SaveAnswer because inside Scene the plain name Answer is this
  // function and not the alias above.
  void Answer(Toolkit::SaveAnswer answer) { window.toolkit.saveAnswers.push_back(answer); }
  bool Enabled(int id) { return window.Face().Item(id).enabled; }
};

// What the user sees after a story: the list (none once the window is
// gone), the status line, the questions asked, the file's bytes and
// whether its backup exists, and whether Undo and Redo are offered.
struct Story {
  // Becomes part of the GoogleTest test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  std::string name;
  std::function<void(Scene&)> act;
  // Not compared when windowStands is false; such stories leave this and status empty as
  // placeholders.
  Names listed;
  std::string status;
  int questions = 0;
  // Decides which file checks run: true wants a backup and changed bytes, false wants no backup
  // and the original bytes.
  bool saved = false;
  // The stories are aggregates, so a row that stops early takes the defaults from here on: the
  // window stands and neither Undo nor Redo is offered. Adding a field in the middle would shift
  // the values of the rows.
  bool windowStands = true;
  bool undoOffered = false;
  bool redoOffered = false;
};

// GoogleTest finds this by argument lookup and prints the name in failure messages instead of a
// dump of the struct's bytes.
void PrintTo(const Story& story, std::ostream* stream) {
  *stream << story.name;
}

class UserStoryTest : public ::testing::TestWithParam<Story> {};

// Runs one story on a fresh scene, then compares the window, the questions and the files on disk
// with the row. Checks are EXPECT, so one run reports each mismatch.
TEST_P(UserStoryTest, EndsAsTheUserExpects) {
  const Story& story = GetParam();
  Scene scene;
  story.act(scene);
  // Work that the act left posted to the toolkit has to run first, or the checks would look at a
  // state that is still changing.
  scene.window.toolkit.RunPosted();

  TestForm& window = scene.window;
  EXPECT_EQ(window->Exists(), story.windowStands);
  // A closed window has no list, status line or menu worth reading, so these checks apply only
  // while it stands. The file checks below run either way.
  if (window->Exists()) {
    EXPECT_EQ(ListedNames(*window), story.listed);
    // The order is read a second time from the fake list control, so a form whose own order
    // changed without the control being updated fails here.
    EXPECT_EQ(window.List().entries, story.listed);
    EXPECT_EQ(window.Face().statusBar.text, story.status);
    EXPECT_EQ(scene.Enabled(undo), story.undoOffered);
    EXPECT_EQ(scene.Enabled(redo), story.redoOffered);
  }
  // The count is an int in the table and is cast to avoid comparing signed with unsigned.
  EXPECT_EQ(window.toolkit.questions.size(), static_cast<std::size_t>(story.questions));
  // The text names sample.wxf even when the story goes on to open other.wxf, since the question is
  // about the order being dropped. With no questions the loop checks nothing.
  for (const std::string& question : window.toolkit.questions)
    EXPECT_EQ(question, "Save the new order of sample.wxf?");
  EXPECT_EQ(std::filesystem::exists(scene.backup), story.saved);
  if (story.saved) {
    // The backup must hold the bytes from before the first save. A second save that wrote again
    // would replace them with the moved order and fail here.
    EXPECT_EQ(ReadFileBytes(scene.backup), SampleForm());
    EXPECT_NE(ReadFileBytes(scene.path), SampleForm());
  } else {
    EXPECT_EQ(ReadFileBytes(scene.path), SampleForm());
  }
  // The streamed message is evaluated only when the expectation fails, that is when there is a
  // box, so front() is not called on an empty list.
  EXPECT_TRUE(window.toolkit.errorBoxes.empty()) << window.toolkit.errorBoxes.front().text;
}

// Moves the selected entry one place down. Right after opening that is the first entry, which is
// why a single call yields movedDown.
void Down(Scene& scene) {
  scene.window.Press(downButtonId);
}
void Choose(Scene& scene, int id) {
  scene.window.Choose(id);
}
// The path is queued before the command runs because the fake toolkit answers the open dialog from
// this list.
void OpenOther(Scene& scene) {
  scene.window.toolkit.openAnswers.push_back(scene.other);
  scene.window.Choose(openId);
}
// A drop brings its path along, so no open answer is queued; the save question still takes its
// reply from saveAnswers.
void DropOther(Scene& scene) {
  scene.window.Face().DropFiles({scene.other});
}

// The values after the act are, in order: listed, status, questions, saved, windowStands,
// undoOffered, redoOffered. For example, movedDown, "", 0, false, true, true, false means the
// moved list, an empty status, no question, no save, a standing window, Undo on and Redo off.
INSTANTIATE_TEST_SUITE_P(
    Stories, UserStoryTest,
    ::testing::Values(Story{"OpenedAndClosedWithoutAChangeAsksNothing",
                            [](Scene& s) { s.window.Face().CloseBox(); },
                            {},
                            "",
                            0,
                            false,
                            false},
                      Story{"UndoOfAMoveLeavesNothingToAskOnClose",
                            [](Scene& s) {
                              // No reply is queued, as none should be needed: the undo brings back
                              // the order of the file, so closing has nothing to ask about.
                              Down(s);
                              Choose(s, undo);
                              s.window.Face().CloseBox();
                            },
                            {},
                            "",
                            0,
                            false,
                            false},
                      Story{"RedoMovesTheEntryAgain",
                            [](Scene& s) {
                              Down(s);
                              Choose(s, undo);
                              // The redo puts the move back on the undo side, so Undo is offered
                              // again and Redo no longer is.
                              Choose(s, redo);
                            },
                            movedDown, "", 0, false, true, true, false},
                      Story{"UndoOfADragThenSaveIsNothingToSave",
                            [](Scene& s) {
                              // One undo must take back the whole drag: afterwards the file order
                              // is listed and Undo is off, which would not hold if the drag were
                              // recorded as several steps.
                              s.window.List().Drag(0, {2, 3}, 3);
                              Choose(s, undo);
                              Choose(s, saveId);
                            },
                            SampleFileOrder(), "Nothing to save", 0, false, true, false, true},
                      Story{"UndoOfSortThenSaveIsNothingToSave",
                            [](Scene& s) {
                              Choose(s, sortId);
                              // Sort is a step in the same history as the moves, so Undo returns
                              // the list to file order and the save that follows finds no change.
                              Choose(s, undo);
                              Choose(s, saveId);
                            },
                            SampleFileOrder(), "Nothing to save", 0, false, true, false, true},
                      Story{"RedoOfSortSortsAgain",
                            [](Scene& s) {
                              Choose(s, sortId);
                              Choose(s, undo);
                              Choose(s, redo);
                            },
                            SampleSortedOrder(), "", 0, false, true, true, false},
                      Story{"UndoAfterAMoveAndASortTakesBackBoth",
                            [](Scene& s) {
                              Down(s);
                              Choose(s, sortId);
                              // The first undo takes back the sort and leaves movedDown, the
                              // second takes back the move. Undo is then off and Redo on, so the
                              // history held exactly these two steps.
                              Choose(s, undo);
                              Choose(s, undo);
                            },
                            SampleFileOrder(), "", 0, false, true, false, true},
                      Story{"SaveSaysSoAndStartsANewHistory",
                            [](Scene& s) {
                              Down(s);
                              // The row leaves undoOffered at its default false: a save ends the
                              // history, and the move can't be undone past it.
                              Choose(s, saveId);
                            },
                            movedDown, "Saved sample.wxf; the old file is sample.bak", 0, true},
                      // A file system without locks (NFS without its lock
                      // manager): saved without one, and the status bar says so.
                      Story{"SaveWithoutLocksSaysSo",
                            [](Scene& s) {
                              // Set before the save so that the first lock call fails with "no
                              // lock available". The story expects saved to be true, so this error
                              // must not stop the save; it only adds a second sentence to the
                              // status.
                              s.window.fileSystem.Fail(FaultyFileSystem::CallFault{
                                  .operation = FileOperation::lock,
                                  .path = {},
                                  .nth = 1,
                                  .code = std::make_error_code(std::errc::no_lock_available)});
                              Down(s);
                              Choose(s, saveId);
                            },
                            movedDown,
                            "Saved sample.wxf; the old file is sample.bak The file system offers "
                            "no locks, so the file was saved without one: sample.wxf",
                            0, true},
                      Story{"SecondSaveOfTheSameOrderKeepsTheBackup",
                            [](Scene& s) {
                              Down(s);
                              Choose(s, saveId);
                              // The saved order is now the one to compare with, so this save
                              // writes nothing and the backup keeps the original bytes.
                              Choose(s, saveId);
                            },
                            movedDown, "Nothing to save", 0, true},
                      Story{"CloseAskedSaveSavesAndCloses",
                            [](Scene& s) {
                              Down(s);
                              // The reply must be in the queue before CloseBox, since the question
                              // comes up during that call.
                              s.Answer(Answer::save);
                              s.window.Face().CloseBox();
                            },
                            {},
                            "",
                            1,
                            true,
                            false},
                      Story{"CloseAskedDontSaveCloses",
                            [](Scene& s) {
                              Down(s);
                              // The window closes with the file untouched and no backup made.
                              s.Answer(Answer::dontSave);
                              s.window.Face().CloseBox();
                            },
                            {},
                            "",
                            1,
                            false,
                            false},
                      Story{"CloseAskedCancelKeepsWindowAndOrder",
                            [](Scene& s) {
                              Down(s);
                              // After a cancel the move is still unsaved and still undoable, so
                              // the row expects Undo to be on.
                              s.Answer(Answer::cancel);
                              s.window.Face().CloseBox();
                            },
                            movedDown, "", 1, false, true, true},
                      Story{"ExitAskedCancelKeepsTheWindow",
                            [](Scene& s) {
                              Down(s);
                              s.Answer(Answer::cancel);
                              // Exit leads to the same question as the close box and obeys the
                              // same cancel.
                              Choose(s, exitId);
                            },
                            movedDown, "", 1, false, true, true},
                      Story{"OpenAskedSaveSavesThenOpens",
                            [](Scene& s) {
                              Down(s);
                              s.Answer(Answer::save);
                              // Saves sample.wxf first, so its backup exists, and then lists
                              // only(). The expected status is empty: the save's message does not
                              // outlast the load.
                              OpenOther(s);
                            },
                            {"only()"},
                            "",
                            1,
                            true},
                      Story{"OpenAskedDontSaveOpens",
                            [](Scene& s) {
                              Down(s);
                              s.Answer(Answer::dontSave);
                              // Undo is expected off although a move was made, as the history
                              // belongs to the form that was dropped.
                              OpenOther(s);
                            },
                            {"only()"},
                            "",
                            1},
                      Story{"OpenAskedCancelKeepsTheOrder",
                            [](Scene& s) {
                              Down(s);
                              s.Answer(Answer::cancel);
                              OpenOther(s);
                            },
                            movedDown, "", 1, false, true, true},
                      Story{"DropAskedSaveSavesThenLoads",
                            [](Scene& s) {
                              Down(s);
                              s.Answer(Answer::save);
                              DropOther(s);
                            },
                            {"only()"},
                            "",
                            1,
                            true},
                      Story{"DropAskedDontSaveLoads",
                            [](Scene& s) {
                              Down(s);
                              s.Answer(Answer::dontSave);
                              DropOther(s);
                            },
                            {"only()"},
                            "",
                            1},
                      Story{"DropAskedCancelKeepsTheOrder",
                            [](Scene& s) {
                              Down(s);
                              s.Answer(Answer::cancel);
                              DropOther(s);
                            },
                            movedDown, "", 1, false, true, true},
                      Story{"SortedWithoutAMoveIsAskedAboutToo",
                            [](Scene& s) {
                              // No entry is moved by hand here; the sort alone makes the order
                              // differ from the file, and that is enough to be asked.
                              Choose(s, sortId);
                              s.Answer(Answer::cancel);
                              DropOther(s);
                            },
                            SampleSortedOrder(), "", 1, false, true, true}),
    [](const ::testing::TestParamInfo<Story>& info) { return info.param.name; });

TEST(OrderHistoryLogic, NothingToUndoBeforeAMoveAndAfterALoad) {
  Scene scene;
  EXPECT_FALSE(scene.Enabled(undo));
  EXPECT_FALSE(scene.Enabled(redo));
  Down(scene);
  EXPECT_TRUE(scene.Enabled(undo));
  // Opens the same file again, so the list alone shows whether the moved order was really replaced
  // by the one on disk.
  scene.window.toolkit.openAnswers.push_back(scene.path);
  scene.Answer(Answer::dontSave);
  Choose(scene, openId);
  EXPECT_FALSE(scene.Enabled(undo));
  EXPECT_EQ(ListedNames(*scene.window), SampleFileOrder());
}

TEST(OrderHistoryLogic, AMoveAfterAnUndoForgetsTheRedo) {
  Scene scene;
  Down(scene);
  Choose(scene, undo);
  EXPECT_TRUE(scene.Enabled(redo));
  // Index 2 is ~Form1() once the undo has restored Form1(), zeta(), ~Form1(), Beta(). Moving it
  // down swaps it with Beta(), a different move from the undone one, so the result can't be
  // mistaken for a redo.
  scene.window.List().Select(2);
  Down(scene);
  EXPECT_FALSE(scene.Enabled(redo));
  EXPECT_EQ(ListedNames(*scene.window), (Names{"Form1()", "zeta()", "Beta()", "~Form1()"}));
}

TEST(OrderHistoryLogic, KeysUndoAndRedoAsTheMenuDoes) {
  Scene scene;
  Down(scene);
  EXPECT_TRUE(scene.window.Face().PressKey(KeyModifier::control, KeyName::letterZ));
  EXPECT_EQ(ListedNames(*scene.window), SampleFileOrder());
  EXPECT_TRUE(scene.window.Face().PressKey(KeyModifier::controlShift, KeyName::letterZ));
  EXPECT_EQ(ListedNames(*scene.window), movedDown);
  // Undoes once more so that Control+Y has a step to redo; it is the second key for what
  // Control+Shift+Z did above.
  EXPECT_TRUE(scene.window.Face().PressKey(KeyModifier::control, KeyName::letterZ));
  EXPECT_TRUE(scene.window.Face().PressKey(KeyModifier::control, KeyName::letterY));
  EXPECT_EQ(ListedNames(*scene.window), movedDown);
}

// --- Show Changes ----------------------------------------------------------

// What dravik-cli prints for arguments, run in-process over the real file
// system.
std::string CliOutput(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream errors;
  cli::RunCommandLine(arguments, RealFileSystem::Instance(), out, errors);
  EXPECT_EQ(errors.str(), "");
  return out.str();
}

TEST(OrderHistoryLogic, ShowChangesOfASortIsTheCommandLinesDiff) {
  Scene scene;
  Choose(scene, sortId);
  Choose(scene, showChanges);
  // An ASSERT, because the lines below index the first box and must not run when there is none.
  ASSERT_EQ(scene.window.toolkit.textBoxes.size(), 1u);
  EXPECT_EQ(scene.window.toolkit.textBoxes[0].caption, "Show Changes");
  const std::string diff = CliOutput({"sort", "--diff", Utf8(scene.path)});
  // Without this, two empty texts would be equal and the comparison would prove nothing.
  ASSERT_FALSE(diff.empty());
  EXPECT_EQ(scene.window.toolkit.textBoxes[0].text, diff);
  // Neither showing the changes nor asking for the diff may write the sorted order to the file.
  EXPECT_EQ(ReadFileBytes(scene.path), SampleForm());
}

TEST(OrderHistoryLogic, ShowChangesOfAMoveIsTheCommandLinesReorderDiff) {
  Scene scene;
  Down(scene);
  // The same four names as movedDown, one to a line, so the command line is asked for the very
  // order that the window holds after Down.
  const std::filesystem::path order =
      scene.directory.Write("order.txt", "zeta()\nForm1()\n~Form1()\nBeta()\n");
  Choose(scene, showChanges);
  ASSERT_EQ(scene.window.toolkit.textBoxes.size(), 1u);
  const std::string diff =
      CliOutput({"reorder", "--order", Utf8(order), "--diff", Utf8(scene.path)});
  ASSERT_FALSE(diff.empty());
  EXPECT_EQ(scene.window.toolkit.textBoxes[0].text, diff);
}

TEST(OrderHistoryLogic, ShowChangesWithoutChangesSaysSo) {
  Scene scene;
  Choose(scene, showChanges);
  ASSERT_EQ(scene.window.toolkit.textBoxes.size(), 1u);
  // The box appears even when there is nothing to show, with a sentence in place of an empty diff.
  EXPECT_EQ(scene.window.toolkit.textBoxes[0].text, "No changes");
}

TEST(OrderHistoryLogic, ShowChangesOfAFormTooLargeToDiffSaysSo) {
  // Built without Scene, which would write and open the small sample first.
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("large.wxf", NumberedForm(120'000));
  // Guards the test's own input: the generated form must exceed 4 MiB, or 4,194,304 bytes, or the
  // limit would not be reached.
  ASSERT_GT(std::filesystem::file_size(path), 4u * 1024 * 1024);
  TestForm window;
  window.Open(path);
  window.Choose(showChanges);
  ASSERT_EQ(window.toolkit.textBoxes.size(), 1u);
  EXPECT_EQ(window.toolkit.textBoxes[0].text,
            "The file is too large to show its changes (more than 4 MiB).");
  EXPECT_TRUE(window.toolkit.errorBoxes.empty());
}

// --- Failures ---------------------------------------------------------------

TEST(OrderHistoryLogic, AFullDiskShowsTheSystemsReasonAndKeepsTheWindowOnClose) {
  Scene scene;
  Down(scene);
  // The fault is in place before closing, so the save that the close asks for is the one that
  // fails.
  scene.window.fileSystem.Fail(FaultyFileSystem::FullDiskForTheNewFile());
  scene.Answer(Answer::save);
  scene.window.Face().CloseBox();

  // A failed save must count as a refusal to close, or the user's order would be lost with the
  // window.
  EXPECT_TRUE(scene.window->Exists());
  ASSERT_EQ(scene.window.toolkit.errorBoxes.size(), 1u);
  // Compared character by character, including the \n\r separators. The middle part is the
  // system's own text for a full device.
  EXPECT_EQ(scene.window.toolkit.errorBoxes[0].text,
            "Error writing file:\n\rsample.wxf\n\rNo space left on device\n\nThe file was left as "
            "it was before the save.");
  EXPECT_EQ(ReadFileBytes(scene.path), SampleForm());
  // The failed save leaves no backup behind, and the file above still has its original bytes.
  EXPECT_FALSE(std::filesystem::exists(scene.backup));
  EXPECT_EQ(ListedNames(*scene.window), movedDown);
}

TEST(OrderHistoryLogic, ReloadAfterChangedOnDiskLoadsTheFileAgainInSortMode) {
  Scene scene;
  Choose(scene, sortId);
  // A move on top of the sort makes the order differ from a plain sorted one, so the test can tell
  // a fresh load from a kept order.
  Down(scene);
  std::string changed = SampleForm();
  // Replaces four characters with four, so the file keeps its length and a comparison of sizes
  // alone would not notice the change. Searching with the line end picks the first place where the
  // name closes a line.
  changed.replace(changed.find("zeta()\r\n"), 4, "new1");
  {
    // The inner block closes the stream, so the bytes are on disk before the save looks at them.
    // Binary mode keeps the \r\n pairs as they are.
    std::ofstream out(scene.path, std::ios::binary | std::ios::trunc);
    out << changed;
  }
  // True chooses Reload; it is queued before the save that brings up the box.
  scene.window.toolkit.reloadAnswers.push_back(true);
  Choose(scene, saveId);

  ASSERT_EQ(scene.window.toolkit.reloadBoxes.size(), 1u);
  EXPECT_NE(scene.window.toolkit.reloadBoxes[0].find("changed on disk"), std::string::npos);
  EXPECT_TRUE(scene.window->document.SortMode());
  // The order is sorted again from the new content: new1() stands last, where zeta() was, and the
  // move made before the reload is gone.
  EXPECT_EQ(ListedNames(*scene.window), (Names{"Form1()", "~Form1()", "Beta()", "new1()"}));
  EXPECT_FALSE(scene.Enabled(undo));
  // Reloading takes the place of the save, so no backup is made.
  EXPECT_FALSE(std::filesystem::exists(scene.backup));
}

TEST(OrderHistoryLogic, OkAfterChangedOnDiskKeepsTheOrder) {
  Scene scene;
  Down(scene);
  {
    // Appends an empty line, which changes the file without changing its entries. No reload answer
    // is queued, so the box ends without a reload and the moved order stays.
    std::ofstream out(scene.path, std::ios::binary | std::ios::app);
    out << "\r\n";
  }
  Choose(scene, saveId);
  ASSERT_EQ(scene.window.toolkit.reloadBoxes.size(), 1u);
  EXPECT_EQ(ListedNames(*scene.window), movedDown);
}

// --- The command line -------------------------------------------------------

class PrintFailureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PrintFailureTest, AFailedWriteIsSaidAndExitsTwo) {
  FakeRegistry registry;
  FakeToolkit toolkit;
  // Makes writing standard output fail with the full-device error, whose text then ends the
  // message checked below.
  toolkit.outputFailure = std::make_error_code(std::errc::no_space_on_device);
  ApplicationClass application(toolkit, &registry);
  // A copy, because argv needs writable characters and GetParam gives a const reference. The
  // program name is a char array for the same reason.
  std::string argument = GetParam();
  char program[] = "dravik";
  // Ends with a null pointer as a real argv does; the count of 2 leaves it out.
  char* argv[] = {program, argument.data(), nullptr};
  EXPECT_EQ(application.Run(2, argv), 2);
  EXPECT_EQ(toolkit.errorOutput,
            "dravik: Error writing standard output: No space left on device\n");
  // These requests are answered on the command line, so the toolkit must not be started even when
  // the print fails.
  EXPECT_FALSE(toolkit.started);
}

// The name generator drops the two leading dashes, which test names may not contain: "--help"
// becomes help.
INSTANTIATE_TEST_SUITE_P(Requests, PrintFailureTest, ::testing::Values("--help", "--version"),
                         [](const auto& info) { return info.param.substr(2); });

}  // namespace
}  // namespace dravik::testing
