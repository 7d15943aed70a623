// SPDX-License-Identifier: BSD-2-Clause
// A load and save where the system gives no thread: the copy of a save
// reads on a second thread where there is one, and must do its work on the
// first where there is none. A child process, as a user the limit holds for
// (nobody, where the tests run as root), may start no process or thread; it
// loads and saves a form of several MB, and the parent checks what it left.
#include "Bytes.h"
#include "Document.h"
#include "LargeForm.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace dravik {
namespace {

constexpr int skipped = 77;
constexpr int thrown = 3;
constexpr uid_t nobody = 65534;

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Whether a thread can be started here.
bool ThreadStarts() {
  try {
    std::thread([] {}).join();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Runs in the child: gives up root, forbids new threads, loads and saves.
int SaveWithoutThreads(const std::filesystem::path& folder) {
  if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
    WriteText(folder / "reason.txt", "cannot become nobody");
    return skipped;
  }
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_NPROC, &none) != 0 || ThreadStarts()) {
    WriteText(folder / "reason.txt", "threads start despite RLIMIT_NPROC 0");
    return skipped;
  }
  RecordingHost host;
  Document document(host);
  document.SetSortMode(true);
  const bool loaded = document.LoadFile(folder / "form.wxf");
  const bool saved = loaded && document.SaveFile();
  std::string errors;
  for (const std::string& error : host.Errors())
    errors += error + "\n";
  WriteText(folder / "errors.txt", errors);
  return saved ? 0 : 1;
}

TEST(NoThreads, LoadAndSaveDoTheirWorkOnOneThread) {
  const LargeForm form = MakeLargeForm(6 * 1024 * 1024, 3);
  TemporaryDirectory directory;
  const std::filesystem::path folder = directory / "forms";
  std::filesystem::create_directory(folder);
  WriteFileBytes(folder / "form.wxf", form.original);
  // Writable by the child once it is nobody.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod((folder / "form.wxf").c_str(), 0666), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << "fork failed";
  if (child == 0) {
    // Nothing may leave the child but its exit status.
    int code = thrown;
    try {
      code = SaveWithoutThreads(folder);
    } catch (const std::exception& error) {
      WriteText(folder / "reason.txt", error.what());
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the child process died";
  if (WEXITSTATUS(status) == skipped)
    GTEST_SKIP() << ReadFileBytes(folder / "reason.txt").value_or("");
  ASSERT_NE(WEXITSTATUS(status), thrown)
      << "the save threw: " << ReadFileBytes(folder / "reason.txt").value_or("");
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileBytes(folder / "errors.txt").value_or("");
  EXPECT_EQ(DirectoryListing(folder),
            (std::vector<std::string>{"errors.txt", "form.bak", "form.wxf"}));
  EXPECT_EQ(ReadFileBytes(folder / "form.wxf"), form.sorted);
  EXPECT_EQ(ReadFileBytes(folder / "form.bak"), form.original);
}

}  // namespace
}  // namespace dravik
