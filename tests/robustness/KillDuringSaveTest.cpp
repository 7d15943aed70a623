// SPDX-License-Identifier: BSD-2-Clause
// A save of a large file killed with SIGKILL or SIGINT at random moments,
// many times over. Nothing of the save runs after the signal, so only the
// order of its own steps can keep the content: after every kill the .wxf
// file holds the original or the sorted output, whole, the .bak file the
// older backup, nothing or the original, and at most a new file that is a
// beginning of the output stands beside them. A second sort after the kill
// then leaves the sorted output and the original as its backup.
//
// DRAVIK_KILL_SEED=<n> repeats a run's file and kill moments.
#include "Bytes.h"
#include "Document.h"
#include "LargeForm.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dravik {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view olderBackup = "an older backup\r\n";
constexpr std::int64_t formBytes = 4 * 1024 * 1024;
constexpr auto timeBudget = std::chrono::seconds(40);
constexpr int mostKills = 400;
constexpr int fewestKills = 40;

std::uint32_t Seed() {
  if (const char* text = std::getenv("DRAVIK_KILL_SEED"))
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
  return std::random_device()();
}

// While the output is written: from when the new file first appears beside
// the .wxf file to when the .wxf file first holds the output, after the
// save began.
struct WriteWindow {
  std::optional<Clock::duration> begin;
  std::optional<Clock::duration> end;
};

constexpr std::string_view temporaryPrefix = ".large.wxf.dravik-";

std::vector<std::filesystem::path> NewFiles(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.path().filename().string().starts_with(temporaryPrefix))
      found.push_back(entry.path());
  }
  return found;
}

void Watch(const std::filesystem::path& wxf, std::uintmax_t outputSize, Clock::duration elapsed,
           WriteWindow& window) {
  std::error_code error;
  if (!window.begin && !NewFiles(wxf.parent_path()).empty())
    window.begin = elapsed;
  const std::uintmax_t size = std::filesystem::file_size(wxf, error);
  if (!window.end && !error && size == outputSize)
    window.end = elapsed;
}

// Saves in a child process and, unless the save ends first, kills it
// `delay` after the save began (not after the fork, which costs more than
// a small save); whether the save ended on its own. An unhurried save can
// be timed and watched.
struct Watching {
  std::filesystem::path wxf;
  std::uintmax_t outputSize;
  Clock::duration* duration;
  WriteWindow* window;
};

bool SaveInChild(Document& document, std::optional<Clock::duration> delay, int signal,
                 const Watching* watching = nullptr) {
  int started[2];
  if (pipe(started) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0)
    throw std::runtime_error("fork failed");
  if (child == 0) {
    // No destructors, no leak check, no test framework: just the save.
    close(started[0]);
    const char go = 1;
    if (write(started[1], &go, 1) != 1)
      _exit(2);
    _exit(document.SaveFile() ? 0 : 1);
  }
  close(started[1]);
  char go = 0;
  while (read(started[0], &go, 1) < 0 && errno == EINTR) {
  }
  close(started[0]);
  const Clock::time_point start = Clock::now();
  if (delay) {
    std::this_thread::sleep_for(*delay);
    kill(child, signal);
  }
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, watching ? WNOHANG : 0);
    if (ended == child)
      break;
    if (ended == 0) {
      Watch(watching->wxf, watching->outputSize, Clock::now() - start, *watching->window);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  if (watching) {
    *watching->duration = Clock::now() - start;
    // A busy machine may have kept the watch from seeing the writing.
    Watch(watching->wxf, watching->outputSize, *watching->duration, *watching->window);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    throw std::runtime_error("a save in the child process failed");
  return WIFEXITED(status);
}

// Where a kill landed, told by what it left on disk, with its place in the
// save's course for the report; nullopt for a state that loses or garbles
// content.
using Landing = std::pair<int, std::string>;

// What a save leaves beside the file for a while: the beginning of its
// output (or all of it), the file's backup under its temporary name, the
// older backup set aside.
struct LeftBeside {
  std::optional<std::string> output;
  bool backup = false;
  bool olderBackupAside = false;
};

std::optional<LeftBeside> Classified(const std::string& original, const std::string& sorted,
                                     const std::vector<std::string>& newFiles) {
  LeftBeside files;
  for (const std::string& bytes : newFiles) {
    if (bytes == original && !files.backup)
      files.backup = true;
    else if (bytes == olderBackup && !files.olderBackupAside)
      files.olderBackupAside = true;
    else if (!files.output && sorted.compare(0, bytes.size(), bytes) == 0)
      files.output = bytes;
    else
      return std::nullopt;
  }
  return files;
}

std::optional<Landing> LandingOf(const std::string& original, const std::string& sorted,
                                 const std::optional<std::string>& wxf,
                                 const std::optional<std::string>& bak,
                                 const std::vector<std::string>& newFiles) {
  const std::optional<LeftBeside> files = Classified(original, sorted, newFiles);
  if (!files)
    return std::nullopt;
  const std::optional<std::string>& newFile = files->output;
  if (wxf == original && bak == olderBackup && !files->olderBackupAside) {
    if (files->backup)
      return Landing{12, "backup made under its temporary name"};
    if (!newFile)
      return Landing{0, "before the new file was created"};
    if (*newFile == sorted)
      return Landing{11, "new file complete, backup not yet touched"};
    const auto tenth = static_cast<int>(newFile->size() * 10 / sorted.size());
    return Landing{1 + tenth, "new file " + std::to_string(tenth * 10) + "-" +
                                  std::to_string(tenth * 10 + 10) + "% written"};
  }
  if (wxf == original && !bak && files->olderBackupAside)
    return Landing{13, "older backup set aside, backup not yet named"};
  if (wxf == original && bak == original && files->olderBackupAside)
    return Landing{14, "backup named, not yet switched"};
  if (wxf == sorted && bak == original && !newFile && !files->backup)
    return Landing{files->olderBackupAside ? 15 : 16, files->olderBackupAside
                                                          ? "switched, older backup not yet removed"
                                                          : "switched, save not yet returned"};
  return std::nullopt;
}

long long Milliseconds(Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

std::string Describe(const std::string& original, const std::string& sorted,
                     const std::optional<std::string>& file) {
  if (!file)
    return "missing";
  if (*file == original)
    return "the original";
  if (*file == sorted)
    return "the sorted output";
  if (*file == olderBackup)
    return "the older backup";
  return std::to_string(file->size()) + " other bytes";
}

TEST(KillDuringSave, OriginalIsWholeInTheFileOrItsBackupAfterEveryKill) {
  const std::uint32_t seed = Seed();
  SCOPED_TRACE("DRAVIK_KILL_SEED=" + std::to_string(seed));
  const LargeForm form = MakeLargeForm(formBytes, seed);
  // The watch below tells the output from the original by its size.
  ASSERT_NE(form.original.size(), form.sorted.size());
  TemporaryDirectory directory;
  const std::filesystem::path wxf = directory / "large.wxf";
  const std::filesystem::path bak = directory / "large.bak";
  const auto reset = [&] {
    for (const std::filesystem::path& left : NewFiles(directory.Path()))
      std::filesystem::remove(left);
    std::filesystem::remove(wxf);
    std::filesystem::remove(bak);
    WriteFileBytes(wxf, form.original);
    WriteFileBytes(bak, olderBackup);
  };

  // Every child saves the same loaded document; the file is put back to the
  // same bytes before each save, and loaded again, as a save refuses any
  // other file than the one loaded, even one of the same bytes.
  reset();
  RecordingHost host;
  Document document(host);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(wxf)) << testing::PrintToString(host.Errors());
  ASSERT_EQ(document.List().Count(), form.functionCount);

  // An unhurried save shows the output is right, how long a save takes and
  // when it writes.
  Clock::duration saveTime{};
  WriteWindow window;
  reset();
  ASSERT_TRUE(document.LoadFile(document.FilePath()));
  const Watching watching{wxf, form.sorted.size(), &saveTime, &window};
  ASSERT_TRUE(SaveInChild(document, std::nullopt, SIGKILL, &watching));
  ASSERT_EQ(ReadFileBytes(wxf), form.sorted);
  ASSERT_EQ(ReadFileBytes(bak), form.original);
  ASSERT_TRUE(window.begin && window.end) << "the output was never seen being written";

  // A third of the kills anywhere in the save, a third before the writing
  // (the lock and the check), a third around the writing and the switch,
  // where a save is most fragile; the last two are a small part of its time.
  const Clock::rep writing = (*window.end - *window.begin).count();
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<Clock::rep> anywhere(0, saveTime.count() * 11 / 10);
  std::uniform_int_distribution<Clock::rep> aroundWriting(
      std::max<Clock::rep>(0, window.begin->count() - writing / 4),
      window.end->count() + writing / 4);
  std::uniform_int_distribution<Clock::rep> beforeWriting(0, window.begin->count());
  std::map<Landing, int> landings;
  int kills = 0;
  const Clock::time_point start = Clock::now();
  while (kills < mostKills && (kills < fewestKills || Clock::now() - start < timeBudget)) {
    reset();
    ASSERT_TRUE(document.LoadFile(document.FilePath()));
    const Clock::rep delay = kills % 3 == 0   ? anywhere(random)
                             : kills % 3 == 1 ? beforeWriting(random)
                                              : aroundWriting(random);
    const int signal = kills % 2 == 0 ? SIGKILL : SIGINT;
    const bool ended = SaveInChild(document, Clock::duration(delay), signal);
    ++kills;
    const std::optional<std::string> wxfAfter = ReadFileBytes(wxf);
    const std::optional<std::string> bakAfter = ReadFileBytes(bak);
    const std::vector<std::filesystem::path> newFiles = NewFiles(directory.Path());
    ASSERT_LE(newFiles.size(), 3u) << "kill " << kills << " left more new files than a save makes";
    std::vector<std::string> newBytes;
    std::vector<std::string> expectedListing;
    for (const std::filesystem::path& newFile : newFiles) {
      newBytes.push_back(ReadFileBytes(newFile).value_or(""));
      expectedListing.push_back(newFile.filename().string());
    }
    if (bakAfter)
      expectedListing.push_back("large.bak");
    if (wxfAfter)
      expectedListing.push_back("large.wxf");
    std::sort(expectedListing.begin(), expectedListing.end());
    ASSERT_EQ(DirectoryListing(directory.Path()), expectedListing)
        << "kill " << kills << " left other files behind";

    if (ended) {
      ASSERT_EQ(wxfAfter, form.sorted);
      ASSERT_EQ(bakAfter, form.original);
      ASSERT_EQ(newBytes, std::vector<std::string>{});
      ++landings[Landing{17, "save had returned before the kill"}];
    } else {
      const std::optional<Landing> landing =
          LandingOf(form.original, form.sorted, wxfAfter, bakAfter, newBytes);
      ASSERT_TRUE(landing) << "kill " << kills << " (signal " << signal << ") left the .wxf file "
                           << Describe(form.original, form.sorted, wxfAfter) << ", the backup "
                           << Describe(form.original, form.sorted, bakAfter) << " and "
                           << newBytes.size() << " new files";
      // SIGINT removes the save's new files and, before the switch, puts
      // the older backup back: none of the states in between is left.
      ASSERT_FALSE(signal == SIGINT && landing->first >= 12 && landing->first <= 14)
          << "kill " << kills << " by SIGINT left: " << landing->second;
      ++landings[*landing];
    }

    // Sorting again, as the command line would (a sorted file is left as
    // it is), loses nothing.
    RecordingHost againHost;
    Document again(againHost);
    again.SetSortMode(true);
    ASSERT_TRUE(again.LoadFile(wxf));
    if (wxfAfter != form.sorted) {
      ASSERT_TRUE(again.SaveFile()) << testing::PrintToString(againHost.Errors());
    }
    ASSERT_EQ(ReadFileBytes(wxf), form.sorted) << "after kill " << kills << " and a second sort";
    ASSERT_EQ(ReadFileBytes(bak), form.original) << "after kill " << kills << " and a second sort";
  }

  std::ostringstream report;
  report << kills << " kills of a save of " << form.original.size() << " bytes, "
         << form.functionCount << " functions (save takes " << Milliseconds(saveTime)
         << " ms, writing from " << Milliseconds(*window.begin) << " to "
         << Milliseconds(*window.end) << " ms; seed " << seed
         << "); after each, the content was whole:\n";
  for (const auto& [landing, count] : landings)
    report << "  " << count << "  " << landing.second << "\n";
  std::cout << report.str();
  RecordProperty("kills", kills);
  RecordProperty("landings", report.str());
}

}  // namespace
}  // namespace dravik
