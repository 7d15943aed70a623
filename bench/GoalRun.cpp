// SPDX-License-Identifier: BSD-2-Clause
// The goal run: what users run, measured from the outside. Every measured
// program is a whole process of its own (dravik-cli, cat), started by fork
// and exec from a small launcher and measured by wait4 and /proc: its time
// to its end, its peak resident memory and the bytes it read.
//
// For each size of generated form (50,000, 100,000 and 1,000,000 functions:
// about 50 MB, 100 MB and 1 GB; the largest only where the disk has room
// for it): `dravik-cli sort` of a fresh unsorted copy against a durable copy
// of the same file, in alternating pairs, with the bytes the sort read; then
// every command once on that form, its time, peak memory (in MiB) and bytes
// read. Then the growth of whole commands (`list`, `sort`) from 100,000 to
// 1,000,000 functions, per function; the memory of every command at a
// million functions with names of up to 64 bytes; the name sort alone at a
// million names to 100,000; `sort --check` of a directory of small forms
// against `cat` of the same files; and the merge driver: a sort against an
// edit of the 50,000-function form against a durable copy of one side, its
// peak memory to the three sides together, and its time per function at a
// million small functions to that at 100,000 (`--only merge`: these alone).
//
//   dravik_goal [--sizes N,N,...] [--rounds R] [--forms F] [--cli PATH]
//               [--against PATH] [--only merge]
//
// Prints medians with the lowest and highest value of the pairs, each
// against its goal; exits 0 when every goal is met, 1 when one is missed,
// 2 on failure. Pin it to two cores (bench/run does: taskset); every child
// runs on the same cores.
#include "AlignedBuffer.h"
#include "BenchSupport.h"
#include "FormGenerator.h"
#include "load/Load.h"
#include "order/FunctionList.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::bench {
namespace {

constexpr double ratioGoal = 2.0;        // sort of a fresh copy, to a durable copy
constexpr double readGoal = 2.2;         // bytes one sort reads, to the file's size
constexpr double sortGrowthGoal = 1.3;   // whole sort, per function, 1,000,000 to 100,000
constexpr double listGrowthGoal = 1.1;   // whole list, the same
constexpr double nameGrowthGoal = 1.3;   // the name sort alone, per name
constexpr double directoryGoal = 1.3;    // sort --check of a directory, to cat of its files
constexpr double smallMemoryGoal = 32;   // MiB, every command at 50,000 functions
constexpr double largeMemoryGoal = 160;  // MiB, every command at 1,000,000 functions
constexpr double mergeRatioGoal = 4.0;   // merge of a sort against an edit, to a durable copy
constexpr double mergeMemoryGoal = 1.5;  // its peak memory, to the three sides together
constexpr double mergeGrowthGoal = 1.3;  // its time per function, 1,000,000 to 100,000
constexpr double mebibyte = 1024.0 * 1024.0;
constexpr int smallForm = 50'000;
constexpr int fewFunctions = 100'000;
constexpr int manyFunctions = 1'000'000;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1)
    return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

// The median of alternating pairs and how far they spread.
struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

Spread SpreadOf(const std::vector<double>& values) {
  if (values.empty())
    return {};
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  return {Median(values), *low, *high};
}

// "  123.4 ms (120.1 to 130.0)"
std::string Milliseconds(const Spread& spread) {
  char text[64];
  std::snprintf(text, sizeof text, "%9.1f ms (%.1f to %.1f)", spread.median * 1e3, spread.low * 1e3,
                spread.high * 1e3);
  return text;
}

std::string Ratio(const Spread& spread) {
  char text[64];
  std::snprintf(text, sizeof text, "%5.2fx (%.2f to %.2f)", spread.median, spread.low, spread.high);
  return text;
}

const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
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

constexpr std::size_t requestLimit = 512 * 1024;  // a directory of forms by name
constexpr std::size_t outputLimit = 64 * 1024;    // a count or two, never a form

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
    // Its messages (sort --diff's refusal) would only interleave with the table.
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (target < 0 || ::dup2(target, STDOUT_FILENO) < 0 || quiet < 0 ||
        ::dup2(quiet, STDERR_FILENO) < 0)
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

// The program measured: the build's own, or another build's (--cli) to compare.
std::string cli = DRAVIK_CLI_PATH;
// Where set (--against), the sort's pairs are against this other build's
// sort in place of the durable copy: a piece of the program against its
// absence.
std::string against;

// A generated form and where the runs on it put their files.
struct Form {
  std::filesystem::path path;
  GeneratedForm generated;
  std::filesystem::path scratch;  // a directory of its own
};

std::optional<Form> MakeForm(const std::filesystem::path& parent, int functions,
                             std::size_t longestName) {
  const std::string name = std::to_string(functions) + (longestName > 0 ? "-long" : "");
  Form form{parent / name / "generated.wxf", {}, parent / name};
  std::error_code error;
  std::filesystem::create_directories(form.scratch, error);
  if (error)
    return std::nullopt;
  form.generated = GenerateForm(form.path, functions, 1, longestName);
  if (form.generated.bytes == 0)
    return std::nullopt;
  return form;
}

// Whether the disk holds six files of about a kilobyte per function: the
// form, the copies, the sorted file, its backup, a durable copy's new file.
std::optional<std::string> NoRoomFor(const std::filesystem::path& directory, int functions) {
  struct statvfs disk {};
  if (::statvfs(directory.c_str(), &disk) != 0)
    return "the free space of the disk is unknown";
  const double free = static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
  const double needed = 6.0 * 1100.0 * functions;
  if (free >= needed)
    return std::nullopt;
  char text[128];
  std::snprintf(text, sizeof text, "the disk has %.1f GB free, the run needs %.1f GB", free / 1e9,
                needed / 1e9);
  return std::string(text);
}

// Alternating pairs of the durable copy and `dravik-cli sort` of a fresh
// unsorted copy (written durably before the clock runs), the one first in
// even rounds and the other in odd ones, so that neither always finds the
// page cache and the disk as the other left them. Each replaces one file
// of the form's size, as it does in use: the copy renames over the copy of
// the round before, and the sort gives the backup name to the file it
// replaces, so the backup of the round before goes.
bool SortAgainstCopy(const Form& form, int rounds) {
  const std::filesystem::path copy = form.scratch / "copy.wxf";
  const std::filesystem::path sorted = form.scratch / "Cli.wxf";
  for (const char* left : {"copy.wxf", "Cli.bak"}) {
    if (!PlainCopy(form.path, form.scratch / left, true))
      return false;
  }
  std::vector<double> copies, sorts, ratios, reads;
  const auto copyOnce = [&] {
    if (!against.empty()) {
      if (!PlainCopy(form.path, copy, true))
        return false;
      const ChildRun run = RunChild(against, {"sort", copy.string()}, "/dev/null");
      copies.push_back(run.seconds);
      return run.ran && run.exitStatus == 0;
    }
    const Clock::time_point start = Clock::now();
    if (!DurableCopy(form.path, copy))
      return false;
    copies.push_back(SecondsSince(start));
    return true;
  };
  const auto sortOnce = [&] {
    if (!PlainCopy(form.path, sorted, true))
      return false;
    const ChildRun run = RunChild(cli, {"sort", sorted.string()}, "/dev/null");
    if (!run.ran || run.exitStatus != 0)
      return false;
    sorts.push_back(run.seconds);
    reads.push_back(static_cast<double>(run.readBytes) / static_cast<double>(form.generated.bytes));
    return true;
  };
  for (int round = 0; round < rounds; ++round) {
    if (!(round % 2 == 0 ? copyOnce() && sortOnce() : sortOnce() && copyOnce()))
      return false;
    ratios.push_back(sorts.back() / copies.back());
  }
  const Spread ratio = SpreadOf(ratios);
  const Spread read = SpreadOf(reads);
  std::printf(against.empty() ? "  durable copy (exclusive, 1 MiB, fsync, rename, dir fsync) %s\n"
                              : "  the other build's sort of a fresh unsorted copy     %s\n",
              Milliseconds(SpreadOf(copies)).c_str());
  std::printf("  dravik-cli sort of a fresh unsorted copy             %s\n",
              Milliseconds(SpreadOf(sorts)).c_str());
  std::printf("  sort / durable copy     %s   goal at most %.1fx: %s\n", Ratio(ratio).c_str(),
              ratioGoal, Verdict(ratio.median <= ratioGoal));
  std::printf("  bytes read by the sort  %s the file   goal at most %.1fx: %s\n",
              Ratio(read).c_str(), readGoal, Verdict(read.median <= readGoal));
  for (const char* left : {"copy.wxf", "copy.bak", "Cli.wxf", "Cli.bak"})
    std::filesystem::remove(form.scratch / left);
  return ratio.median <= ratioGoal && read.median <= readGoal;
}

// The pieces a sort of the form writes (header, functions in the sorted
// order, trailer) as offset and length in the file; empty where the form
// does not load.
std::vector<std::pair<std::int64_t, std::int64_t>> SortedPieces(const Form& form) {
  LoadOptions options;
  options.sorted = true;
  OutcomeOr<LoadedForm> loaded = Load(RealFileSystem::Instance(), form.path, options);
  if (!loaded || loaded->layout.rangeBytes.Empty())
    return {};
  const ChunkedArray<RangeBytes>& ranges = loaded->layout.rangeBytes;
  FunctionList list;
  list.Assign(std::move(loaded->functions));
  std::vector<std::pair<std::int64_t, std::int64_t>> pieces{{0, ranges[0].beginOffset}};
  for (int index = 0; index < list.Count(); ++index) {
    const RangeBytes& range =
        ranges[static_cast<std::size_t>(list.LoadedIndexOf(list.RangeAt(index)))];
    pieces.emplace_back(range.beginOffset, range.endOffset - range.beginOffset);
  }
  pieces.emplace_back(ranges.Back().endOffset, form.generated.bytes - ranges.Back().endOffset);
  return pieces;
}

// The floor of a save in a new order through a bounded buffer: the sort's
// pieces read a buffer of 4 MiB at a time, each buffer's pieces in file
// order with one call per run of pieces that follow each other in the
// file, and nothing else (no load, no check, no write). Its calls, or -1.
std::int64_t ReadPiecesAlone(const std::filesystem::path& path,
                             const std::vector<std::pair<std::int64_t, std::int64_t>>& pieces,
                             const AlignedBuffer& buffer) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0)
    return -1;
  struct Laid {
    std::int64_t offset;
    std::int64_t length;
    std::size_t place;  // in the buffer
    bool operator<(const Laid& other) const { return offset < other.offset; }
  };
  std::vector<Laid> window;
  std::vector<iovec> into;
  std::int64_t calls = 0;
  const auto readWindow = [&] {
    std::sort(window.begin(), window.end());
    for (std::size_t first = 0; first < window.size();) {
      into.clear();
      std::int64_t end = window[first].offset;
      std::size_t next = first;
      for (; next < window.size() && window[next].offset == end && into.size() < 1024; ++next) {
        into.push_back(
            {buffer.data() + window[next].place, static_cast<std::size_t>(window[next].length)});
        end += window[next].length;
      }
      if (::preadv(file.Get(), into.data(), static_cast<int>(into.size()), window[first].offset) !=
          end - window[first].offset)
        return false;
      ++calls;
      first = next;
    }
    window.clear();
    return true;
  };
  std::size_t filled = 0;
  for (const auto& [offset, length] : pieces) {
    for (std::int64_t done = 0; done < length;) {
      if (filled == buffer.size()) {
        if (!readWindow())
          return -1;
        filled = 0;
      }
      const std::int64_t part =
          std::min(length - done, static_cast<std::int64_t>(buffer.size() - filled));
      window.push_back({offset + done, part, filled});
      filled += static_cast<std::size_t>(part);
      done += part;
    }
  }
  return readWindow() ? calls : -1;
}

// The floor printed beside the sort: in alternating pairs with a durable
// copy, the reads of the sort's pieces alone, which no bounded buffer
// avoids; true where it could be measured.
bool PieceReadsAgainstCopy(const Form& form, int rounds) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> pieces = SortedPieces(form);
  if (pieces.empty())
    return false;
  const std::filesystem::path copy = form.scratch / "floor.wxf";
  const AlignedBuffer buffer(std::size_t{4} << 20);
  std::vector<double> ratios;
  std::int64_t calls = 0;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    if (!DurableCopy(form.path, copy))
      return false;
    const double copied = SecondsSince(start);
    start = Clock::now();
    calls = ReadPiecesAlone(form.path, pieces, buffer);
    if (calls < 0)
      return false;
    ratios.push_back(SecondsSince(start) / copied);
  }
  std::filesystem::remove(copy);
  std::printf("  its reads alone, a call per run of pieces (%lld calls) / durable copy   %s\n",
              static_cast<long long>(calls), Ratio(SpreadOf(ratios)).c_str());
  return true;
}

// Every command of the command line once on the form, each in a process of
// its own: its time, its bytes read and its peak memory, against goalMiB
// where there is one (0: none at this size). sort and reorder change a
// fresh copy each; --diff says the form is too large for it.
bool CommandsWithinMemory(const Form& form, double goalMiB) {
  const std::filesystem::path copy = form.scratch / "memory.wxf";
  const std::filesystem::path order = form.scratch / "order.txt";
  const std::string path = form.path.string();
  if (!RunChild(cli, {"list", "--sorted", path}, order.c_str()).ran)
    return false;
  struct Row {
    const char* what;
    std::vector<std::string> arguments;
    int exitStatus;
    bool onCopy;
  };
  // The merge driver's rows join these once it is measured on forms this size.
  const std::vector<Row> rows = {
      {"list", {"list", path}, 0, false},
      {"list --json", {"list", "--json", path}, 0, false},
      {"list --sorted", {"list", "--sorted", path}, 0, false},
      {"list --sorted --json", {"list", "--sorted", "--json", path}, 0, false},
      {"sort --check", {"sort", "--check", path}, 1, false},
      {"sort --stdout", {"sort", "--stdout", path}, 0, false},
      {"sort --diff", {"sort", "--diff", path}, 2, false},
      {"sort", {"sort", copy.string()}, 0, true},
      {"reorder --check", {"reorder", "--order", order.string(), "--check", path}, 1, false},
      {"reorder", {"reorder", "--order", order.string(), copy.string()}, 0, true},
  };
  // What every row carries of the launcher's own pages.
  const ChildRun floor = RunChild("/bin/true", {}, "/dev/null");
  std::printf("  %-26s %9s %12s %10s   (peak memory in MiB; /bin/true, the floor: %.1f MiB)\n",
              "dravik-cli", "time", "peak memory", "read", floor.peakBytes / mebibyte);
  bool met = true;
  for (const Row& row : rows) {
    if (row.onCopy && !PlainCopy(form.path, copy, false))
      return false;
    const ChildRun run = RunChild(cli, row.arguments, "/dev/null");
    const double peak = run.peakBytes / mebibyte;
    const bool rowMet =
        run.ran && run.exitStatus == row.exitStatus && (goalMiB == 0 || peak <= goalMiB);
    char goal[48] = "";
    if (goalMiB > 0)
      std::snprintf(goal, sizeof goal, "   goal at most %.0f MiB: %s", goalMiB, Verdict(rowMet));
    std::printf("  %-26s %7.0f ms %8.1f MiB %8.2fx (exit %d)%s\n", row.what, run.seconds * 1e3,
                peak,
                static_cast<double>(run.readBytes) / static_cast<double>(form.generated.bytes),
                run.exitStatus, goal);
    met = met && rowMet;
  }
  std::filesystem::remove(copy);
  return met;
}

// The time per function of a whole command at many functions to that at
// few, in alternating pairs; a command that changes its file gets a fresh
// copy before each run, outside the clock.
bool CommandGrowsWithinGoal(const char* command, const Form& few, const Form& many, int rounds,
                            double goal) {
  const bool changes = std::strcmp(command, "sort") == 0;
  const auto perFunction = [&](const Form& form) {
    std::filesystem::path target = form.path;
    if (changes) {
      target = form.scratch / "growth.wxf";
      if (!PlainCopy(form.path, target, true))
        return 0.0;
    }
    const ChildRun run = RunChild(cli, {command, target.string()}, "/dev/null");
    if (!run.ran || run.exitStatus != 0)
      return 0.0;
    return run.seconds / form.generated.functions;
  };
  std::vector<double> fewTimes, manyTimes, ratios;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      fewTimes.push_back(perFunction(few));
      manyTimes.push_back(perFunction(many));
    } else {
      manyTimes.push_back(perFunction(many));
      fewTimes.push_back(perFunction(few));
    }
    if (fewTimes.back() <= 0 || manyTimes.back() <= 0)
      return false;
    ratios.push_back(manyTimes.back() / fewTimes.back());
  }
  for (const Form* form : {&few, &many}) {
    std::filesystem::remove(form->scratch / "growth.wxf");
    std::filesystem::remove(form->scratch / "growth.bak");
  }
  const Spread growth = SpreadOf(ratios);
  std::printf(
      "  dravik-cli %-5s %8.2f us a function at %d, %8.2f us at %d: %s   goal at most "
      "%.1fx: %s\n",
      command, Median(fewTimes) * 1e6, few.generated.functions, Median(manyTimes) * 1e6,
      many.generated.functions, Ratio(growth).c_str(), goal, Verdict(growth.median <= goal));
  return growth.median <= goal;
}

// The name sort by itself: its time per name at a million names to that at
// 100,000, the median of alternating pairs: ten sorts of the fewer names to
// one of the many, so that both sides of a pair take about as long and
// meet the machine alike.
bool NameSortGrowsWithinGoal(int rounds) {
  const std::vector<std::string> few = GenerateNames(fewFunctions);
  const std::vector<std::string> many = GenerateNames(manyFunctions);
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
  const Spread growth = SpreadOf(ratios);
  const bool met = growth.median > 0 && growth.median <= nameGrowthGoal;
  std::printf(
      "  the name sort alone %8.1f ns a name at 100,000, %8.1f ns at 1,000,000: %s   "
      "goal at most %.1fx: %s\n",
      Median(fewTimes) * 1e9, Median(manyTimes) * 1e9, Ratio(growth).c_str(), nameGrowthGoal,
      Verdict(met));
  return met;
}

// `sort --check` of a directory of small forms against `cat` of the same
// files, in alternating pairs, both from the page cache.
bool DirectoryCheckWithinGoal(const std::filesystem::path& parent, int forms, int rounds) {
  const std::filesystem::path directory = parent / "forms";
  std::filesystem::create_directories(directory);
  std::vector<std::string> files;
  std::int64_t bytes = 0;
  for (int index = 0; index < forms; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "Form%04d.wxf", index);
    const std::filesystem::path path = directory / name;
    const GeneratedForm form =
        GenerateForm(path, 2 + index % 9, static_cast<std::uint64_t>(index) + 1);
    if (form.bytes == 0)
      return false;
    bytes += form.bytes;
    files.push_back(path.string());
  }
  std::vector<double> cats, checks, ratios;
  const auto catOnce = [&] {
    const ChildRun run = RunChild("/bin/cat", files, "/dev/null");
    cats.push_back(run.seconds);
    return run.ran && run.exitStatus == 0;
  };
  const auto checkOnce = [&] {
    const ChildRun run = RunChild(cli, {"sort", "--check", directory.string()}, "/dev/null");
    checks.push_back(run.seconds);
    return run.ran && run.exitStatus == 1;
  };
  for (int round = 0; round < rounds; ++round) {
    if (!(round % 2 == 0 ? catOnce() && checkOnce() : checkOnce() && catOnce()))
      return false;
    ratios.push_back(checks.back() / cats.back());
  }
  std::filesystem::remove_all(directory);
  const Spread ratio = SpreadOf(ratios);
  std::printf("  %d forms, %.1f MB:\n", forms, static_cast<double>(bytes) / 1e6);
  std::printf("  cat of the files                 %s\n", Milliseconds(SpreadOf(cats)).c_str());
  std::printf("  dravik-cli sort --check DIR      %s\n", Milliseconds(SpreadOf(checks)).c_str());
  std::printf("  sort --check DIR / cat  %s   goal at most %.1fx: %s\n", Ratio(ratio).c_str(),
              directoryGoal, Verdict(ratio.median <= directoryGoal));
  return ratio.median <= directoryGoal;
}

// --- The merge driver ---------------------------------------------------------

std::string FileBytes(const std::filesystem::path& path) {
  std::string bytes;
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0)
    return bytes;
  std::vector<char> block(std::size_t{1} << 20);
  for (ssize_t count; (count = ::read(file.Get(), block.data(), block.size())) > 0;)
    bytes.append(block.data(), static_cast<std::size_t>(count));
  return bytes;
}

bool WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  return file.Get() >= 0 &&
         ::write(file.Get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Theirs: every fiftieth end line gets an edited line before it.
std::string Edited(std::string_view bytes) {
  std::string edited;
  edited.reserve(bytes.size() + bytes.size() / 100);
  std::size_t from = 0;
  int ends = 0;
  for (std::size_t at = bytes.find("\r\n@end;\r\n"); at != std::string_view::npos;
       at = bytes.find("\r\n@end;\r\n", at + 1)) {
    if (++ends % 50 != 0)
      continue;
    edited.append(bytes.substr(from, at + 2 - from));
    edited += "    // edited on the other branch\r\n";
    from = at + 2;
  }
  edited.append(bytes.substr(from));
  return edited;
}

// One merge as git runs the driver: a fresh OURS, written durably before
// the clock runs, replaced by the merge.
ChildRun MergeOnce(const std::filesystem::path& directory) {
  const std::filesystem::path working = directory / "Merged.wxf";
  if (!PlainCopy(directory / "Ours.wxf", working, true))
    return {};
  ChildRun run = RunChild(cli,
                          {"merge", "--path", "Form1.wxf", (directory / "Base.wxf").string(),
                           working.string(), (directory / "Theirs.wxf").string()},
                          "/dev/null");
  run.ran = run.ran && run.exitStatus == 0;
  return run;
}

// The merge of a sort against an edit of the form (ours sorted by the
// command line, theirs the form with edits), whole processes, against a
// durable copy of one side in alternating pairs; and its peak memory to
// the three sides together.
bool MergeWithinGoal(const Form& form, int rounds) {
  const std::filesystem::path& directory = form.scratch;
  const std::filesystem::path ours = directory / "Ours.wxf";
  std::filesystem::copy_file(form.path, directory / "Base.wxf",
                             std::filesystem::copy_options::overwrite_existing);
  const ChildRun sorted = RunChild(cli, {"sort", "--stdout", form.path.string()}, ours.c_str());
  if (!sorted.ran || sorted.exitStatus != 0 ||
      !WriteBytes(directory / "Theirs.wxf", Edited(FileBytes(form.path))))
    return false;
  const double sides =
      static_cast<double>(std::filesystem::file_size(form.path) + std::filesystem::file_size(ours) +
                          std::filesystem::file_size(directory / "Theirs.wxf"));
  std::vector<double> copies, merges, ratios, peaks;
  const auto copyOnce = [&] {
    const Clock::time_point start = Clock::now();
    if (!DurableCopy(ours, directory / "copy.wxf"))
      return false;
    copies.push_back(SecondsSince(start));
    return true;
  };
  const auto mergeOnce = [&] {
    const ChildRun run = MergeOnce(directory);
    merges.push_back(run.seconds);
    peaks.push_back(static_cast<double>(run.peakBytes));
    return run.ran;
  };
  for (int round = 0; round < rounds; ++round) {
    if (!(round % 2 == 0 ? copyOnce() && mergeOnce() : mergeOnce() && copyOnce()))
      return false;
    ratios.push_back(merges.back() / copies.back());
  }
  const Spread ratio = SpreadOf(ratios);
  const double peak = *std::max_element(peaks.begin(), peaks.end());
  const bool memoryMet = peak > 0 && peak <= mergeMemoryGoal * sides;
  std::printf("  durable copy of one side                             %s\n",
              Milliseconds(SpreadOf(copies)).c_str());
  std::printf("  dravik-cli merge, sort against edit                  %s\n",
              Milliseconds(SpreadOf(merges)).c_str());
  std::printf("  merge / durable copy    %s   goal at most %.1fx: %s\n", Ratio(ratio).c_str(),
              mergeRatioGoal, Verdict(ratio.median <= mergeRatioGoal));
  std::printf(
      "  peak memory of the merge %.1f MiB, %.2fx the three sides (%.1f MiB)   goal at "
      "most %.1fx: %s\n",
      peak / mebibyte, peak / sides, sides / mebibyte, mergeMemoryGoal, Verdict(memoryMet));
  return ratio.median <= mergeRatioGoal && memoryMet;
}

// Sides of many small functions: base in a shuffled order, ours sorted,
// theirs base with every tenth body edited.
bool WriteSmallSides(int count, const std::filesystem::path& directory) {
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index)
    order[static_cast<std::size_t>(index)] = index;
  std::mt19937 random(5);
  std::shuffle(order.begin(), order.end(), random);
  const auto form = [](const std::vector<int>& numbers, bool edited) {
    std::string text = "Save Format v2.0(1)\r\n@begin Form Form1\r\n@end;\r\n";
    text.reserve(numbers.size() * 48);
    char line[64];
    for (const int number : numbers) {
      std::snprintf(line, sizeof line, "@begin UserFunction f%07d\r\n", number);
      text += line;
      text += edited && number % 10 == 0 ? "    x = 2;\r\n" : "    x = 1;\r\n";
      text += "@end;\r\n";
    }
    return text;
  };
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  return !error && WriteBytes(directory / "Base.wxf", form(order, false)) &&
         WriteBytes(directory / "Ours.wxf", form(sorted, false)) &&
         WriteBytes(directory / "Theirs.wxf", form(order, true));
}

// The merge's time per function at a million small functions to that at
// 100,000, whole processes, in alternating pairs (ten of the fewer to one
// of the many, so that both sides of a pair take about as long).
bool MergeGrowsWithinGoal(const std::filesystem::path& parent, int rounds) {
  const std::filesystem::path few = parent / "merge-few";
  const std::filesystem::path many = parent / "merge-many";
  if (!WriteSmallSides(fewFunctions, few) || !WriteSmallSides(manyFunctions, many))
    return false;
  const auto perFunction = [](const std::filesystem::path& directory, int count, int times) {
    double seconds = 0;
    for (int time = 0; time < times; ++time) {
      const ChildRun run = MergeOnce(directory);
      if (!run.ran)
        return 0.0;
      seconds += run.seconds;
    }
    return seconds / times / count;
  };
  std::vector<double> fewTimes, manyTimes, ratios;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      fewTimes.push_back(perFunction(few, fewFunctions, 10));
      manyTimes.push_back(perFunction(many, manyFunctions, 1));
    } else {
      manyTimes.push_back(perFunction(many, manyFunctions, 1));
      fewTimes.push_back(perFunction(few, fewFunctions, 10));
    }
    if (fewTimes.back() <= 0 || manyTimes.back() <= 0)
      return false;
    ratios.push_back(manyTimes.back() / fewTimes.back());
  }
  std::filesystem::remove_all(few);
  std::filesystem::remove_all(many);
  const Spread growth = SpreadOf(ratios);
  std::printf(
      "  dravik-cli merge %8.2f us a function at %d, %8.2f us at %d: %s   goal at most %.1fx: "
      "%s\n",
      Median(fewTimes) * 1e6, fewFunctions, Median(manyTimes) * 1e6, manyFunctions,
      Ratio(growth).c_str(), mergeGrowthGoal, Verdict(growth.median <= mergeGrowthGoal));
  return growth.median <= mergeGrowthGoal;
}

// The merge driver's rows: at the small form, and its growth.
bool MergeRows(const std::filesystem::path& parent, int rounds, bool& failed) {
  std::printf("\nmerge driver, %d functions:\n", smallForm);
  const std::optional<Form> form = MakeForm(parent, smallForm, 0);
  if (!form) {
    failed = true;
    return false;
  }
  const bool met = MergeWithinGoal(*form, rounds);
  std::filesystem::remove_all(form->scratch);
  std::printf("\nmerge driver, growth per function (small functions):\n");
  return MergeGrowsWithinGoal(parent, std::max(3, rounds / 2)) && met;
}

struct Settings {
  std::vector<int> sizes = {smallForm, fewFunctions, manyFunctions};
  int rounds = 11;
  int forms = 2000;
  bool onlyMerge = false;  // --only merge: the merge driver's rows alone
};

// Each size's pairs and commands; the forms the growth rows need are kept.
bool RunSizes(const Settings& settings, const std::filesystem::path& parent, bool& failed,
              std::map<int, Form>& kept) {
  bool met = true;
  for (const int functions : settings.sizes) {
    std::printf("\n%d functions:\n", functions);
    if (const std::optional<std::string> reason = NoRoomFor(parent, functions)) {
      std::printf("  skipped: %s\n", reason->c_str());
      continue;
    }
    const std::optional<Form> form = MakeForm(parent, functions, 0);
    if (!form) {
      failed = true;
      return false;
    }
    std::printf("  form: %.1f MB (%.1f MiB)\n", static_cast<double>(form->generated.bytes) / 1e6,
                static_cast<double>(form->generated.bytes) / mebibyte);
    const double goalMiB = functions == smallForm       ? smallMemoryGoal
                           : functions == manyFunctions ? largeMemoryGoal
                                                        : 0;
    const bool sortMet = SortAgainstCopy(*form, settings.rounds);
    if (!PieceReadsAgainstCopy(*form, settings.rounds))
      std::printf("  its reads alone: not measured (the form did not load)\n");
    const bool memoryMet = CommandsWithinMemory(*form, goalMiB);
    // A run that could not be made fails the whole run, not only the goal.
    met = met && sortMet && memoryMet;
    if (functions == fewFunctions || functions == manyFunctions)
      kept.emplace(functions, *form);
    else
      std::filesystem::remove_all(form->scratch);
  }
  return met;
}

int Run(const Settings& settings) {
  ScratchDirectory directory;
  if (directory.Path().empty()) {
    std::fprintf(stderr, "dravik_goal: cannot create a scratch directory\n");
    return 2;
  }
  std::printf("in %s, median of %d alternating pairs (lowest to highest)\n",
              directory.Path().c_str(), settings.rounds);
  bool failed = false;
  if (settings.onlyMerge) {
    const bool merged = MergeRows(directory.Path(), settings.rounds, failed);
    return failed ? 2 : merged ? 0 : 1;
  }
  std::map<int, Form> kept;
  bool met = RunSizes(settings, directory.Path(), failed, kept);
  if (failed) {
    std::fprintf(stderr, "dravik_goal: a form could not be written\n");
    return 2;
  }
  std::printf("\ngrowth of whole commands, per function:\n");
  if (kept.count(fewFunctions) == 1 && kept.count(manyFunctions) == 1) {
    const Form& few = kept.at(fewFunctions);
    const Form& many = kept.at(manyFunctions);
    met = CommandGrowsWithinGoal("list", few, many, settings.rounds, listGrowthGoal) && met;
    met = CommandGrowsWithinGoal("sort", few, many, settings.rounds, sortGrowthGoal) && met;
  } else {
    std::printf("  skipped: needs the forms of %d and %d functions\n", fewFunctions, manyFunctions);
  }
  for (const auto& [functions, form] : kept)
    std::filesystem::remove_all(form.scratch);

  std::printf("\n%d functions, names of up to 64 bytes:\n", manyFunctions);
  if (std::find(settings.sizes.begin(), settings.sizes.end(), manyFunctions) ==
      settings.sizes.end()) {
    std::printf("  skipped: not among the sizes asked for\n");
  } else if (const std::optional<std::string> reason = NoRoomFor(directory.Path(), manyFunctions)) {
    std::printf("  skipped: %s\n", reason->c_str());
  } else if (const std::optional<Form> form = MakeForm(directory.Path(), manyFunctions, 64)) {
    std::printf("  form: %.1f MB\n", static_cast<double>(form->generated.bytes) / 1e6);
    met = CommandsWithinMemory(*form, largeMemoryGoal) && met;
    std::filesystem::remove_all(form->scratch);
  } else {
    return 2;
  }

  std::printf("\n");
  met = NameSortGrowsWithinGoal(settings.rounds) && met;
  std::printf("\nsort --check of a directory:\n");
  met = DirectoryCheckWithinGoal(directory.Path(), settings.forms, settings.rounds) && met;
  met = MergeRows(directory.Path(), settings.rounds, failed) && met;
  if (failed)
    return 2;
  return met ? 0 : 1;
}

std::optional<Settings> Parse(int argc, char** argv) {
  Settings settings;
  for (int index = 1; index + 1 < argc; index += 2) {
    const std::string argument = argv[index];
    const char* value = argv[index + 1];
    if (argument == "--sizes") {
      settings.sizes.clear();
      for (const char* at = value; *at != '\0';) {
        char* end = nullptr;
        const long functions = std::strtol(at, &end, 10);
        if (end == at || functions < 1 || (*end != ',' && *end != '\0'))
          return std::nullopt;
        settings.sizes.push_back(static_cast<int>(functions));
        at = *end == ',' ? end + 1 : end;
      }
    } else if (argument == "--rounds") {
      settings.rounds = std::max(1, std::atoi(value));
    } else if (argument == "--cli") {
      cli = value;
    } else if (argument == "--only" && std::strcmp(value, "merge") == 0) {
      settings.onlyMerge = true;
    } else if (argument == "--against") {
      against = value;
    } else if (argument == "--forms") {
      settings.forms = std::max(1, std::atoi(value));
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0)
    return std::nullopt;
  return settings;
}

}  // namespace
}  // namespace dravik::bench

int main(int argc, char** argv) {
  // First, before anything is allocated: the launcher is forked from this
  // process while it is still small.
  if (!dravik::bench::StartLauncher()) {
    std::fprintf(stderr, "dravik_goal: cannot start the launcher\n");
    return 2;
  }
  const std::optional<dravik::bench::Settings> settings = dravik::bench::Parse(argc, argv);
  int status = 2;
  if (settings)
    status = dravik::bench::Run(*settings);
  else
    std::fprintf(stderr,
                 "usage: dravik_goal [--sizes N,N,...] [--rounds R] [--forms F] [--cli PATH] "
                 "[--against PATH] [--only merge]\n");
  dravik::bench::StopLauncher();
  return status;
}
