// The window beside the command line, in one run on the offscreen platform:
// loading a generated form of 50,000 and of 100,000 functions in the main
// window (the Open and drop path: filePath set, LoadFile, events processed
// until the list has been laid out and painted) against a bare document's
// LoadFile, which is all the command line does; and moving the middle entry
// of a 100,000-entry list, once as the document's move alone (the list
// model's work, the view attached) and once as a click on an arrow button
// followed by the repaint the user waits for. After the table, the ratios
// and whether the list view was ever reset by a move.
#include "BenchSupport.h"
#include "Controls.h"
#include "Form1.h"
#include "FormGenerator.h"
#include "FunctionListModel.h"
#include "ModalParts.h"
#include "ProjectsDirectory.h"
#include "Resources.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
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
class SilentParts final : public ModalParts {
 public:
  std::vector<std::string> messages;

  void ShowStopMessage(QWidget*, const QString&, const QString& text) override {
    messages.push_back(text.toStdString());
  }
  std::optional<QString> PromptForOpen(const OpenFileDialog&) override { return std::nullopt; }
  void ShowAboutBox(Window&) override {}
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
  const std::vector<std::string>& Messages() const { return parts_.messages; }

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

  MainWindow() : form_(std::make_unique<Form1>(registry_, parts_)) {
    if (!form_->Create(resources::Layout(u"ID_Form1")))
      return;
    form_->SetVisible(true);
    QListView* view = form_->lb_1->View();
    view->viewport()->installEventFilter(&watch_);
    QObject::connect(&form_->ListModel(), &QAbstractItemModel::modelReset, &watch_,
                     [this] { ++watch_.resets; });
    QObject::connect(&form_->ListModel(), &QAbstractItemModel::layoutChanged, &watch_,
                     [this] { ++watch_.resets; });
    QApplication::processEvents();
    ready_ = true;
  }

  NoRegistry registry_;
  SilentParts parts_;
  ViewWatch watch_;
  std::unique_ptr<Form1> form_;
  bool ready_ = false;
};

void CommandLineLoad(benchmark::State& state, int functions) {
  const std::filesystem::path path = Forms::Instance().Get(functions);
  QuietHost host;
  Document document(host);
  document.filePath = path;
  for (auto _ : state) {
    if (path.empty() || !document.LoadFile()) {
      state.SkipWithError("load failed");
      return;
    }
  }
}

void WindowLoad(benchmark::State& state, int functions) {
  const std::filesystem::path path = Forms::Instance().Get(functions);
  MainWindow& window = MainWindow::Instance();
  if (path.empty() || !window.Ready()) {
    state.SkipWithError("no form or no window");
    return;
  }
  Form1& form = window.Form();
  for (auto _ : state) {
    form.document.filePath = path;
    if (!form.document.LoadFile() || !window.WaitForPaint()) {
      state.SkipWithError("load failed or the list never painted");
      return;
    }
  }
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
  if (form.document.filePath != path || form.document.List().Count() != moveSize) {
    form.document.filePath = path;
    if (!form.document.LoadFile() || !window.WaitForPaint()) {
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

// The document's move with no window: what the list itself costs.
void DocumentMove(benchmark::State& state) {
  const std::filesystem::path path = Forms::Instance().Get(moveSize);
  QuietHost host;
  Document document(host);
  document.filePath = path;
  if (path.empty() || !document.LoadFile()) {
    state.SkipWithError("load failed");
    return;
  }
  document.List().SetSelected(moveSize / 2);
  bool down = true;
  for (auto _ : state) {
    if (down)
      document.MoveDown();
    else
      document.MoveUp();
    down = !down;
  }
}

// The document's move in the window, down and up in turn: the list and its
// model changing, the view told. The view's delayed relayout and repaint run
// outside the timed part.
void ModelMove(benchmark::State& state) {
  if (!PrepareMoves(state))
    return;
  MainWindow& window = MainWindow::Instance();
  Document& document = window.Form().document;
  const int resetsBefore = window.Watch().resets;
  bool down = true;
  for (auto _ : state) {
    if (down)
      document.MoveDown();
    else
      document.MoveUp();
    down = !down;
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
    (down ? form.pictbttn_Dn : form.pictbttn_Up)->Button()->click();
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
    add(Named("CommandLineLoad", functions), [functions](benchmark::State& state) {
      CommandLineLoad(state, functions);
    })->Unit(benchmark::kMillisecond);
    add(Named("WindowLoad", functions), [functions](benchmark::State& state) {
      WindowLoad(state, functions);
    })->Unit(benchmark::kMillisecond);
  }
  add(Named("DocumentMove", moveSize), DocumentMove)->Unit(benchmark::kMicrosecond);
  add(Named("ModelMove", moveSize), ModelMove)->Unit(benchmark::kMicrosecond);
  add(Named("ClickMove", moveSize), ClickMove)->Unit(benchmark::kMicrosecond);
}

// The console table, then the ratios computed from the same runs.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so that a saved table stays plain text.
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
        continue;
      const std::string name = BaseName(run.benchmark_name());
      seconds_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
      const auto resets = run.counters.find("resets");
      if (resets != run.counters.end())
        resets_[name] = resets->second.value;
    }
    ConsoleReporter::ReportRuns(reports);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nWindow against the command line (same run):\n");
    for (const int functions : loadSizes) {
      const double window = Seconds(Named("WindowLoad", functions));
      const double commandLine = Seconds(Named("CommandLineLoad", functions));
      if (window <= 0 || commandLine <= 0)
        continue;
      const double ratio = window / commandLine;
      std::printf(
          "  load in the window / command line load %7d functions: %5.2fx  (goal %.1fx: %s)\n",
          functions, ratio, loadRatioGoal, ratio <= loadRatioGoal ? "met" : "MISSED");
    }
    const std::string model = Named("ModelMove", moveSize);
    const std::string click = Named("ClickMove", moveSize);
    if (Seconds(model) > 0) {
      std::printf("  one move, model work        %7d entries: %8.3f ms  (goal under %.0f ms: %s)\n",
                  moveSize, Seconds(model) * 1e3, modelMoveGoalSeconds * 1e3,
                  Seconds(model) < modelMoveGoalSeconds ? "met" : "MISSED");
    }
    if (Seconds(click) > 0) {
      std::printf("  one move, click to repaint  %7d entries: %8.3f ms\n", moveSize,
                  Seconds(click) * 1e3);
    }
    for (const std::string& name : {model, click}) {
      const auto found = resets_.find(name);
      if (found != resets_.end()) {
        std::printf("  resets of the list during %-12s: %.0f  (goal 0: %s)\n", name.c_str(),
                    found->second, found->second == 0 ? "met" : "MISSED");
      }
    }
  }

 private:
  // "WindowLoad/50000/min_time:0.500/real_time" is "WindowLoad/50000" here.
  static std::string BaseName(const std::string& name) {
    const std::size_t options = std::min(name.find("/min_time"), name.find("/real_time"));
    return name.substr(0, options);
  }

  double Seconds(const std::string& name) const {
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0.0 : found->second;
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, double> resets_;
};

}  // namespace
}  // namespace dravik::bench

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  dravik::bench::Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  dravik::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::vector<std::string> messages = dravik::bench::MainWindow::Instance().Messages();
  dravik::bench::MainWindow::Release();
  for (const std::string& message : messages)
    std::fprintf(stderr, "dravik_window_scale_bench: %s\n", message.c_str());
  return messages.empty() ? 0 : 1;
}
