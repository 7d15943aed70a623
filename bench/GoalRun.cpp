// SPDX-License-Identifier: BSD-2-Clause
// The goal run: a generated form of 50,000 functions (about 50 MB) loaded in
// sorted order and saved (backup, fsync), against a durable copy of the same
// file (a new file created exclusively, 1 MiB reads and writes, fsync,
// rename over the name, directory fsync), in alternating pairs; beside it
// the whole `dravik-cli sort` process against the same copy. Then, each in
// a process of its own started by fork and exec from a small launcher and
// measured by wait4: the peak memory of one load and save and of every
// dravik-cli command on that form, and the bytes one sort reads. Last, the
// sort by itself: its time per name at a million names to that at 100,000.
//
//   dravik_goal [--functions N] [--rounds R] [--memory-goal MB]
//
// Prints the median times, the ratios and the peak memory, each against its
// goal; exits 0 when every goal is met, 1 when one is missed, 2 on failure.
// Pin it to two cores (bench/run does: taskset). (--load-and-save PATH is the
// child's part: one sorted load and save of PATH, then the bytes it read.)
#include "AlignedBuffer.h"
#include "BenchSupport.h"
#include "FormGenerator.h"
#include "order/FunctionList.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::bench {
namespace {

constexpr double ratioGoal = 2.0;
constexpr double readGoal = 2.2;    // bytes one sort reads, to the file's size
constexpr double growthGoal = 1.3;  // the sort's time per name, a million to 100,000
double memoryGoalBytes = 64.0 * 1024 * 1024;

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

// As the command line's sort does it: the load told that a copy follows.
bool LoadSortedAndSave(const std::filesystem::path& path, double* loadSeconds,
                       double* saveSeconds) {
  QuietHost host;
  Document document(host);
  document.filePath = path;
  document.sortMode = true;
  document.copyFollows = true;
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

// What a program run in a process of its own did, as the kernel counted it.
struct ChildRun {
  bool ran = false;
  int exitStatus = -1;
  double seconds = 0;
  double peakBytes = 0;         // its own peak resident memory (wait4)
  std::int64_t readBytes = -1;  // read through read calls, all of its life
  std::string output;           // its standard output, when asked for
};

// Every measured program is started by a small launcher process, forked at
// the very start of main() before this program holds anything, and not by
// this process itself. The reason: Linux counts in a forked child's
// ru_maxrss the pages it shares with its parent until exec (exec records
// the old memory's high-water mark), so a child forked from here would
// report at least this process's own size (26 MB after the generator and
// the in-process load and save at 50,000 functions, far more at 1,000,000)
// whatever the command itself used. The launcher stays a few megabytes, the
// floor every row carries (printed as the floor row). posix_spawn (vfork)
// would be worse: the child shares the parent's memory outright.
//
// A request on the pipe: a 32-bit size, then NUL-ended words: the output
// path ("" keeps standard output for the answer), the program, its
// arguments. The answer: a Reply, then `outputSize` bytes of output.
struct Reply {
  std::int32_t ran = 0;
  std::int32_t exitStatus = -1;
  double seconds = 0;
  double peakBytes = 0;
  std::int64_t readBytes = -1;
  std::uint32_t outputSize = 0;
};

constexpr std::size_t requestLimit = 64 * 1024;
constexpr std::size_t outputLimit = 64 * 1024;  // a count or two, never a form

// All of size bytes through one read or write call after another.
template <typename Bytes, typename Call>
bool Whole(Call call, int descriptor, Bytes* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t count = call(descriptor, bytes, size);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return false;
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

bool ReadAll(int descriptor, void* data, std::size_t size) {
  return Whole(::read, descriptor, static_cast<char*>(data), size);
}

bool WriteAll(int descriptor, const void* data, std::size_t size) {
  return Whole(::write, descriptor, static_cast<const char*>(data), size);
}

// The bytes a process has read through read calls so far (rchar), or -1;
// read into a fixed buffer, so that the launcher stays small.
std::int64_t BytesRead(const char* process) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/io", process);
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return -1;
  char text[1024];
  const ssize_t count = ::read(descriptor, text, sizeof text - 1);
  ::close(descriptor);
  if (count <= 0)
    return -1;
  text[count] = '\0';
  const char* field = std::strstr(text, "rchar:");
  return field == nullptr ? -1 : std::atoll(field + 6);
}

// In the launcher: one program after a plain fork and exec, its standard
// output into outputPath (or the pipe whose bytes go into output), measured
// from the outside: the time to its end, its peak memory (wait4's rusage
// of this child alone) and its read bytes, taken while it is a zombie.
Reply Launch(char* outputPath, char** argv, char* output) {
  int pipeEnds[2] = {-1, -1};
  if (*outputPath == '\0' && ::pipe(pipeEnds) != 0)
    return {};
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int target =
        *outputPath != '\0' ? ::open(outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0600) : pipeEnds[1];
    if (target < 0 || ::dup2(target, STDOUT_FILENO) < 0)
      ::_exit(127);
    if (pipeEnds[0] >= 0)
      ::close(pipeEnds[0]);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  Reply reply;
  if (pipeEnds[1] >= 0)
    ::close(pipeEnds[1]);
  if (child < 0)
    return reply;
  if (pipeEnds[0] >= 0) {
    char block[4096];
    for (ssize_t count; (count = ::read(pipeEnds[0], block, sizeof block)) > 0;) {
      const std::size_t kept =
          std::min(static_cast<std::size_t>(count), outputLimit - reply.outputSize);
      std::memcpy(output + reply.outputSize, block, kept);
      reply.outputSize += static_cast<std::uint32_t>(kept);
    }
    ::close(pipeEnds[0]);
  }
  siginfo_t information{};
  if (::waitid(P_PID, static_cast<id_t>(child), &information, WEXITED | WNOWAIT) == 0) {
    char process[24];
    std::snprintf(process, sizeof process, "%d", static_cast<int>(child));
    reply.readBytes = BytesRead(process);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
    return reply;
  reply.seconds = SecondsSince(start);
  reply.ran = 1;
  reply.exitStatus = WEXITSTATUS(status);
  reply.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;  // kilobytes on Linux
  return reply;
}

// The launcher's loop: a request, a run, an answer, until the pipe ends.
[[noreturn]] void ServeLaunches(int requests, int replies) {
  static char request[requestLimit + 1];
  static char output[outputLimit];
  static char* argv[requestLimit / 2];
  for (std::uint32_t size = 0; ReadAll(requests, &size, sizeof size) && size <= requestLimit &&
                               ReadAll(requests, request, size);) {
    request[size] = '\0';
    std::size_t words = 0;
    for (std::size_t at = 0; at < size; at += std::strlen(request + at) + 1)
      argv[words++] = request + at;
    argv[words] = nullptr;
    Reply reply;
    if (words >= 2)
      reply = Launch(argv[0], argv + 1, output);
    if (!WriteAll(replies, &reply, sizeof reply) || !WriteAll(replies, output, reply.outputSize))
      break;
  }
  ::_exit(0);
}

// This process's side of the launcher: its two pipe ends.
struct Launcher {
  int requests = -1;
  int replies = -1;
  pid_t process = -1;
};
Launcher launcher;

// Forks the launcher; false when it cannot be started.
bool StartLauncher() {
  int requestEnds[2] = {-1, -1};
  int replyEnds[2] = {-1, -1};
  if (::pipe2(requestEnds, O_CLOEXEC) != 0 || ::pipe2(replyEnds, O_CLOEXEC) != 0)
    return false;
  const pid_t process = ::fork();
  if (process < 0)
    return false;
  if (process == 0) {
    ::close(requestEnds[1]);
    ::close(replyEnds[0]);
    ServeLaunches(requestEnds[0], replyEnds[1]);
  }
  ::close(requestEnds[0]);
  ::close(replyEnds[1]);
  launcher = {requestEnds[1], replyEnds[0], process};
  return true;
}

void StopLauncher() {
  ::close(launcher.requests);
  ::close(launcher.replies);
  int status = 0;
  ::waitpid(launcher.process, &status, 0);
}

// Runs program with arguments through the launcher, its standard output
// into outputPath (or kept in output when outputPath is null).
ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  const char* outputPath) {
  std::string request(outputPath != nullptr ? outputPath : "");
  request += '\0';
  request += program;
  request += '\0';
  for (const std::string& argument : arguments)
    request += argument + '\0';
  const auto size = static_cast<std::uint32_t>(request.size());
  Reply reply;
  if (size > requestLimit || !WriteAll(launcher.requests, &size, sizeof size) ||
      !WriteAll(launcher.requests, request.data(), size) ||
      !ReadAll(launcher.replies, &reply, sizeof reply))
    return {};
  ChildRun run;
  run.output.resize(reply.outputSize);
  if (!ReadAll(launcher.replies, run.output.data(), run.output.size()))
    return {};
  run.ran = reply.ran != 0;
  run.exitStatus = reply.exitStatus;
  run.seconds = reply.seconds;
  run.peakBytes = reply.peakBytes;
  run.readBytes = reply.readBytes;
  return run;
}

int ChildLoadAndSave(const char* path) {
  const std::int64_t before = BytesRead("self");
  if (!LoadSortedAndSave(path, nullptr, nullptr))
    return 2;
  std::printf("%lld\n", static_cast<long long>(BytesRead("self") - before));
  return 0;
}

// The floor a save is measured against: the file copied durably, as any
// careful program replaces a file: a new file created exclusively beside
// the name, 1 MiB reads and writes, fsync, rename over the name (and the
// file there of the round before), fsync of the directory.
bool DurableCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::filesystem::path temporary = to.string() + ".copy-new";
  Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  Descriptor target(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (source.Get() < 0 || target.Get() < 0)
    return false;
  const AlignedBuffer buffer(1024 * 1024);
  for (;;) {
    const ssize_t count = ::read(source.Get(), buffer.data(), buffer.size());
    if (count < 0)
      return false;
    if (count == 0)
      break;
    for (ssize_t written = 0; written < count;) {
      const ssize_t put =
          ::write(target.Get(), buffer.data() + written, static_cast<std::size_t>(count - written));
      if (put <= 0)
        return false;
      written += put;
    }
  }
  if (::fsync(target.Get()) != 0 || ::rename(temporary.c_str(), to.c_str()) != 0)
    return false;
  Descriptor directory(::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return directory.Get() >= 0 && ::fsync(directory.Get()) == 0;
}

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%6.1f MB", bytes / 1048576.0);
  return text;
}

// Every command of the command line on the form, each in a process of its
// own: its peak memory against the goal (--diff by saying the form is too
// large for it). sort and reorder change a fresh copy each.
bool CliWithinMemory(const std::filesystem::path& form, const std::filesystem::path& scratch) {
  const std::string cli = DRAVIK_CLI_PATH;
  const std::filesystem::path copy = scratch / "memory.wxf";
  const std::filesystem::path order = scratch / "order.txt";
  if (!RunChild(cli, {"list", "--sorted", form.string()}, order.c_str()).ran)
    return false;
  struct Row {
    const char* what;
    std::vector<std::string> arguments;
    int exitStatus;
    bool onCopy;
  };
  const std::vector<Row> rows = {
      {"list", {"list", form.string()}, 0, false},
      {"list --json", {"list", "--json", form.string()}, 0, false},
      {"list --sorted --json", {"list", "--sorted", "--json", form.string()}, 0, false},
      {"sort --check", {"sort", "--check", form.string()}, 1, false},
      {"sort --stdout", {"sort", "--stdout", form.string()}, 0, false},
      {"sort --diff", {"sort", "--diff", form.string()}, 2, false},
      {"sort", {"sort", copy.string()}, 0, true},
      {"reorder", {"reorder", "--order", order.string(), copy.string()}, 0, true},
  };
  // What every row carries of the launcher's own pages.
  const ChildRun floor = RunChild("/bin/true", {}, "/dev/null");
  std::printf("  peak memory of /bin/true, the floor of each row %s\n",
              Megabytes(floor.peakBytes).c_str());
  bool met = true;
  for (const Row& row : rows) {
    if (row.onCopy && !PlainCopy(form, copy, false))
      return false;
    const ChildRun run = RunChild(cli, row.arguments, "/dev/null");
    const bool rowMet =
        run.ran && run.exitStatus == row.exitStatus && run.peakBytes < memoryGoalBytes;
    std::printf("  peak memory of dravik-cli %-22s %s (exit %d)   goal below %.0f MB: %s\n",
                row.what, Megabytes(run.peakBytes).c_str(), run.exitStatus,
                memoryGoalBytes / 1048576.0, rowMet ? "met" : "MISSED");
    met = met && rowMet;
  }
  return met;
}

struct Timings {
  std::vector<double> copy, load, save, cli, ratios, cliRatios;
};

// One alternating pair: the durable copy and the product, the one first in
// even rounds and the other in odd ones, so that neither always finds the
// page cache and the disk as the other left them. Each replaces one file
// of the form's size, as it does in use: the copy renames over the copy of
// the round before, and the save gives the backup name to the file it
// replaces, so the backup of the round before goes.
bool RunRound(int round, const std::filesystem::path& original,
              const std::filesystem::path& scratch, Timings& timings) {
  const std::filesystem::path copy = scratch / "copy.wxf";
  const std::filesystem::path saved = scratch / "Form1.wxf";
  const std::filesystem::path byCli = scratch / "Cli.wxf";
  const auto copyOnce = [&] {
    const Clock::time_point start = Clock::now();
    if (!DurableCopy(original, copy))
      return false;
    timings.copy.push_back(SecondsSince(start));
    return true;
  };
  const auto productOnce = [&] {
    // A fresh unsorted file to load, written durably before the clock runs.
    double load = 0, save = 0;
    if (!PlainCopy(original, saved, true) || !LoadSortedAndSave(saved, &load, &save))
      return false;
    timings.load.push_back(load);
    timings.save.push_back(save);
    if (!PlainCopy(original, byCli, true))
      return false;
    const ChildRun run = RunChild(DRAVIK_CLI_PATH, {"sort", byCli.string()}, "/dev/null");
    if (!run.ran || run.exitStatus != 0)
      return false;
    timings.cli.push_back(run.seconds);
    return true;
  };
  const bool done = round % 2 == 0 ? copyOnce() && productOnce() : productOnce() && copyOnce();
  if (!done)
    return false;
  timings.ratios.push_back((timings.load.back() + timings.save.back()) / timings.copy.back());
  timings.cliRatios.push_back(timings.cli.back() / timings.copy.back());
  return true;
}

// The bytes one sort reads, in-process and as the command line's sort, to
// the file's size.
bool ReadsWithinGoal(const std::filesystem::path& original, const std::filesystem::path& scratch,
                     double fileBytes, double* peak) {
  const std::filesystem::path saved = scratch / "Form1.wxf";
  if (!PlainCopy(original, saved, true))
    return false;
  const ChildRun child = RunChild("/proc/self/exe", {"--load-and-save", saved.string()}, nullptr);
  if (!child.ran || child.exitStatus != 0)
    return false;
  *peak = child.peakBytes;
  const double ownRead = std::atof(child.output.c_str());
  if (!PlainCopy(original, saved, true))
    return false;
  const ChildRun cli = RunChild(DRAVIK_CLI_PATH, {"sort", saved.string()}, "/dev/null");
  if (!cli.ran || cli.exitStatus != 0)
    return false;
  const double cliRead = static_cast<double>(cli.readBytes);
  bool met = true;
  for (const auto& [what, bytes] : {std::pair{"load + sorted save (in-process)", ownRead},
                                    std::pair{"dravik-cli sort", cliRead}}) {
    const double ratio = bytes / fileBytes;
    const bool rowMet = bytes > 0 && ratio <= readGoal;
    std::printf("  bytes read by %-34s %8.1f MB = %5.2fx the file   goal at most %.1fx: %s\n", what,
                bytes / 1e6, ratio, readGoal, rowMet ? "met" : "MISSED");
    met = met && rowMet;
  }
  return met;
}

// The sort's time per name at 1,000,000 names to that at 100,000, the
// median of alternating pairs: ten sorts of the fewer names to one of the
// many, so that both sides of a pair take about as long and meet the
// machine alike.
bool SortGrowsWithinGoal(int rounds) {
  const std::vector<std::string> few = GenerateNames(100'000);
  const std::vector<std::string> many = GenerateNames(1'000'000);
  const auto perName = [](const std::vector<std::string>& names, int times) {
    const std::vector<std::string_view> views(names.begin(), names.end());
    const Clock::time_point start = Clock::now();
    for (int time = 0; time < times; ++time) {
      if (DisplayNameOrder(views).size() != views.size())
        return 0.0;
    }
    return SecondsSince(start) / times / static_cast<double>(names.size());
  };
  std::vector<double> fewTimes, manyTimes, ratios;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      fewTimes.push_back(perName(few, 10));
      manyTimes.push_back(perName(many, 1));
    } else {
      manyTimes.push_back(perName(many, 1));
      fewTimes.push_back(perName(few, 10));
    }
    ratios.push_back(fewTimes.back() > 0 ? manyTimes.back() / fewTimes.back() : 0.0);
  }
  const double growth = Median(ratios);
  const bool met = growth > 0 && growth <= growthGoal;
  std::printf("sort of the names alone, median of %d alternating pairs:\n", rounds);
  std::printf("  100,000 names                                %8.1f ns a name\n",
              Median(fewTimes) * 1e9);
  std::printf("  1,000,000 names                              %8.1f ns a name\n",
              Median(manyTimes) * 1e9);
  std::printf("  1,000,000 / 100,000, per name   %6.2fx   goal at most %.1fx: %s\n", growth,
              growthGoal, met ? "met" : "MISSED");
  return met;
}

int Run(int functions, int rounds) {
  ScratchDirectory directory;
  if (directory.Path().empty()) {
    std::fprintf(stderr, "dravik_goal: cannot create a scratch directory\n");
    return 2;
  }
  const std::filesystem::path original = directory.Path() / "generated.wxf";
  const GeneratedForm form = GenerateForm(original, functions);
  if (form.bytes == 0) {
    std::fprintf(stderr, "dravik_goal: cannot write %s\n", original.c_str());
    return 2;
  }
  std::printf("form: %d functions, %.1f MB, in %s\n", functions, form.bytes / 1e6,
              directory.Path().c_str());

  // What the round before leaves, for the first round to replace.
  for (const char* left : {"copy.wxf", "Form1.bak", "Cli.bak"}) {
    if (!PlainCopy(original, directory.Path() / left, true)) {
      std::fprintf(stderr, "dravik_goal: cannot write %s\n", left);
      return 2;
    }
  }
  Timings timings;
  for (int round = 0; round < rounds; ++round) {
    if (!RunRound(round, original, directory.Path(), timings)) {
      std::fprintf(stderr, "dravik_goal: a round failed\n");
      return 2;
    }
  }
  const double ratio = Median(timings.ratios);
  const double cliRatio = Median(timings.cliRatios);
  std::printf("median of %d alternating pairs:\n", rounds);
  std::printf("  durable copy (exclusive, 1 MiB, fsync, rename, dir fsync) %8.1f ms\n",
              Median(timings.copy) * 1e3);
  std::printf("  load, sorted                                 %8.1f ms\n",
              Median(timings.load) * 1e3);
  std::printf("  save (backup, fsync)                         %8.1f ms\n",
              Median(timings.save) * 1e3);
  std::printf("  dravik-cli sort, the whole process           %8.1f ms\n",
              Median(timings.cli) * 1e3);
  std::printf("  load + save / durable copy      %6.2fx   goal at most %.1fx: %s\n", ratio,
              ratioGoal, ratio <= ratioGoal ? "met" : "MISSED");
  std::printf("  dravik-cli sort / durable copy  %6.2fx   (the whole process, for comparison)\n",
              cliRatio);

  double peak = 0;
  const bool readsMet =
      ReadsWithinGoal(original, directory.Path(), static_cast<double>(form.bytes), &peak);
  std::printf("  peak memory of one load + save (own process) %s   goal below %.0f MB: %s\n",
              Megabytes(peak).c_str(), memoryGoalBytes / 1048576.0,
              peak > 0 && peak < memoryGoalBytes ? "met" : "MISSED");
  // The generated file is unsorted still; the listing commands only read it.
  const bool cliMet = CliWithinMemory(original, directory.Path());
  const bool growthMet = SortGrowsWithinGoal(rounds);
  return ratio <= ratioGoal && readsMet && peak > 0 && peak < memoryGoalBytes && cliMet && growthMet
             ? 0
             : 1;
}

}  // namespace
}  // namespace dravik::bench

int main(int argc, char** argv) {
  // The child's part is measured by the launcher, so it starts none itself.
  if (argc == 3 && std::strcmp(argv[1], "--load-and-save") == 0)
    return dravik::bench::ChildLoadAndSave(argv[2]);
  // First, before anything is allocated: the launcher is forked from this
  // process while it is still small.
  if (!dravik::bench::StartLauncher()) {
    std::fprintf(stderr, "dravik_goal: cannot start the launcher\n");
    return 2;
  }
  int functions = 50'000;
  int rounds = 11;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--functions" && index + 1 < argc) {
      functions = std::max(1, std::atoi(argv[++index]));
    } else if (argument == "--rounds" && index + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++index]));
    } else if (argument == "--memory-goal" && index + 1 < argc) {
      dravik::bench::memoryGoalBytes = std::max(1, std::atoi(argv[++index])) * 1048576.0;
    } else {
      std::fprintf(stderr, "usage: dravik_goal [--functions N] [--rounds R] [--memory-goal MB]\n");
      return 2;
    }
  }
  const int status = dravik::bench::Run(functions, rounds);
  dravik::bench::StopLauncher();
  return status;
}
