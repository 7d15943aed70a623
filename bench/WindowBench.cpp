// The window's share of the cost, on the offscreen platform: opening a
// 50,000-function form through the Open command (dialog answered, view laid
// out) against the document's own load, which is all the command line does;
// and moving one entry in a 100,000-entry list, which must not reset the
// view. Medians of a few rounds; exits 0 when both goals are met, 1 when one
// is missed, 2 on failure.
//
//   dravik_window_bench [--rounds R]
#include "BenchSupport.h"
#include "Controls.h"
#include "Form1.h"
#include "FormGenerator.h"
#include "FunctionListModel.h"
#include "ModalParts.h"
#include "ProjectsDirectory.h"
#include "Resources.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QListView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace dravik::bench {
namespace {

// Upper limit for the window's median divided by the document's: a 200 ms document load allows the
// window 300 ms.
constexpr double loadRatioGoal = 1.5;
constexpr double instantSeconds = 0.05;  // well under what a user notices

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the upper of
// the two middle values: 100 moves yield index 50, the 51st smallest. The vector must not be
// empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Reports every key and value as absent, so the form finds no stored settings here, and hands
// paths back unchanged.
class NoRegistry final : public RegistryKeyStore {
 public:
  bool HasKey(std::string_view) const override { return false; }
  std::optional<std::string> StringValue(std::string_view, std::string_view) const override {
    return std::nullopt;
  }
  std::filesystem::path LocalPath(std::string_view windowsPath) const override {
    return std::filesystem::path(std::string(windowsPath));
  }
};

// The open dialog answers with the next path; messages are printed.
class AnsweringParts final : public ModalParts {
 public:
  std::optional<QString> answer;
  // Any message shown makes the exit code 1, even when both goals are met.
  int messages = 0;

  void ShowStopMessage(QWidget*, const QString& caption, const QString& text) override {
    ++messages;
    std::fprintf(stderr, "dravik_window_bench: %s: %s\n", caption.toUtf8().constData(),
                 text.toUtf8().constData());
  }
  std::optional<QString> PromptForOpen(const OpenFileDialog&) override {
    // Each answer serves one prompt: it is cleared here, so a further prompt gets nullopt until
    // WindowOpen sets the next path.
    std::optional<QString> given = answer;
    answer.reset();
    return given;
  }
  void ShowAboutBox(Window&) override {}
};

// Only LoadFile is timed; the host and document are built before the clock starts. A failure comes
// back as -1, which no real duration can be.
double DocumentLoad(const std::filesystem::path& path) {
  QuietHost host;
  Document document(host);
  document.filePath = path;
  const Clock::time_point start = Clock::now();
  const bool loaded = document.LoadFile();
  const double seconds = SecondsSince(start);
  return loaded ? seconds : -1;
}

double WindowOpen(Form1& form, AnsweringParts& parts, const std::filesystem::path& path) {
  // Must be set before the trigger, because the Open command asks for its path through
  // PromptForOpen.
  parts.answer = QString::fromStdString(path.string());
  const Clock::time_point start = Clock::now();
  form.openItem->Action().trigger();
  QApplication::processEvents();  // the view lays out the new rows
  const double seconds = SecondsSince(start);
  return form.document.fileLoaded ? seconds : -1;
}

int Run(int rounds) {
  ScratchDirectory directory;
  const std::filesystem::path goalForm = directory.Path() / "form-50000.wxf";
  const std::filesystem::path largeList = directory.Path() / "form-100000.wxf";
  if (directory.Path().empty() || GenerateForm(goalForm, 50'000).bytes == 0 ||
      GenerateForm(largeList, 100'000).bytes == 0) {
    std::fprintf(stderr, "dravik_window_bench: cannot write the forms\n");
    return 2;
  }

  NoRegistry registry;
  AnsweringParts parts;
  Form1 form(registry, parts);
  if (!form.Create(resources::Layout(u"ID_Form1"))) {
    std::fprintf(stderr, "dravik_window_bench: cannot create the main window\n");
    return 2;
  }
  // Showing the form and draining its first events here keeps that one-time work out of the first
  // round.
  form.SetVisible(true);
  QApplication::processEvents();

  std::vector<double> documentLoads, windowLoads;
  for (int round = 0; round < rounds; ++round) {
    // The two loads alternate within each round, so a slow spell on the machine tends to touch
    // both medians.
    documentLoads.push_back(DocumentLoad(goalForm));
    windowLoads.push_back(WindowOpen(form, parts, goalForm));
    // Checked before any median is taken, since a -1 among the times would pull it down.
    if (documentLoads.back() < 0 || windowLoads.back() < 0) {
      std::fprintf(stderr, "dravik_window_bench: a load failed\n");
      return 2;
    }
  }
  const double loadRatio = Median(windowLoads) / Median(documentLoads);
  std::printf("50,000 functions, median of %d rounds:\n", rounds);
  std::printf("  document load (the command line's)  %8.1f ms\n", Median(documentLoads) * 1e3);
  std::printf("  Open in the window (offscreen)      %8.1f ms\n", Median(windowLoads) * 1e3);
  std::printf("  window / document                   %8.2fx   goal at most %.1fx: %s\n", loadRatio,
              loadRatioGoal, loadRatio <= loadRatioGoal ? "met" : "MISSED");

  // Only success matters here; the load time is dropped.
  if (WindowOpen(form, parts, largeList) < 0) {
    std::fprintf(stderr, "dravik_window_bench: loading the large list failed\n");
    return 2;
  }
  int resets = 0;
  // Connected after the large list has loaded, so resets caused by loading are not counted.
  QObject::connect(&form.ListModel(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
  // A layout change counts as a reset too.
  QObject::connect(&form.ListModel(), &QAbstractItemModel::layoutChanged, [&resets] { ++resets; });
  const int middle = form.document.List().Count() / 2;
  form.document.List().SetSelected(middle);
  // Handles the events the selection left behind, so the first timed move does not pay for them.
  QApplication::processEvents();
  std::vector<double> moves;
  for (int move = 0; move < 100; ++move) {
    // Even moves go down and odd ones up, so the 100 moves cancel out and the selection should end
    // at the middle again.
    QAbstractButton* button = (move % 2 == 0 ? form.pictbttn_Dn : form.pictbttn_Up)->Button();
    const Clock::time_point start = Clock::now();
    button->click();
    QApplication::processEvents();
    moves.push_back(SecondsSince(start));
  }
  const double move = Median(moves);
  const bool moved = form.document.List().Selected() == middle;
  // The median is held to the limit; the worst move is only printed.
  const bool instant = moved && resets == 0 && move < instantSeconds;
  std::printf("100,000 entries, 100 moves down and up from the middle:\n");
  std::printf("  one move (click, view updated)      %8.3f ms median, %.3f ms worst, %d resets\n",
              move * 1e3, *std::max_element(moves.begin(), moves.end()) * 1e3, resets);
  std::printf("  instant (no reset, under %.0f ms):   %s%s\n", instantSeconds * 1e3,
              instant ? "met" : "MISSED", moved ? "" : " (the selection did not follow)");
  form.Destroy();
  return loadRatio <= loadRatioGoal && instant && parts.messages == 0 ? 0 : 1;
}

}  // namespace
}  // namespace dravik::bench

int main(int argc, char** argv) {
  // Has to happen before QApplication is constructed, which picks the platform then. A value
  // already in the environment wins.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  int rounds = 5;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--rounds" && index + 1 < argc) {
      // atoi gives 0 for text that is no number, so "--rounds abc" runs one round; at least one is
      // needed for Median.
      rounds = std::max(1, std::atoi(argv[++index]));
      continue;
    }
    std::fprintf(stderr, "usage: dravik_window_bench [--rounds R]\n");
    return 2;
  }
  return dravik::bench::Run(rounds);
}
