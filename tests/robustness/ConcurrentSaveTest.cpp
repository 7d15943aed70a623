// SPDX-License-Identifier: BSD-2-Clause
// Two processes saving one file at the same moment, many rounds: each has
// loaded the file, both start their save together. One succeeds, the other
// is refused with a message (the file is locked, or has changed on disk),
// and every round the file holds the sorted bytes and the backup the
// original.
#include "Bytes.h"
#include "Document.h"
#include "LargeForm.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace dravik {
namespace {

constexpr int rounds = 40;

// What a child's save came to, as its exit status.
enum Outcome { saved = 0, refusedWithMessage = 1, refusedSilently = 2, loadFailed = 3 };

// Loads the file, waits for the start signal, saves.
pid_t StartSaver(const std::filesystem::path& wxf, int startSignal, int readySignal) {
  const pid_t child = fork();
  if (child != 0)
    return child;
  RecordingHost host;
  Document document(host);
  document.SetSortMode(true);
  if (!document.LoadFile(wxf))
    _exit(loadFailed);
  const char ready = 1;
  if (write(readySignal, &ready, 1) != 1)
    _exit(loadFailed);
  char go = 0;
  while (read(startSignal, &go, 1) < 0 && errno == EINTR) {
  }
  if (document.SaveFile())
    _exit(saved);
  _exit(host.Errors().empty() ? refusedSilently : refusedWithMessage);
}

TEST(ConcurrentSave, OneSucceedsTheOtherIsRefused) {
  const LargeForm form = MakeLargeForm(2 * 1024 * 1024, 3);
  TemporaryDirectory directory;
  const std::filesystem::path wxf = directory / "c.wxf";
  const std::filesystem::path bak = directory / "c.bak";
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove(bak);
    std::filesystem::remove(wxf);
    WriteFileBytes(wxf, form.original);
    int start[2];
    int ready[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(ready), 0);
    const std::array<pid_t, 2> children = {StartSaver(wxf, start[0], ready[1]),
                                           StartSaver(wxf, start[0], ready[1])};
    // Both loaded, then both go at once.
    char byte = 0;
    for (int count = 0; count < 2; ++count) {
      while (read(ready[0], &byte, 1) < 0 && errno == EINTR) {
      }
    }
    const std::array<char, 2> go = {1, 1};
    ASSERT_EQ(write(start[1], go.data(), go.size()), 2);
    std::vector<int> outcomes;
    for (const pid_t child : children) {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      ASSERT_TRUE(WIFEXITED(status));
      outcomes.push_back(WEXITSTATUS(status));
    }
    for (const int descriptor : {start[0], start[1], ready[0], ready[1]})
      close(descriptor);
    std::sort(outcomes.begin(), outcomes.end());
    ASSERT_EQ(outcomes, (std::vector<int>{saved, refusedWithMessage}));
    ASSERT_EQ(ReadFileBytes(wxf), form.sorted);
    ASSERT_EQ(ReadFileBytes(bak), form.original);
    ASSERT_EQ(DirectoryListing(directory.Path()), (std::vector<std::string>{"c.bak", "c.wxf"}));
  }
}

}  // namespace
}  // namespace dravik
