// SPDX-License-Identifier: BSD-2-Clause
// Form1's logic against the fake toolkit, with no window: the command
// table, the states of the commands after every operation, open, sort,
// save, dropped files, the list box following the document, and the close
// chain.

#include "Bytes.h"
#include "FormTestSupport.h"
#include "Messages.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dravik::testing {
namespace {

using Names = std::vector<std::string>;

// The first four flags follow whether a form is loaded, the last two whether sort mode is on. The
// two are independent: SortBeforeALoad below expects only the last two set.
constexpr CommandStates withdrawn{false, false, false, false, false, false};
constexpr CommandStates offered{true, true, true, true, false, false};
constexpr CommandStates offeredSorted{true, true, true, true, true, true};

// Cuts a message format at its first "%s", so "abc %s def" gives "abc ". Without a "%s" find
// returns npos and substr keeps the whole text.
std::string MessageStart(std::string_view message) {
  return std::string(message.substr(0, message.find("%s")));
}

// The box shows what the document holds: the same names, the same selection.
void ExpectBoxFollowsList(TestForm& window) {
  EXPECT_EQ(window.List().entries, ListedNames(*window));
  EXPECT_EQ(window.List().selected, window->document.List().Selected());
}

// --- The window and its command table ---------------------------------------

TEST(Form1Logic, CreateBindsTheTemplatesControlsAndShowsTheWindow) {
  TestForm window;
  FakeMainWindow& face = window.Face();
  EXPECT_TRUE(face.shown);
  EXPECT_TRUE(face.statusBar.shown);
  // Compared by address: the form's members must point at the very controls the toolkit made from
  // the template, as the handlers and later tests reach them both ways.
  EXPECT_EQ(window->lb_1, &face.list);
  EXPECT_EQ(window->pictbttn_Up, &face.ButtonWithId(upButtonId));
  EXPECT_EQ(window->pictbttn_Dn, &face.ButtonWithId(downButtonId));
  EXPECT_EQ(window->toolb_Main, &face.toolBar);
  EXPECT_EQ(face.Item(openId).hint, "Open a \"wxf\" file and sort it");
  EXPECT_EQ(face.Item(saveId).hint, "Save changes");
  EXPECT_EQ(face.Item(exitId).hint, "Exit Dravik");
  EXPECT_EQ(face.Item(sortId).hint, "");
  EXPECT_EQ(face.Item(aboutId).hint, "");
  EXPECT_EQ(StatesOf(face), withdrawn);
}

// Each menu command and tool bar button, chosen with a file open, does what
// its row says; the tool bar's three relay to Open, Save and Sort.
struct CommandCase {
  std::string name;
  // Runs with sample.wxf open in a changed order, one answer queued for the open dialog and one
  // for the save question. A row that needs neither leaves them unused.
  std::function<void(TestForm&)> act;
  // What the user sees afterwards.
  std::vector<std::string> log;
  Names listed;
  // Whether sample.bak exists afterwards; the test writes no such file itself, so only a save can
  // have made it.
  bool saved;
};

void PrintTo(const CommandCase& row, std::ostream* stream) {
  *stream << row.name;
}

class CommandTableTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTableTest, DoesWhatTheCommandSays) {
  const CommandCase& row = GetParam();
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  const auto other = directory.Write("other.wxf", "@begin UserFunction only()\r\n@end;\r\n");
  TestForm window;
  window.Open(path);
  window.Press(downButtonId);  // an order of its own, to see what a save writes
  window.toolkit.openAnswers.push_back(other);
  // Asked before that order is dropped, the user lets it go.
  window.toolkit.saveAnswers.push_back(Toolkit::SaveAnswer::dontSave);
  // Cleared after the preparations, so the log holds only what the row's own command caused.
  window.toolkit.log.clear();

  row.act(window);
  // Exit only posts the close, so without this the ExitItem row would still find its window open
  // and nothing asked.
  window.toolkit.RunPosted();

  EXPECT_EQ(window.toolkit.log, row.log);
  // ExitItem leaves no window, so its empty listed field is not compared.
  if (window.form->Exists()) {
    EXPECT_EQ(ListedNames(*window), row.listed);
  }
  EXPECT_EQ(std::filesystem::exists(directory / "sample.bak"), row.saved);
}

// The sample's file order is Form1(), zeta(), ~Form1(), Beta(). A load selects entry 0, so one
// press of the down button swaps Form1() with zeta().
const Names movedDown{"zeta()", "Form1()", "~Form1()", "Beta()"};
const std::string asked = "question: Save the new order of sample.wxf?";

// Open shows its dialog before the question, so the user has picked a file by the time the old
// order is at stake. Sort drops the moved order without a question. Each tool bar button must
// match its menu item in log, list and backup; the buttons are in the order Open, Save, Sort.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTableTest,
    ::testing::Values(
        CommandCase{"OpenItem",
                    [](TestForm& w) { w.Choose(openId); },
                    {"open dialog", asked},
                    {"only()"},
                    false},
        CommandCase{"SaveItem", [](TestForm& w) { w.Choose(saveId); }, {}, movedDown, true},
        CommandCase{
            "SortItem", [](TestForm& w) { w.Choose(sortId); }, {}, SampleSortedOrder(), false},
        CommandCase{"ExitItem",
                    [](TestForm& w) { w.Choose(exitId); },
                    {asked, "main window gone"},
                    {},
                    false},
        CommandCase{
            "AboutItem",
            [](TestForm& w) { w.Choose(aboutId); },
            {"about box made", "about box runs", "about box ended with 1", "about box gone"},
            movedDown,
            false},
        CommandCase{"OpenButton",
                    [](TestForm& w) { w.Face().toolBar.buttons[0]->Press(); },
                    {"open dialog", asked},
                    {"only()"},
                    false},
        CommandCase{"SaveButton",
                    [](TestForm& w) { w.Face().toolBar.buttons[1]->Press(); },
                    {},
                    movedDown,
                    true},
        CommandCase{"SortButton",
                    [](TestForm& w) { w.Face().toolBar.buttons[2]->Press(); },
                    {},
                    SampleSortedOrder(),
                    false}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

TEST(Form1Logic, ExitClosesOnlyOnceTheMenuIsDoneWithTheCommand) {
  TestForm window;
  window.Choose(exitId);
  // Still there while the menu's click runs: closing deletes the menu.
  EXPECT_TRUE(window->Exists());
  // The click has returned, so the posted close can now take the window down.
  window.toolkit.RunPosted();
  EXPECT_FALSE(window->Exists());
}

TEST(Form1Logic, ExitPostedForAWindowDeletedMeanwhileDoesNothing) {
  FakeRegistry registry;
  FakeToolkit toolkit;
  // Made by hand because the test has to delete the form while the toolkit, with the posted close
  // still in its queue, lives on.
  auto form = std::make_unique<Form1>(toolkit, registry);
  ASSERT_TRUE(form->Create());
  toolkit.mainWindow->Item(exitId).Choose();
  // Must come between the choice and RunPosted: the queue then holds a close whose form no longer
  // exists.
  form.reset();
  toolkit.RunPosted();  // must not touch the deleted window
  EXPECT_EQ(toolkit.mainWindow, nullptr);
}

// --- Enabled and checked states after every operation ---------------------------

struct StatesCase {
  std::string name;
  // Steps: open, openCancelled, openMissing, openBackup, openEmpty, sort,
  // save, drop, dropTwo, up, down.
  std::vector<std::string> steps;
  CommandStates expected;
  Names listed;
  // The total over all steps, as the error boxes are never cleared in between.
  int errors;
};

void PrintTo(const StatesCase& row, std::ostream* stream) {
  *stream << row.name;
}

class CommandStatesTest : public ::testing::TestWithParam<StatesCase> {};

TEST_P(CommandStatesTest, AfterEveryStep) {
  const StatesCase& row = GetParam();
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  const auto backup = directory.Write("old.bak", SampleForm());
  // A form without a single function, which a load answers with an error and an empty list.
  const auto empty = directory.Write("empty.wxf", "@begin Form Form1\r\n@end;\r\n");
  TestForm window;
  // The names are compared literally and one at a time, so a new step needs its own branch here.
  // No step leads to a save question that has an answer queued.
  for (const std::string& step : row.steps) {
    if (step == "open")
      window.Open(path);
    // No answer is queued, which the fake dialog takes as Cancel.
    if (step == "openCancelled")
      window.Choose(openId);
    if (step == "openMissing")
      window.Open(directory / "gone.wxf");
    if (step == "openBackup")
      window.Open(backup);
    if (step == "openEmpty")
      window.Open(empty);
    if (step == "sort")
      window.Choose(sortId);
    if (step == "save")
      window.Choose(saveId);
    if (step == "drop")
      window.Face().DropFiles({path});
    // The same form twice: each would load alone, so only the number of files can be the reason to
    // refuse.
    if (step == "dropTwo")
      window.Face().DropFiles({path, path});
    if (step == "up")
      window.Press(upButtonId);
    if (step == "down")
      window.Press(downButtonId);
    // Inside the loop, so the box is checked after each step, while states, names and errors are
    // checked only after the last.
    ExpectBoxFollowsList(window);
  }
  EXPECT_EQ(StatesOf(window.Face()), row.expected);
  EXPECT_EQ(ListedNames(*window), row.listed);
  EXPECT_EQ(window.toolkit.errorBoxes.size(), static_cast<std::size_t>(row.errors));
  // Open, Exit and About are never withdrawn.
  EXPECT_TRUE(window.Face().Item(openId).enabled);
  EXPECT_TRUE(window.Face().toolBar.buttons[0]->enabled);
  EXPECT_TRUE(window.Face().Item(exitId).enabled);
  EXPECT_TRUE(window.Face().Item(aboutId).enabled);
  for (const FakeToolkit::ErrorBox& box : window.toolkit.errorBoxes) {
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.owner, &window.Face());
  }
}

// A failed open clears the old list and withdraws the commands, while a refused drop or save
// leaves both as they were. In MovesKeepTheStates the selection goes 0, 1, 2, 1, so two moves down
// and one up end in the same order as the single move down in Saved.
INSTANTIATE_TEST_SUITE_P(
    States, CommandStatesTest,
    ::testing::Values(
        StatesCase{"BeforeAnyLoad", {}, withdrawn, {}, 0},
        StatesCase{"OpenCancelledFirst", {"openCancelled"}, withdrawn, {}, 0},
        StatesCase{"Opened", {"open"}, offered, SampleFileOrder(), 0},
        StatesCase{"OpenedThenCancelled", {"open", "openCancelled"}, offered, SampleFileOrder(), 0},
        StatesCase{"MissingFile", {"openMissing"}, withdrawn, {}, 1},
        StatesCase{"MissingAfterALoad", {"open", "openMissing"}, withdrawn, {}, 1},
        StatesCase{"NoFunctionsAfterALoad", {"open", "openEmpty"}, withdrawn, {}, 1},
        StatesCase{"Sorted", {"open", "sort"}, offeredSorted, SampleSortedOrder(), 0},
        StatesCase{"SortedTwice", {"open", "sort", "sort"}, offered, SampleFileOrder(), 0},
        StatesCase{"SortBeforeALoad", {"sort"}, {false, false, false, false, true, true}, {}, 0},
        StatesCase{"Saved",
                   {"open", "down", "save"},
                   offered,
                   {"zeta()", "Form1()", "~Form1()", "Beta()"},
                   0},
        StatesCase{"SaveRefusedForABackup", {"openBackup", "save"}, offered, SampleFileOrder(), 1},
        StatesCase{"Dropped", {"drop"}, offered, SampleFileOrder(), 0},
        StatesCase{
            "DroppedWhileSorted", {"open", "sort", "drop"}, offeredSorted, SampleSortedOrder(), 0},
        StatesCase{"TwoDroppedKeepTheList", {"open", "dropTwo"}, offered, SampleFileOrder(), 1},
        StatesCase{"MovesKeepTheStates",
                   {"open", "down", "down", "up"},
                   offered,
                   {"zeta()", "Form1()", "~Form1()", "Beta()"},
                   0}),
    [](const ::testing::TestParamInfo<StatesCase>& info) { return info.param.name; });

// --- Open, Sort, Save ---------------------------------------------------------------

TEST(Form1Logic, OpenAsksForAFormInTheProjectsDirectoryAndLoadsInFileOrder) {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestForm window;
  // Turned on first so that the open has something to undo: an open always ends in file order,
  // whereas a drop keeps the mode.
  window->SetSortMode(true);
  window.Open(path);

  ASSERT_EQ(window.toolkit.openDialogs.size(), 1u);
  const FakeToolkit::OpenDialog& dialog = window.toolkit.openDialogs.front();
  EXPECT_EQ(dialog.owner, &window.Face());
  EXPECT_EQ(dialog.request.title, "Select a wxf file to process");
  EXPECT_EQ(dialog.request.filterDescription, "Power++ WXF files (*.wxf)");
  EXPECT_EQ(dialog.request.filterPattern, "*.wxf");
  EXPECT_EQ(dialog.request.otherFilterDescription, "All files (*.*)");
  EXPECT_EQ(dialog.request.otherFilterPattern, "*.*");
  EXPECT_TRUE(dialog.request.existingFilesOnly);
  // No projects directory here, and no folder remembered: the current one.
  EXPECT_EQ(dialog.request.initialDirectory, std::filesystem::current_path());

  EXPECT_EQ(ListedNames(*window), SampleFileOrder());
  EXPECT_FALSE(window->document.SortMode());
  EXPECT_EQ(window.Face().caption, "sample");
  EXPECT_EQ(window->document.FilePath(), path);
  EXPECT_EQ(window.List().selected, 0);
  ExpectBoxFollowsList(window);
}

TEST(Form1Logic, TheOpenDialogStartsInTheRegisteredProjectsDirectory) {
  TemporaryDirectory root;
  FakeRegistry registry;
  // Puts the registry's Windows paths under the temporary directory, so the projects directory can
  // really exist on whatever system runs the test.
  registry.localRoot = root.Path().string() + "/";
  registry.keys["SOFTWARE\\Powersoft\\Optima\\CurrentVersion"]["installdir"] = "Tools\\Power\\";
  const std::filesystem::path projects = registry.LocalPath("Tools\\Power\\Projects");
  // Has to exist before Open is chosen, since the dialog's first directory is settled then; the
  // form is also made only after the registry is filled.
  std::filesystem::create_directories(projects);
  FakeToolkit toolkit;
  Form1 form(toolkit, registry);
  ASSERT_TRUE(form.Create());
  toolkit.mainWindow->Item(openId).Choose();
  ASSERT_EQ(toolkit.openDialogs.size(), 1u);
  EXPECT_EQ(toolkit.openDialogs.front().request.initialDirectory, projects);
}

TEST(Form1Logic, OpenCancelledChangesNothing) {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestForm window;
  window.Open(path);
  window.Choose(sortId);
  // Sort mode and a selection other than 0 are both lost by a fresh open, so a cancel that loaded
  // again would be noticed.
  window.List().Select(2);
  const std::string caption = window.Face().caption;

  window.Choose(openId);  // no answer queued: cancelled

  // One dialog from the open above, one from the cancelled try.
  EXPECT_EQ(window.toolkit.openDialogs.size(), 2u);
  EXPECT_EQ(ListedNames(*window), SampleSortedOrder());
  EXPECT_EQ(window->document.List().Selected(), 2);
  EXPECT_TRUE(window->document.SortMode());
  EXPECT_EQ(window->document.FilePath(), path);
  EXPECT_EQ(window.Face().caption, caption);
  EXPECT_EQ(StatesOf(window.Face()), offeredSorted);
  ExpectBoxFollowsList(window);
}

TEST(Form1Logic, SortToggledReadsTheFileAgainEachTime) {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestForm window;
  window.Open(path);
  // Beta() stands last, at 3, and the press moves it to 2.
  window.List().Select(3);
  window.Press(upButtonId);  // a hand order, never saved
  ASSERT_EQ(ListedNames(*window)[2], "Beta()");

  // Sorting starts from the file, so the move just made is gone, both now and after the second
  // Sort.
  window.Choose(sortId);
  EXPECT_EQ(ListedNames(*window), SampleSortedOrder());
  EXPECT_TRUE(window->document.SortMode());
  EXPECT_EQ(StatesOf(window.Face()), offeredSorted);

  // Changed on disk in between: the second Sort must read the file again.
  directory.Write("sample.wxf", SampleForm() + "@begin UserFunction alpha()\r\n@end;\r\n");
  window.Choose(sortId);
  Names expected = SampleFileOrder();
  // The appended function can only come from a new read. Unlike Save, Sort accepts a file changed
  // on disk, so no error box is expected.
  expected.push_back("alpha()");
  EXPECT_EQ(ListedNames(*window), expected);
  EXPECT_FALSE(window->document.SortMode());
  EXPECT_EQ(StatesOf(window.Face()), offered);
  ExpectBoxFollowsList(window);
  EXPECT_TRUE(window.toolkit.errorBoxes.empty());
}

TEST(Form1Logic, SaveWritesTheListOrderAndKeepsTheList) {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestForm window;
  window.Open(path);
  window.Press(downButtonId);
  // Taken before the save, from the order in the list, so the file is compared with what the
  // document meant to write and not with itself.
  const std::string expected = window.SavedBytes();
  window.Choose(saveId);

  EXPECT_TRUE(window.toolkit.errorBoxes.empty());
  EXPECT_EQ(ReadFileBytes(path), expected);
  EXPECT_EQ(ReadFileBytes(directory / "sample.bak"), SampleForm());
  EXPECT_EQ(ListedNames(*window), (Names{"zeta()", "Form1()", "~Form1()", "Beta()"}));
  // The selection stays on the moved entry, Form1(), now at 1.
  EXPECT_EQ(window->document.List().Selected(), 1);
}

struct RefusalCase {
  std::string name;
  std::string fileName;
  bool changeOnDisk;
  // Only the text before the first "%s" is compared, as the rest depends on what is filled in.
  std::string messageStart;
};

void PrintTo(const RefusalCase& row, std::ostream* stream) {
  *stream << row.name;
}

class SaveRefusedTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SaveRefusedTest, ReachesTheErrorBoxAndTouchesNothing) {
  const RefusalCase& row = GetParam();
  TemporaryDirectory directory;
  const auto path = directory.Write(row.fileName, SampleForm());
  TestForm window;
  window.Open(path);  // the open dialog does not look at the extension
  window.Press(downButtonId);
  std::string onDisk = SampleForm();
  if (row.changeOnDisk) {
    // The replacement has the same nine letters in capitals, so the file's size stays the same and
    // cannot give the change away. The form must contain "construct": with npos replace would
    // throw.
    onDisk.replace(onDisk.find("construct"), 9, "CONSTRUCT");
    directory.Write(row.fileName, onDisk);
  }
  // Taken after the change on disk and before the save, so a backup or a leftover new file would
  // show as an extra name.
  const std::vector<std::string> before = DirectoryListing(directory.Path());

  window.Choose(saveId);

  // Asserted, because front() below needs an element.
  ASSERT_EQ(window.toolkit.errorBoxes.size(), 1u);
  EXPECT_TRUE(window.toolkit.errorBoxes.front().text.starts_with(row.messageStart))
      << window.toolkit.errorBoxes.front().text;
  EXPECT_EQ(ReadFileBytes(path), onDisk);
  EXPECT_EQ(DirectoryListing(directory.Path()), before);
  // The list the user arranged stays for another try.
  EXPECT_EQ(ListedNames(*window), (Names{"zeta()", "Form1()", "~Form1()", "Beta()"}));
}

INSTANTIATE_TEST_SUITE_P(Refusals, SaveRefusedTest,
                         ::testing::Values(RefusalCase{"ChangedOnDisk", "sample.wxf", true,
                                                       MessageStart(messages::changedOnDisk)},
                                           RefusalCase{"ABackupFile", "sample.bak", false,
                                                       MessageStart(messages::backupFileRefused)}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           return info.param.name;
                         });

// --- Dropped files ---------------------------------------------------------------------

struct DropCase {
  std::string name;
  std::vector<std::string> dropped;
  // Must survive the drop, whether it loads a file or is refused.
  bool sortModeBefore;
  Names listed;
  std::vector<std::string> errors;
};

void PrintTo(const DropCase& row, std::ostream* stream) {
  *stream << row.name;
}

class DroppedFilesTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DroppedFilesTest, OnlyOneFormFileLoads) {
  const DropCase& row = GetParam();
  TemporaryDirectory directory;
  const auto first = directory.Write("first.wxf", "@begin UserFunction only()\r\n@end;\r\n");
  // Where file names ignore case, sample.wxf and SAMPLE.WXF are one file; both get the same bytes,
  // so the rows hold there too. The name wxf has no dot and thus no extension.
  for (const char* name : {"sample.wxf", "b.wxf", "notes.txt", "wxf", "SAMPLE.WXF", "Mixed.WxF"})
    directory.Write(name, SampleForm());
  TestForm window;
  window.Open(first);
  // Set after the open, which would turn it off again.
  window->SetSortMode(row.sortModeBefore);
  std::vector<std::filesystem::path> paths;
  for (const std::string& name : row.dropped)
    paths.push_back(directory / name);

  window.Face().DropFiles(paths);

  EXPECT_EQ(window.toolkit.ErrorTexts(), row.errors);
  EXPECT_EQ(ListedNames(*window), row.listed);
  EXPECT_EQ(window->document.SortMode(), row.sortModeBefore);
  // A row without errors drops exactly one file, so front() is not reached for the empty list of
  // NoFile. After a refusal the first file is still the open one.
  EXPECT_EQ(window->document.FilePath(), row.errors.empty() ? paths.front() : first);
  EXPECT_TRUE(window->document.FileLoaded());
  ExpectBoxFollowsList(window);
}

const Names kept{"only()"};
const std::string oneFile = "Can only process one file at a time.";
const std::string formFiles = "Can only process \".wxf\" files.";

// An empty drop gets the same message as two files, since both fail the test for exactly one.
// Extensions match in either case, and a load while sort mode is on comes out sorted.
INSTANTIATE_TEST_SUITE_P(
    Drops, DroppedFilesTest,
    ::testing::Values(DropCase{"OneFile", {"sample.wxf"}, false, SampleFileOrder(), {}},
                      DropCase{"TwoFiles", {"sample.wxf", "b.wxf"}, false, kept, {oneFile}},
                      DropCase{"NoFile", {}, false, kept, {oneFile}},
                      DropCase{"OtherExtension", {"notes.txt"}, false, kept, {formFiles}},
                      DropCase{"NoExtension", {"wxf"}, false, kept, {formFiles}},
                      DropCase{"CapitalExtension", {"SAMPLE.WXF"}, false, SampleFileOrder(), {}},
                      DropCase{"MixedCaseExtension", {"Mixed.WxF"}, false, SampleFileOrder(), {}},
                      DropCase{"WhileSortModeIsOn", {"sample.wxf"}, true, SampleSortedOrder(), {}}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return info.param.name; });

// --- The list box follows the document ------------------------------------------------

TEST(Form1Logic, ALoadReachesTheListBoxAtOnceAndEachMoveAsOneChange) {
  TemporaryDirectory directory;
  const auto path = directory.Write("long.wxf", NumberedForm(1000));
  TestForm window;
  FakeListBox& box = window.List();
  // A starting count, so that redraws from making the window do not enter the differences below.
  const int redrawsBefore = box.redraws;
  window.Open(path);
  // Emptied, then filled: each with redraw off, nothing shown row by row.
  EXPECT_EQ(box.redraws - redrawsBefore, 2);
  // A row added while redraw is off does not count as a shown change, so a thousand entries must
  // leave this at 0.
  EXPECT_EQ(box.changesShown, 0);
  EXPECT_EQ(box.Count(), 1000);
  ExpectBoxFollowsList(window);

  window.List().Select(500);
  window.Press(downButtonId);
  window.Press(upButtonId);
  window.Press(upButtonId);
  EXPECT_TRUE(box.redraw);
  // Still the two of the load: a move changes the box without switching redraw off and on. One
  // down and two up take the selection from 500 to 501, 500 and 499.
  EXPECT_EQ(box.redraws - redrawsBefore, 2);
  EXPECT_EQ(box.selected, 499);
  ExpectBoxFollowsList(window);
}

TEST(Form1Logic, TheUsersSelectionIsTheDocuments) {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestForm window;
  window.Open(path);
  window.List().Select(2);
  EXPECT_EQ(window->document.List().Selected(), 2);
  window.Press(upButtonId);
  EXPECT_EQ(ListedNames(*window)[1], "~Form1()");
  EXPECT_EQ(window.List().selected, 1);
  // With nothing selected there is no entry to move, so both presses must leave the order from the
  // move above.
  window.List().Select(-1);
  window.Press(upButtonId);
  window.Press(downButtonId);
  EXPECT_EQ(ListedNames(*window), (Names{"Form1()", "~Form1()", "zeta()", "Beta()"}));
  ExpectBoxFollowsList(window);
}

// --- The close chain -----------------------------------------------------------------------

TEST(Form1Logic, CloseEmptiesTheListThenDestroysThenTakesTheWindowDown) {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestForm window;
  window.Open(path);
  window.Press(downButtonId);  // an unsaved order, dropped once the user says so
  window.toolkit.saveAnswers.push_back(Toolkit::SaveAnswer::dontSave);
  // The handlers below write into the toolkit's own log, which puts their lines in one sequence
  // with the question and the window's end.
  std::vector<std::string>& log = window.toolkit.log;
  log.clear();
  window->SetEventHandler(Event::destroy, [&](EventGenerator&, EventData&) {
    log.push_back("destroy, " + std::to_string(window->document.List().Count()) +
                  " entries listed, " + std::to_string(window.List().Count()) + " shown");
    return false;
  });
  window->SetEventHandler(Event::close, [&](EventGenerator&, EventData&) {
    log.push_back("close, " + std::to_string(window.List().Count()) + " shown");
    return false;
  });

  window.Face().CloseBox();

  // The close event comes first, with all four entries still there, then the question. Only after
  // its answer is the list emptied, so a refusal could still keep it, and destroy handlers find
  // both document and box empty.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "close, 4 shown", "question: Save the new order of sample.wxf?",
                     "destroy, 0 entries listed, 0 shown", "main window gone"}));
  EXPECT_FALSE(window->Exists());
  // The controls went with the window, so the form's pointers to them must be null and not dangle;
  // the form object itself lives on.
  EXPECT_EQ(window->lb_1, nullptr);
  EXPECT_EQ(window->openItem, nullptr);
  EXPECT_EQ(window->toolb_Main, nullptr);
  EXPECT_TRUE(window.toolkit.errorBoxes.empty());
  EXPECT_EQ(ReadFileBytes(path), SampleForm());
  // The commands of a window that is gone do nothing.
  window->UpdateCommands();
  // Both calls run with the control pointers null, so they must not reach for an item or button;
  // the test passes by getting through them.
  window->SetSortMode(true);
}

}  // namespace
}  // namespace dravik::testing
