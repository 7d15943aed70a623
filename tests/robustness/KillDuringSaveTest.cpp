// A save of a large file killed with SIGKILL at random moments, many times
// over. Nothing runs after SIGKILL, so only the order of the save's own
// steps can keep the content: after every kill the original must be whole
// in the .wxf file or in the .bak file, byte for byte, and the .wxf file,
// where it is not the original, must be the sorted output or a beginning
// of it.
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

// While the output is written: from when the .wxf file first stops being the
// original to when it first has the whole output's size, after the save began.
struct WriteWindow {
  std::optional<Clock::duration> begin;
  std::optional<Clock::duration> end;
};

void Watch(const std::filesystem::path& wxf, std::uintmax_t originalSize, std::uintmax_t outputSize,
           Clock::duration elapsed, WriteWindow& window) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(wxf, error);
  if (!window.begin && (error || size != originalSize))
    window.begin = elapsed;
  if (!window.end && !error && size == outputSize)
    window.end = elapsed;
}

// Saves in a child process and, unless the save ends first, kills it
// `delay` after the save began (not after the fork, which costs more than
// a small save); whether the save ended on its own. An unhurried save can
// be timed and watched.
struct Watching {
  std::filesystem::path wxf;
  std::uintmax_t originalSize;
  std::uintmax_t outputSize;
  Clock::duration* duration;
  WriteWindow* window;
};

bool SaveInChild(Document& document, std::optional<Clock::duration> delay,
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
    kill(child, SIGKILL);
  }
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, watching ? WNOHANG : 0);
    if (ended == child)
      break;
    if (ended == 0) {
      Watch(watching->wxf, watching->originalSize, watching->outputSize, Clock::now() - start,
            *watching->window);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  if (watching) {
    *watching->duration = Clock::now() - start;
    // A busy machine may have kept the watch from seeing the writing.
    Watch(watching->wxf, watching->originalSize, watching->outputSize, *watching->duration,
          *watching->window);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    throw std::runtime_error("a save in the child process failed");
  return WIFEXITED(status);
}

// Where a kill landed, told by what it left on disk, with its place in the
// save's course for the report; nullopt for a state that loses or garbles
// content.
using Landing = std::pair<int, std::string>;

std::optional<Landing> LandingOf(const std::string& original, const std::string& sorted,
                                 const std::optional<std::string>& wxf,
                                 const std::optional<std::string>& bak) {
  if (wxf == original && bak == olderBackup)
    return Landing{0, "before the older backup was deleted"};
  if (wxf == original && !bak)
    return Landing{1, "older backup deleted, file not yet renamed"};
  if (bak != original)
    return std::nullopt;
  if (!wxf)
    return Landing{2, "file renamed to the backup, output not yet created"};
  if (wxf->empty())
    return Landing{3, "output created, nothing written yet"};
  if (wxf->size() < sorted.size() && sorted.compare(0, wxf->size(), *wxf) == 0) {
    const auto tenth = static_cast<int>(wxf->size() * 10 / sorted.size());
    return Landing{4 + tenth, "output " + std::to_string(tenth * 10) + "-" +
                                  std::to_string(tenth * 10 + 10) + "% written"};
  }
  if (*wxf == sorted)
    return Landing{14, "output complete, save not yet returned"};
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
    WriteFileBytes(wxf, form.original);
    WriteFileBytes(bak, olderBackup);
  };

  // Loaded once: every child saves the same loaded document, and the file
  // is put back to the same bytes before each save.
  reset();
  RecordingHost host;
  Document document(host);
  document.filePath = wxf;
  document.sortMode = true;
  ASSERT_TRUE(document.LoadFile()) << testing::PrintToString(host.Errors());
  ASSERT_EQ(document.List().Count(), form.functionCount);

  // An unhurried save shows the output is right, how long a save takes and
  // when it writes.
  Clock::duration saveTime{};
  WriteWindow window;
  reset();
  const Watching watching{wxf, form.original.size(), form.sorted.size(), &saveTime, &window};
  ASSERT_TRUE(SaveInChild(document, std::nullopt, &watching));
  ASSERT_EQ(ReadFileBytes(wxf), form.sorted);
  ASSERT_EQ(ReadFileBytes(bak), form.original);
  ASSERT_TRUE(window.begin && window.end) << "the output was never seen being written";

  // A third of the kills anywhere in the save, a third before the writing
  // (the backup and rename steps), a third around the writing, where a save
  // is most fragile; the last two are a small part of its time.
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
    const Clock::rep delay = kills % 3 == 0   ? anywhere(random)
                             : kills % 3 == 1 ? beforeWriting(random)
                                              : aroundWriting(random);
    const bool ended = SaveInChild(document, Clock::duration(delay));
    ++kills;
    const std::optional<std::string> wxfAfter = ReadFileBytes(wxf);
    const std::optional<std::string> bakAfter = ReadFileBytes(bak);
    std::vector<std::string> expectedListing;
    if (bakAfter)
      expectedListing.push_back("large.bak");
    if (wxfAfter)
      expectedListing.push_back("large.wxf");
    ASSERT_EQ(DirectoryListing(directory.Path()), expectedListing)
        << "kill " << kills << " left other files behind";

    if (ended) {
      ASSERT_EQ(wxfAfter, form.sorted);
      ASSERT_EQ(bakAfter, form.original);
      ++landings[Landing{15, "save had returned before the kill"}];
      continue;
    }
    const std::optional<Landing> landing =
        LandingOf(form.original, form.sorted, wxfAfter, bakAfter);
    ASSERT_TRUE(landing) << "kill " << kills << " left the .wxf file "
                         << Describe(form.original, form.sorted, wxfAfter) << " and the backup "
                         << Describe(form.original, form.sorted, bakAfter);
    ++landings[*landing];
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
