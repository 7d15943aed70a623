// SPDX-License-Identifier: BSD-2-Clause
// The goal run: a generated form of 50,000 functions (about 50 MB) loaded in
// sorted order and saved (backup, fsync), against a plain durable copy of the
// same file (64 KiB buffer, fsync at the end), side by side in rounds; then
// the peak memory of one load and save in a process of its own, and of
// dravik-cli's --stdout, --check and --diff on that form.
//
//   dravik_goal [--functions N] [--rounds R]
//
// Prints the median times, the ratio and the peak memory, each against its
// goal; exits 0 when both goals are met, 1 when one is missed, 2 on failure.
// (--load-and-save PATH is the child's part: one sorted load and save of
// PATH, then its own peak memory on standard output.)
#include "BenchSupport.h"
#include "FormGenerator.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace dravik::bench {
namespace {

constexpr double ratioGoal = 3.0;
constexpr double memoryGoalBytes = 64.0 * 1024 * 1024;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1)
    return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

bool LoadSortedAndSave(const std::filesystem::path& path, double* loadSeconds,
                       double* saveSeconds) {
  QuietHost host;
  Document document(host);
  document.filePath = path;
  document.sortMode = true;
  const Clock::time_point start = Clock::now();
  bool done = document.LoadFile();
  const double loaded = SecondsSince(start);
  done = done && document.SaveFile();
  const double total = SecondsSince(start);
  for (const std::string& error : host.errors)
    std::fprintf(stderr, "dravik_goal: %s\n", error.c_str());
  if (loadSeconds != nullptr)
    *loadSeconds = loaded;
  if (saveSeconds != nullptr)
    *saveSeconds = total - loaded;
  return done;
}

int ChildLoadAndSave(const char* path) {
  if (!LoadSortedAndSave(path, nullptr, nullptr))
    return 2;
  std::printf("%lld\n", static_cast<long long>(PeakResidentBytes()));
  return 0;
}

// Runs this program again on one load and save of path; the child's peak
// resident memory in bytes as the kernel counted it, or -1.
double PeakOfChild(const std::filesystem::path& path, double* ownCount) {
  std::string self = "/proc/self/exe";
  std::string mode = "--load-and-save";
  std::string file = path.string();
  char* const arguments[] = {self.data(), mode.data(), file.data(), nullptr};
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0)
    return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return -1;
  }
  char output[64] = {};
  const ssize_t count = ::read(pipeEnds[0], output, sizeof output - 1);
  ::close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  *ownCount = count > 0 ? std::atof(output) : 0.0;
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // kilobytes on Linux
}

// Runs dravik-cli with arguments, its standard output thrown away; its peak
// resident memory in bytes and its exit status, or -1 when it did not run.
double PeakOfCli(std::vector<std::string> arguments, int* exitStatus) {
  std::string program = DRAVIK_CLI_PATH;
  std::vector<char*> argv{program.data()};
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return -1;
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
    return -1;
  *exitStatus = WEXITSTATUS(status);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// The command line's commands that could hold a whole form: each must stay
// within the memory goal (--diff by saying the form is too large for it).
bool CliWithinMemory(const std::filesystem::path& form) {
  struct Row {
    const char* what;
    std::vector<std::string> arguments;
    int exitStatus;
  };
  const std::vector<Row> rows = {
      {"dravik-cli sort --stdout", {"sort", "--stdout", form.string()}, 0},
      {"dravik-cli sort --check ", {"sort", "--check", form.string()}, 1},
      {"dravik-cli sort --diff  ", {"sort", "--diff", form.string()}, 2},
  };
  bool met = true;
  for (const Row& row : rows) {
    int exitStatus = -1;
    const double peak = PeakOfCli(row.arguments, &exitStatus);
    const bool rowMet = peak >= 0 && exitStatus == row.exitStatus && peak < memoryGoalBytes;
    std::printf("  peak memory of %s: %6.1f MB (exit %d)   goal below %.0f MB: %s\n", row.what,
                peak / 1048576.0, exitStatus, memoryGoalBytes / 1048576.0,
                rowMet ? "met" : "MISSED");
    met = met && rowMet;
  }
  return met;
}

int Run(int functions, int rounds) {
  ScratchDirectory directory;
  if (directory.Path().empty()) {
    std::fprintf(stderr, "dravik_goal: cannot create a scratch directory\n");
    return 2;
  }
  const std::filesystem::path original = directory.Path() / "generated.wxf";
  const std::filesystem::path copy = directory.Path() / "copy.wxf";
  const std::filesystem::path saved = directory.Path() / "Form1.wxf";
  const GeneratedForm form = GenerateForm(original, functions);
  if (form.bytes == 0) {
    std::fprintf(stderr, "dravik_goal: cannot write %s\n", original.c_str());
    return 2;
  }
  std::printf("form: %d functions, %.1f MB, in %s\n", functions, form.bytes / 1e6,
              directory.Path().c_str());

  std::vector<double> copySeconds, loadSeconds, saveSeconds, ratios;
  for (int round = 0; round < rounds; ++round) {
    ::unlink(copy.c_str());
    const Clock::time_point start = Clock::now();
    if (!PlainCopy(original, copy, true)) {
      std::fprintf(stderr, "dravik_goal: plain copy failed\n");
      return 2;
    }
    copySeconds.push_back(SecondsSince(start));

    // A fresh unsorted file to load, written durably before the clock runs.
    if (!PlainCopy(original, saved, true)) {
      std::fprintf(stderr, "dravik_goal: preparing the file failed\n");
      return 2;
    }
    double load = 0, save = 0;
    if (!LoadSortedAndSave(saved, &load, &save)) {
      std::fprintf(stderr, "dravik_goal: load and save failed\n");
      return 2;
    }
    loadSeconds.push_back(load);
    saveSeconds.push_back(save);
    ratios.push_back((load + save) / copySeconds.back());
  }
  const double ratio = Median(ratios);
  std::printf("median of %d rounds:\n", rounds);
  std::printf("  plain durable copy        %8.1f ms\n", Median(copySeconds) * 1e3);
  std::printf("  load, sorted              %8.1f ms\n", Median(loadSeconds) * 1e3);
  std::printf("  save (backup, fsync)      %8.1f ms\n", Median(saveSeconds) * 1e3);
  std::printf("  load + save / plain copy  %8.2fx   goal at most %.1fx: %s\n", ratio, ratioGoal,
              ratio <= ratioGoal ? "met" : "MISSED");

  if (!PlainCopy(original, saved, true)) {
    std::fprintf(stderr, "dravik_goal: preparing the file failed\n");
    return 2;
  }
  double ownCount = 0;
  const double peak = PeakOfChild(saved, &ownCount);
  if (peak < 0) {
    std::fprintf(stderr, "dravik_goal: the load and save in a child process failed\n");
    return 2;
  }
  std::printf(
      "  peak memory of one load + save (own process): %.1f MB (VmHWM %.1f MB)   "
      "goal below %.0f MB: %s\n",
      peak / 1048576.0, ownCount / 1048576.0, memoryGoalBytes / 1048576.0,
      peak < memoryGoalBytes ? "met" : "MISSED");
  // The generated file is unsorted still; the CLI only reads it.
  const bool cliMet = CliWithinMemory(original);
  return ratio <= ratioGoal && peak < memoryGoalBytes && cliMet ? 0 : 1;
}

}  // namespace
}  // namespace dravik::bench

int main(int argc, char** argv) {
  int functions = 50'000;
  int rounds = 9;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--load-and-save" && index + 1 < argc)
      return dravik::bench::ChildLoadAndSave(argv[index + 1]);
    if (argument == "--functions" && index + 1 < argc) {
      functions = std::max(1, std::atoi(argv[++index]));
    } else if (argument == "--rounds" && index + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++index]));
    } else {
      std::fprintf(stderr, "usage: dravik_goal [--functions N] [--rounds R]\n");
      return 2;
    }
  }
  return dravik::bench::Run(functions, rounds);
}
