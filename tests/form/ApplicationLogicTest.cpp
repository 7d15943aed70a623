// SPDX-License-Identifier: BSD-2-Clause
// The application object and the about box against the fake toolkit: start,
// run and end, exit codes, the command line, which closes end the program,
// and the about box's three endings.

#include "Application.h"
#include "FormTestSupport.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace dravik::testing {
namespace {

using Log = std::vector<std::string>;

// Runs the application with args; once the message loop runs, calls
// whileRunning with the main window.
int RunProgram(FakeToolkit& toolkit, FakeRegistry& registry, std::vector<std::string> args,
               const std::function<void(Form1&)>& whileRunning) {
  ApplicationClass application(toolkit, &registry);
  // The hook runs inside Run below, so the locals it captures by reference are still alive.
  // Without a main window mainForm is null, and the check keeps whileRunning from getting a
  // reference to nothing.
  toolkit.whileRunning = [&] {
    if (mainForm)
      whileRunning(*mainForm);
  };
  // The pointers lead into the strings of args, taken by value so that they are writable and
  // outlive Run; args must not change from here on.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  // By C convention argv ends in a null pointer that the count leaves out: {"dravik"} gives a
  // count of 1 and an array of 2.
  argv.push_back(nullptr);
  return application.Run(static_cast<int>(args.size()), argv.data());
}

struct ExitCase {
  std::string name;
  bool templateMissing;
  std::function<void(FakeMainWindow&)> act;
  int exitCode;
  Log log;
};

void PrintTo(const ExitCase& row, std::ostream* stream) {
  *stream << row.name;
}

class ExitCodeTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodeTest, EndsAsTheRowSays) {
  const ExitCase& row = GetParam();
  FakeRegistry registry;
  FakeToolkit toolkit;
  toolkit.mainTemplateMissing = row.templateMissing;
  // The window is looked up when the lambda runs, not when it is made: it comes into being only
  // during Run.
  const int code =
      RunProgram(toolkit, registry, {"dravik"}, [&](Form1&) { row.act(*toolkit.mainWindow); });
  EXPECT_EQ(code, row.exitCode);
  EXPECT_EQ(toolkit.log, row.log);
  // mainForm is a global that RunProgram reads, so a pointer left behind here would reach into the
  // next test.
  EXPECT_EQ(mainForm, nullptr);
  EXPECT_TRUE(toolkit.errorBoxes.empty());
}

// A missing template gives -1 and no window lines, yet the toolkit is still shut down after its
// start.
INSTANTIATE_TEST_SUITE_P(
    Endings, ExitCodeTest,
    ::testing::Values(
        ExitCase{"ExitCommand",
                 false,
                 [](FakeMainWindow& face) { face.Item(exitId).Choose(); },
                 0,
                 {"start up", "main window made", "main window gone", "shut down"}},
        ExitCase{"CloseBox",
                 false,
                 [](FakeMainWindow& face) { face.CloseBox(); },
                 0,
                 {"start up", "main window made", "main window gone", "shut down"}},
        ExitCase{
            "TemplateCannotBeLoaded", true, [](FakeMainWindow&) {}, -1, {"start up", "shut down"}}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

// The unknown option --sort is what keeps the file closed here; a file named alone does load, as
// the command line tests show.
TEST(Application, TheCommandLineOpensNothing) {
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  FakeRegistry registry;
  FakeToolkit toolkit;
  // Seeded with a name the form does not hold, so a hook that never ran cannot pass for an empty
  // list.
  std::vector<std::string> names{"not run"};
  std::string caption;
  const int code =
      RunProgram(toolkit, registry, {"dravik", path.string(), "--sort"}, [&](Form1& form) {
        names = ListedNames(form);
        caption = toolkit.mainWindow->caption;
        EXPECT_TRUE(toolkit.mainWindow->shown);
        toolkit.mainWindow->Item(exitId).Choose();
      });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(names, std::vector<std::string>());
  EXPECT_EQ(caption, "Dravik");
  EXPECT_TRUE(toolkit.openDialogs.empty());
}

TEST(Application, ClosingTheAboutBoxKeepsTheProgramRunning) {
  FakeRegistry registry;
  FakeToolkit toolkit;
  toolkit.aboutBoxUser = [](FakeDialog& box) { box.CloseBox(); };
  bool runningAfterAbout = false;
  const int code = RunProgram(toolkit, registry, {"dravik"}, [&](Form1& form) {
    toolkit.mainWindow->Item(aboutId).Choose();
    runningAfterAbout = mainForm == &form && form.Exists();
    // Posted, so the exit is chosen from the queue and not within this callback, after the state
    // above has been recorded.
    toolkit.Post([&toolkit] { toolkit.mainWindow->Item(exitId).Choose(); });
  });
  EXPECT_TRUE(runningAfterAbout);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(toolkit.log,
            (Log{"start up", "main window made", "about box made", "about box runs",
                 "about box ended with 0", "about box gone", "main window gone", "shut down"}));
}

// --- The about box ------------------------------------------------------------------

// Everything of the main window an about box must leave alone.
struct WindowState {
  std::vector<std::string> listed;
  std::vector<std::string> shown;
  int selected;
  std::string caption;
  std::filesystem::path filePath;
  CommandStates commands;
  bool sortMode;
  bool exists;
  // Defaulted, so a field added above joins the comparison by itself.
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The values go in by position and must keep the order of WindowState's fields. They are copies,
// so a later change of the window leaves them alone.
WindowState StateOf(TestForm& window) {
  return {ListedNames(*window),        window.List().entries,
          window.List().selected,      window.Face().caption,
          window->document.FilePath(), StatesOf(window.Face()),
          window->document.SortMode(), window->Exists()};
}

struct AboutCase {
  std::string name;
  std::function<void(FakeDialog&)> user;
  // What the log must report as the ending: 1 for OK and Escape, 0 for the close box.
  int result;
};

void PrintTo(const AboutCase& row, std::ostream* stream) {
  *stream << row.name;
}

class AboutBoxTest : public ::testing::TestWithParam<std::tuple<AboutCase, bool>> {};

TEST_P(AboutBoxTest, EndsAndChangesNothing) {
  const AboutCase& row = std::get<0>(GetParam());
  const bool loaded = std::get<1>(GetParam());
  TemporaryDirectory directory;
  const auto path = directory.Write("sample.wxf", SampleForm());
  TestForm window;
  // Sort mode and a moved entry make a state unlike that of a fresh window or a plain load, so a
  // reset or reload would show.
  if (loaded) {
    window.Open(path);
    window.Choose(sortId);
    window.Press(downButtonId);
  }
  const WindowState before = StateOf(window);
  WindowFace* parentSeen = nullptr;
  bool shownWhileRunning = false;
  // The box is observed first, since row.user ends it.
  window.toolkit.aboutBoxUser = [&](FakeDialog& box) {
    parentSeen = box.parent;
    shownWhileRunning = box.shown && box.running;
    row.user(box);
  };

  // Twice in a row: it can be shown any number of times.
  for (int showing = 1; showing <= 2; ++showing) {
    // Cleared for each showing, so the second is compared with its own four lines only.
    window.toolkit.log.clear();
    window.Choose(aboutId);  // returns once the box has ended
    EXPECT_EQ(window.toolkit.log,
              (Log{"about box made", "about box runs",
                   "about box ended with " + std::to_string(row.result), "about box gone"}));
    EXPECT_EQ(parentSeen, &window.Face());
    EXPECT_TRUE(shownWhileRunning);
    EXPECT_EQ(window.toolkit.aboutBox, nullptr);
    EXPECT_EQ(StateOf(window), before);
    EXPECT_TRUE(window.toolkit.errorBoxes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, AboutBoxTest,
    ::testing::Combine(
        ::testing::Values(AboutCase{"Ok", [](FakeDialog& box) { box.PressOk(); }, 1},
                          AboutCase{"Escape", [](FakeDialog& box) { box.Escape(); }, 1},
                          AboutCase{"CloseBox", [](FakeDialog& box) { box.CloseBox(); }, 0}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<AboutCase, bool>>& info) {
      // Three endings with and without a file give six tests, such as OkFileLoaded and
      // EscapeNoFile.
      return std::get<0>(info.param).name + (std::get<1>(info.param) ? "FileLoaded" : "NoFile");
    });

TEST(AboutBox, ATemplateThatCannotBeLoadedShowsNothing) {
  TestForm window;
  window.toolkit.aboutTemplateMissing = true;
  // Drops the lines written while the window was made, so that an empty log means no box was made.
  window.toolkit.log.clear();
  window.Choose(aboutId);
  EXPECT_EQ(window.toolkit.log, Log());
  EXPECT_TRUE(window->Exists());
}

}  // namespace
}  // namespace dravik::testing
