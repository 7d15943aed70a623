// SPDX-License-Identifier: BSD-2-Clause
// Loading and saving generated forms of 1,000 to 100,000 functions, beside a
// plain copy of the same bytes as the floor, and the save's copy loop with
// the rereading SeekToLine as the cost the line memory removes. After the
// table, the ratios that matter: product against floor, time per function
// across sizes (flat when the cost is linear), rereading against remembering.
#include "BenchSupport.h"
#include "FormGenerator.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace dravik::bench {
namespace {

constexpr int productSizes[] = {1'000, 10'000, 100'000};
constexpr int rereadingSizes[] = {300, 1'000, 3'000};

// The generated forms, one per size, made on first use and removed at exit.
class Forms {
 public:
  static Forms& Instance() {
    static Forms forms;
    return forms;
  }
  const std::filesystem::path& Directory() const { return directory_.Path(); }

  // The form's path and size; zero bytes when it could not be written.
  std::pair<std::filesystem::path, GeneratedForm> Get(int functions) {
    const std::filesystem::path path =
        directory_.Path() / ("form-" + std::to_string(functions) + ".wxf");
    auto found = generated_.find(functions);
    if (found == generated_.end())
      found = generated_.emplace(functions, GenerateForm(path, functions)).first;
    return {path, found->second};
  }

 private:
  ScratchDirectory directory_;
  std::map<int, GeneratedForm> generated_;
};

void Rates(benchmark::State& state, const GeneratedForm& form) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * form.bytes);
  state.counters["per_function"] = benchmark::Counter(
      form.functions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["MB"] = static_cast<double>(form.bytes) / 1e6;
}

bool Fail(benchmark::State& state, const std::string& what, const ErrorListHost& host) {
  std::string message = what;
  for (const std::string& error : host.errors)
    message += ": " + error;
  state.SkipWithError(message.c_str());
  return false;
}

void Load(benchmark::State& state, int functions, bool sorted) {
  const auto [path, form] = Forms::Instance().Get(functions);
  ErrorListHost host;
  Document document(host);
  document.SetSortMode(sorted);
  for (auto _ : state) {
    if (!document.LoadFile(path)) {
      Fail(state, "load failed", host);
      return;
    }
  }
  Rates(state, form);
}

// The product's save, with backup and fsync, of a file freshly loaded in
// sorted order, so that every save copies in an order unlike the file's.
void SaveSorted(benchmark::State& state, int functions) {
  const auto [original, form] = Forms::Instance().Get(functions);
  const std::filesystem::path path = Forms::Instance().Directory() / "saved.wxf";
  ErrorListHost host;
  Document document(host);
  document.SetSortMode(true);
  for (auto _ : state) {
    state.PauseTiming();
    const bool ready = PlainCopy(original, path, true) && document.LoadFile(path);
    state.ResumeTiming();
    if (!ready) {
      Fail(state, "preparing the save failed", host);
      return;
    }
    if (!document.SaveFile()) {
      Fail(state, "save failed", host);
      return;
    }
  }
  Rates(state, form);
}

void CopyByRanges(benchmark::State& state, int functions, Positioning positioning) {
  const auto [original, form] = Forms::Instance().Get(functions);
  const std::filesystem::path target = Forms::Instance().Directory() / "copied.wxf";
  ErrorListHost host;
  Document document(host);
  document.SetSortMode(true);
  if (!document.LoadFile(original)) {
    Fail(state, "load failed", host);
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(target.c_str());
    state.ResumeTiming();
    if (!ReferenceCopyByRanges(document, original, target, positioning)) {
      Fail(state, "copy failed", host);
      return;
    }
  }
  Rates(state, form);
}

void Copy(benchmark::State& state, int functions, bool durable) {
  const auto [original, form] = Forms::Instance().Get(functions);
  const std::filesystem::path target = Forms::Instance().Directory() / "plain.wxf";
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(target.c_str());
    state.ResumeTiming();
    if (!PlainCopy(original, target, durable)) {
      ErrorListHost none;
      Fail(state, "copy failed", none);
      return;
    }
  }
  Rates(state, form);
}

// What a sorted save cannot go below with one block of buffer: one moved
// read per function, at a random place in the file (lseek, then 4 KiB, as a
// stream refills after a jump). Compare with SaveSorted minus the copies.
void PositionedReads(benchmark::State& state, int functions) {
  const auto [original, form] = Forms::Instance().Get(functions);
  const int descriptor = ::open(original.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    ErrorListHost none;
    Fail(state, "open failed", none);
    return;
  }
  std::vector<char> block(4096);
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> offsets(0, std::max<std::int64_t>(form.bytes - 1, 0));
  for (auto _ : state) {
    for (int read = 0; read < functions; ++read) {
      ::lseek(descriptor, static_cast<off_t>(offsets(random)), SEEK_SET);
      benchmark::DoNotOptimize(::read(descriptor, block.data(), block.size()));
    }
  }
  ::close(descriptor);
  Rates(state, form);
}

constexpr int sortSizes[] = {100'000, 1'000'000};

// The sort of a sorted load by itself, on names as the generator makes
// them (many share their first eight and more bytes), held in memory: its
// cost per name at a million against a hundred thousand.
void SortNames(benchmark::State& state, int functions) {
  const std::vector<std::string> names = GenerateNames(functions);
  const std::vector<std::string_view> views(names.begin(), names.end());
  for (auto _ : state)
    benchmark::DoNotOptimize(DisplayNameOrder(views));
  state.counters["per_function"] = benchmark::Counter(
      functions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::string Named(const char* what, int functions) {
  return std::string(what) + "/" + std::to_string(functions);
}

void Register() {
  const auto add = [](const std::string& name, auto function) {
    benchmark::RegisterBenchmark(name.c_str(), function)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
  };
  for (const int functions : productSizes) {
    add(Named("Load", functions),
        [functions](benchmark::State& state) { Load(state, functions, false); });
    add(Named("LoadSorted", functions),
        [functions](benchmark::State& state) { Load(state, functions, true); });
    add(Named("SaveSorted", functions),
        [functions](benchmark::State& state) { SaveSorted(state, functions); });
    add(Named("PlainCopy", functions),
        [functions](benchmark::State& state) { Copy(state, functions, false); });
    add(Named("PlainCopyFsync", functions),
        [functions](benchmark::State& state) { Copy(state, functions, true); });
    add(Named("PositionedReads", functions),
        [functions](benchmark::State& state) { PositionedReads(state, functions); });
  }
  for (const int functions : sortSizes) {
    add(Named("SortNames", functions),
        [functions](benchmark::State& state) { SortNames(state, functions); });
  }
  for (const int functions : rereadingSizes) {
    add(Named("ReferenceCopyRemembering", functions), [functions](benchmark::State& state) {
      CopyByRanges(state, functions, Positioning::remembering);
    });
    add(Named("ReferenceCopyRereading", functions), [functions](benchmark::State& state) {
      CopyByRanges(state, functions, Positioning::rereadingFromTheStart);
    });
  }
}

// The console table, then the ratios computed from the same runs.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so that a saved table stays plain text.
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        seconds_[BaseName(run.benchmark_name())] = run.real_accumulated_time / run.iterations;
    }
    ConsoleReporter::ReportRuns(reports);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (real time of one run to real time of another, same run):\n");
    for (const int functions : productSizes) {
      Ratio("load (file order)", "Load", "PlainCopy", functions);
      Ratio("load (sorted)", "LoadSorted", "PlainCopy", functions);
      Ratio("save (sorted, backup, fsync)", "SaveSorted", "PlainCopyFsync", functions);
      const double both = Seconds("LoadSorted", functions) + Seconds("SaveSorted", functions);
      const double floor = Seconds("PlainCopyFsync", functions);
      if (both > 0 && floor > 0) {
        std::printf("  %-44s %8d functions: %6.2fx a durable plain copy\n", "load sorted + save",
                    functions, both / floor);
      }
      Ratio("one positioned 4 KiB read per function", "PositionedReads", "PlainCopyFsync",
            functions);
    }
    std::printf("\nGrowth (time per function at each size / at %d functions; 1.0 is linear):\n",
                productSizes[0]);
    for (const char* name : {"Load", "LoadSorted", "SaveSorted", "PlainCopyFsync"}) {
      std::printf("  %-16s", name);
      const double base = Seconds(name, productSizes[0]) / productSizes[0];
      for (const int functions : productSizes) {
        const double perFunction = Seconds(name, functions) / functions;
        if (base > 0 && perFunction > 0)
          std::printf("  %7d: %5.2f", functions, perFunction / base);
      }
      std::printf("\n");
    }
    const double sortBase = Seconds("SortNames", sortSizes[0]) / sortSizes[0];
    const double sortLarge = Seconds("SortNames", sortSizes[1]) / sortSizes[1];
    if (sortBase > 0 && sortLarge > 0) {
      std::printf("  %-16s  %7d: %5.2f  (goal at most 1.30 at %d)\n", "SortNames", sortSizes[1],
                  sortLarge / sortBase, sortSizes[1]);
    }
    std::printf("\nRereading from the start (reference loop) / remembering (same loop):\n");
    for (const int functions : rereadingSizes) {
      Ratio("copy by ranges, sorted order", "ReferenceCopyRereading", "ReferenceCopyRemembering",
            functions);
    }
  }

 private:
  // "Load/1000/min_time:0.500/real_time" is "Load/1000" here.
  static std::string BaseName(const std::string& name) {
    const std::size_t options = std::min(name.find("/min_time"), name.find("/real_time"));
    return name.substr(0, options);
  }

  double Seconds(const std::string& name, int functions) const {
    const auto found = seconds_.find(Named(name.c_str(), functions));
    return found == seconds_.end() ? 0.0 : found->second;
  }

  void Ratio(const char* what, const std::string& name, const std::string& floorName,
             int functions) const {
    const double seconds = Seconds(name, functions);
    const double floor = Seconds(floorName, functions);
    if (seconds <= 0 || floor <= 0)
      return;
    std::printf("  %-44s %8d functions: %6.2fx %s\n", what, functions, seconds / floor,
                floorName.c_str());
  }

  std::map<std::string, double> seconds_;
};

}  // namespace
}  // namespace dravik::bench

int main(int argc, char** argv) {
  dravik::bench::Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  dravik::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
