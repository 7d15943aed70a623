// SPDX-License-Identifier: BSD-2-Clause
// The window beside the command line, in one run on the offscreen platform:
// loading a generated form of 50,000 and of 100,000 functions in the main
// window (the Open and drop path: filePath set, LoadFile, events processed
// until the list has been laid out and painted) against a bare document's
// LoadFile, which is all the command line does, the two in turn so that both
// meet the same load on the machine; and moving the middle entry
// of a 100,000-entry list four ways: the list alone, the list with its item
// model (the model's work), the same in the window (the view's own work
// added), and a click on an arrow button until the list has repainted
// (what the user waits for). Each runs five times, interleaved, unless
// --benchmark_repetitions says otherwise; after the table, the medians'
// ratios and any reset of the list.
#include "BenchSupport.h"
#include "Form1.h"
#include "FormGenerator.h"
#include "ListBoxModel.h"
#include "ListMirror.h"
#include "ProjectsDirectory.h"
#include "QtControls.h"
#include "QtToolkit.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::bench {
namespace {

constexpr int loadSizes[] = {50'000, 100'000};
constexpr int moveSize = 100'000;
constexpr double loadRatioGoal = 1.5;
constexpr double modelMoveGoalSeconds = 1e-3;

// The generated forms, one per size, made on first use and removed at exit.
class Forms {
 public:
  static Forms& Instance() {
    static Forms forms;
    return forms;
  }

  // The form's path; empty when it could not be written.
  std::filesystem::path Get(int functions) {
    const std::filesystem::path path =
        directory_.Path() / ("form-" + std::to_string(functions) + ".wxf");
    auto found = written_.find(functions);
    if (found == written_.end())
      found = written_.emplace(functions, GenerateForm(path, functions).bytes > 0).first;
    return found->second ? path : std::filesystem::path();
  }

 private:
  ScratchDirectory directory_;
  std::map<int, bool> written_;
};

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

// Nothing modal ever shows; messages are kept so a failed run says why.
class SilentToolkit final : public QtToolkit {
 public:
  std::vector<std::string> messages;

  void ShowErrorBox(WindowFace*, std::string_view, std::string_view text) override {
    messages.emplace_back(text);
  }
  std::optional<std::filesystem::path> ChooseFileToOpen(WindowFace*,
                                                        const OpenFileRequest&) override {
    return std::nullopt;
  }
};

// The list box's model alone, as the window's list box drives it.
class ModelOnlyBox final : public ListBox {
 public:
  ListBoxModel model;

  int Count() const override { return model.Count(); }
  void InsertAt(int index, std::string_view name) override { model.InsertAt(index, name); }
  void RemoveAt(int index) override { model.RemoveAt(index); }
  void RemoveAll() override { model.RemoveAll(); }
  void MoveEntry(int from, int to) override { model.MoveEntry(from, to); }
  int Selected() const override { return selected_; }
  void SetSelected(int index) override { selected_ = index; }
  void SetRedraw(bool on) override { model.SetRedraw(on); }

 private:
  int selected_ = -1;
};

// Counts what the user would wait for or lose: paints of the list's
// viewport, and resets or layout changes of its model.
class ViewWatch final : public QObject {
 public:
  int paints = 0;
  int resets = 0;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// The main window, shown offscreen from first use until Release, which
// must come before the application object ends.
class MainWindow {
 public:
  static MainWindow& Instance() {
    std::unique_ptr<MainWindow>& window = Slot();
    if (!window)
      window.reset(new MainWindow);
    return *window;
  }
  static void Release() { Slot().reset(); }

  bool Ready() const { return ready_; }
  Form1& Form() { return *form_; }
  const ViewWatch& Watch() const { return watch_; }
  const std::vector<std::string>& Messages() const { return toolkit_.messages; }

  // Processes events until the list's viewport has painted again, which is
  // after the delayed layout of its rows. False after ten seconds without.
  bool WaitForPaint() {
    const int before = watch_.paints;
    QElapsedTimer waited;
    waited.start();
    while (watch_.paints == before) {
      if (waited.elapsed() > 10'000)
        return false;
      QApplication::processEvents();
    }
    return true;
  }

 private:
  static std::unique_ptr<MainWindow>& Slot() {
    static std::unique_ptr<MainWindow> window;
    return window;
  }

  MainWindow() : form_(std::make_unique<Form1>(toolkit_, registry_)) {
    if (!form_->Create() || !form_->lb_1)
      return;
    auto& list = static_cast<QtListBox&>(*form_->lb_1);
    list.View()->viewport()->installEventFilter(&watch_);
    QObject::connect(&list.Model(), &QAbstractItemModel::modelReset, &watch_,
                     [this] { ++watch_.resets; });
    QObject::connect(&list.Model(), &QAbstractItemModel::layoutChanged, &watch_,
                     [this] { ++watch_.resets; });
    QApplication::processEvents();
    ready_ = true;
  }

  NoRegistry registry_;
  SilentToolkit toolkit_;
  ViewWatch watch_;
  std::unique_ptr<Form1> form_;
  bool ready_ = false;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration loads the form twice, side by side so that both meet the
// same load on the machine: once as the command line does (a bare document's
// LoadFile) and once in the window (LoadFile of the window's document, then
// events until the list has painted). The time is the window's; the
// counters are both loads' average and the median of the pairs' ratios.
void LoadSideBySide(benchmark::State& state, int functions) {
  const std::filesystem::path path = Forms::Instance().Get(functions);
  MainWindow& window = MainWindow::Instance();
  if (path.empty() || !window.Ready()) {
    state.SkipWithError("no form or no window");
    return;
  }
  ErrorListHost host;
  Document commandLine(host);
  Form1& form = window.Form();
  double commandLineSeconds = 0;
  double windowSeconds = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const bool loaded = commandLine.LoadFile(path);
    const double commandLineLoad = SecondsSince(start);
    start = std::chrono::steady_clock::now();
    const bool shown = loaded && form.document.LoadFile(path) && window.WaitForPaint();
    const double windowLoad = SecondsSince(start);
    if (!shown) {
      state.SkipWithError("a load failed or the list never painted");
      return;
    }
    state.SetIterationTime(windowLoad);
    commandLineSeconds += commandLineLoad;
    windowSeconds += windowLoad;
    ratios.push_back(windowLoad / commandLineLoad);
  }
  std::sort(ratios.begin(), ratios.end());
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["cli_ms"] = commandLineSeconds * 1e3 / iterations;
  state.counters["window_ms"] = windowSeconds * 1e3 / iterations;
  state.counters["ratio"] = ratios[ratios.size() / 2];
}

// Loads the large list in the window and selects its middle entry; false
// when that fails.
bool PrepareMoves(benchmark::State& state) {
  const std::filesystem::path path = Forms::Instance().Get(moveSize);
  MainWindow& window = MainWindow::Instance();
  Form1& form = window.Form();
  if (path.empty() || !window.Ready()) {
    state.SkipWithError("no form or no window");
    return false;
  }
  if (form.document.FilePath() != path || form.document.List().Count() != moveSize) {
    if (!form.document.LoadFile(path) || !window.WaitForPaint()) {
      state.SkipWithError("loading the large list failed");
      return false;
    }
  }
  form.document.List().SetSelected(moveSize / 2);
  QApplication::processEvents();
  return true;
}

void ReportMoves(benchmark::State& state, int resetsBefore) {
  MainWindow& window = MainWindow::Instance();
  state.counters["resets"] = window.Watch().resets - resetsBefore;
  if (window.Form().document.List().Selected() < 0)
    state.SkipWithError("the selection was lost");
}

// Moves the selected entry down, then up, in turn.
void MoveInTurn(Document& document, bool& down) {
  if (down)
    document.MoveDown();
  else
    document.MoveUp();
  down = !down;
}

// The document's move with no window, with or without the list's item
// model attached: what the list costs, and what following it costs.
void DetachedMove(benchmark::State& state, bool withModel) {
  const std::filesystem::path path = Forms::Instance().Get(moveSize);
  ErrorListHost host;
  Document document(host);
  if (path.empty() || !document.LoadFile(path)) {
    state.SkipWithError("load failed");
    return;
  }
  int resets = 0;
  // Go before what they count into.
  ModelOnlyBox box;
  std::optional<ListMirror> mirror;
  if (withModel) {
    mirror.emplace(document.List());
    mirror->Show(&box);
    QObject::connect(&box.model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(&box.model, &QAbstractItemModel::layoutChanged, [&resets] { ++resets; });
  }
  document.List().SetSelected(moveSize / 2);
  bool down = true;
  for (auto _ : state)
    MoveInTurn(document, down);
  if (withModel)
    state.counters["resets"] = resets;
}

// The document's move in the window: the list and its model changing, the
// view following (the selection shown asks for the new layout at once). The
// posted repaint runs outside the timed part.
void ViewMove(benchmark::State& state) {
  if (!PrepareMoves(state))
    return;
  MainWindow& window = MainWindow::Instance();
  Document& document = window.Form().document;
  const int resetsBefore = window.Watch().resets;
  bool down = true;
  for (auto _ : state) {
    MoveInTurn(document, down);
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  ReportMoves(state, resetsBefore);
}

// What the user waits for: a click on an arrow button until the list has
// repainted.
void ClickMove(benchmark::State& state) {
  if (!PrepareMoves(state))
    return;
  MainWindow& window = MainWindow::Instance();
  Form1& form = window.Form();
  const int resetsBefore = window.Watch().resets;
  bool down = true;
  for (auto _ : state) {
    static_cast<QtButton*>(down ? form.pictbttn_Dn : form.pictbttn_Up)->Widget()->click();
    down = !down;
    if (!window.WaitForPaint()) {
      state.SkipWithError("the list never repainted");
      return;
    }
  }
  ReportMoves(state, resetsBefore);
}

std::string Named(const char* what, int functions) {
  return std::string(what) + "/" + std::to_string(functions);
}

void Register() {
  const auto add = [](const std::string& name, auto function) {
    return benchmark::RegisterBenchmark(name.c_str(), function)->UseRealTime()->MinTime(0.5);
  };
  for (const int functions : loadSizes) {
    benchmark::RegisterBenchmark(
        Named("LoadSideBySide", functions).c_str(),
        [functions](benchmark::State& state) { LoadSideBySide(state, functions); })
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  }
  add(Named("ListMove", moveSize), [](benchmark::State& state) {
    DetachedMove(state, false);
  })->Unit(benchmark::kMicrosecond);
  add(Named("ModelMove", moveSize), [](benchmark::State& state) {
    DetachedMove(state, true);
  })->Unit(benchmark::kMicrosecond);
  add(Named("ViewMove", moveSize), ViewMove)->Unit(benchmark::kMicrosecond);
  add(Named("ClickMove", moveSize), ClickMove)->Unit(benchmark::kMicrosecond);
}

// The console table, then the ratios computed from the same runs.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so that a saved table stays plain text.
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  // Takes the median of the repetitions where there are some, else the one
  // run; a reset in any run counts.
  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred || run.iterations == 0)
        continue;
      const std::string name = BaseName(run.benchmark_name());
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && !medians_.contains(name))) {
        seconds_[name] = seconds;
        for (const auto& [counter, value] : run.counters)
          counters_[name][counter] = value.value;
      }
      if (median)
        medians_.insert(name);
      const auto resets = run.counters.find("resets");
      if (resets != run.counters.end())
        resets_[name] = std::max(resets_[name], resets->second.value);
    }
    ConsoleReporter::ReportRuns(reports);
  }

  bool AnyGoalMissed() const { return anyGoalMissed_; }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\nLoad in the window against the command line's load, run in pairs (the ratio is "
        "the median pair's):\n");
    for (const int functions : loadSizes) {
      const auto found = counters_.find(Named("LoadSideBySide", functions));
      if (found == counters_.end())
        continue;
      std::map<std::string, double> counters = found->second;
      const double ratio = counters["ratio"];
      std::printf(
          "  %7d functions: command line %7.1f ms, window %7.1f ms, %5.2fx  (goal at most %.1fx: "
          "%s)\n",
          functions, counters["cli_ms"], counters["window_ms"], ratio, loadRatioGoal,
          Goal(ratio <= loadRatioGoal));
    }
    std::printf("\nOne move of the middle entry of %d (same run):\n", moveSize);
    const struct {
      const char* name;
      const char* what;
    } moves[] = {
        {"ListMove", "the list alone"},
        {"ModelMove", "the list and its item model"},
        {"ViewMove", "the same in the window"},
        {"ClickMove", "a click until the list has repainted"},
    };
    for (const auto& move : moves) {
      const std::string name = Named(move.name, moveSize);
      const double seconds = Seconds(name);
      if (seconds <= 0)
        continue;
      std::printf("  %-38s %8.3f ms", move.what, seconds * 1e3);
      const auto resets = resets_.find(name);
      if (resets != resets_.end())
        std::printf("  resets %.0f (goal 0: %s)", resets->second, Goal(resets->second == 0));
      if (std::string(move.name) == "ModelMove") {
        std::printf("  (goal under %.0f ms: %s)", modelMoveGoalSeconds * 1e3,
                    Goal(seconds < modelMoveGoalSeconds));
      }
      std::printf("\n");
    }
    const double view =
        Seconds(Named("ViewMove", moveSize)) - Seconds(Named("ModelMove", moveSize));
    if (Seconds(Named("ViewMove", moveSize)) > 0 && view > 0) {
      std::printf("  the view's share: %.3f ms, %.0f ns per entry (its rows are laid out anew)\n",
                  view * 1e3, view * 1e9 / moveSize);
    }
  }

 private:
  // "ViewMove/100000/min_time:0.500/real_time_median" and
  // "LoadSideBySide/50000/iterations:3/manual_time" are "ViewMove/100000" and
  // "LoadSideBySide/50000" here: the name and its size, no options.
  static std::string BaseName(const std::string& name) {
    const std::size_t size = name.find('/');
    return name.substr(0, size == std::string::npos ? size : name.find('/', size + 1));
  }

  double Seconds(const std::string& name) const {
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0.0 : found->second;
  }

  const char* Goal(bool met) {
    anyGoalMissed_ = anyGoalMissed_ || !met;
    return met ? "met" : "MISSED";
  }

  bool anyGoalMissed_ = false;
  std::map<std::string, double> seconds_;
  std::set<std::string> medians_;
  std::map<std::string, std::map<std::string, double>> counters_;
  std::map<std::string, double> resets_;
};

}  // namespace
}  // namespace dravik::bench

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  // This machine is shared: unless told otherwise, run each benchmark five
  // times, interleaved, and compare medians.
  std::vector<char*> arguments(argv, argv + argc);
  const bool repetitionsGiven = std::any_of(argv + 1, argv + argc, [](const char* argument) {
    return std::string_view(argument).starts_with("--benchmark_repetitions");
  });
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaved[] = "--benchmark_enable_random_interleaving=true";
  static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  if (!repetitionsGiven)
    arguments.insert(arguments.begin() + 1, {repetitions, interleaved, aggregatesOnly});
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  dravik::bench::Register();
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
    return 1;
  dravik::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::vector<std::string> messages = dravik::bench::MainWindow::Instance().Messages();
  dravik::bench::MainWindow::Release();
  for (const std::string& message : messages)
    std::fprintf(stderr, "dravik_window_scale_bench: %s\n", message.c_str());
  return messages.empty() && !reporter.AnyGoalMissed() ? 0 : 1;
}
