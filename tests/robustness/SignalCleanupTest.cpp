// SPDX-License-Identifier: BSD-2-Clause
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGBUS in the middle of a save, and in the
// middle of the command line's copy of standard input: the program ends
// with the signal, and nothing it made is left behind.
#include "Bytes.h"
#include "CliFileSystems.h"
#include "Document.h"
#include "FaultyFileSystem.h"
#include "HeldBackForm.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"
#include "WithoutLinksFileSystem.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dravik {
namespace {

using heldback::unsorted;

struct SignalCase {
  const char* name;
  int signal;
  bool withoutLinks;
  FileOperation at;  // the signal comes right before this call
  // An older .bak, set aside by then: the signal puts it back.
  bool olderBackup = false;
};

void PrintTo(const SignalCase& row, std::ostream* stream) {
  *stream << row.name;
}

// Ended by the signal, without a core file.
int EndedBy(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSIGNALED(status))
    return 0;
  return WTERMSIG(status);
}

void NoCoreFile() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

class SignalDuringSave : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringSave, LeavesNothingBehind) {
  const SignalCase& row = GetParam();
  struct sigaction current {};
  if (::sigaction(row.signal, nullptr, &current) == 0 && current.sa_handler != SIG_DFL)
    GTEST_SKIP() << "another handler has the signal (a sanitizer's), and the save leaves it so";
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("form.wxf", unsorted);
  if (row.olderBackup)
    directory.Write("form.bak", "the older backup\r\n");
  WithoutLinksFileSystem withoutLinks;
  FaultyFileSystem fileSystem(row.withoutLinks ? static_cast<FileSystem&>(withoutLinks)
                                               : RealFileSystem::Instance());
  fileSystem.WithoutReplaceFile();
  RecordingHost host;
  Document document(host, fileSystem);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(path));
  fileSystem.BeforeEachCall([&](int, FileOperation operation, const std::filesystem::path&,
                                const std::filesystem::path&) {
    if (operation == row.at)
      ::raise(row.signal);
  });
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NoCoreFile();
    _exit(document.SaveFile() ? 0 : 1);
  }
  EXPECT_EQ(EndedBy(child), row.signal);
  if (row.olderBackup) {
    EXPECT_EQ(DirectoryListing(directory.Path()),
              (std::vector<std::string>{"form.bak", "form.wxf"}));
    EXPECT_EQ(ReadFileBytes(directory / "form.bak"),
              std::optional<std::string>("the older backup\r\n"));
  } else {
    EXPECT_EQ(DirectoryListing(directory.Path()), std::vector<std::string>{"form.wxf"});
  }
  EXPECT_EQ(ReadFileBytes(path), unsorted);
}

INSTANTIATE_TEST_SUITE_P(
    Save, SignalDuringSave,
    ::testing::Values(
        SignalCase{"InterruptWhileWriting", SIGINT, false, FileOperation::copyAttributes},
        SignalCase{"TerminateWhileWriting", SIGTERM, false, FileOperation::copyAttributes},
        SignalCase{"HangUpWhileWriting", SIGHUP, false, FileOperation::copyAttributes},
        SignalCase{"QuitWhileWriting", SIGQUIT, false, FileOperation::copyAttributes},
        // As a mapped file that another program shortened ends it.
        SignalCase{"BusErrorWhileWriting", SIGBUS, false, FileOperation::copyAttributes},
        // Two new files then: the new content and the backup copy.
        SignalCase{"InterruptWithABackupCopy", SIGINT, true, FileOperation::renameNoReplace},
        SignalCase{"TerminateWithABackupCopy", SIGTERM, true, FileOperation::renameNoReplace},
        // At the last look before the switch: the backup named, the
        // older one aside.
        SignalCase{"InterruptWithTheOlderBackupSetAside", SIGINT, false, FileOperation::atItsPath,
                   true}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// The real file system, where the move of an older backup aside (just
// after it) or back after a failed switch (just before it) is met by a
// signal sent from another thread, as the command line's -j or Windows'
// console thread would bring it; the program ends there.
class SignalAtTheOlderBackup final : public ForwardingFileSystem {
 public:
  enum class When { afterItWentAside, beforeItComesBack };
  explicit SignalAtTheOlderBackup(When when)
      : ForwardingFileSystem(RealFileSystem::Instance()), when_(when) {}

  std::error_code RenameNoReplace(Directory& directory, const Path& from, const Path& to) override {
    const std::error_code error = ForwardingFileSystem::RenameNoReplace(directory, from, to);
    if (!error && when_ == When::afterItWentAside && from.filename() == "form.bak")
      EndFromAnotherThread();
    return error;
  }
  std::error_code ReplaceKeepingAttributes(Directory&, const Path&, const Path&) override {
    return std::make_error_code(std::errc::not_supported);
  }
  std::error_code RenameReplacing(Directory& directory, const Path& from, const Path& to) override {
    if (when_ == When::beforeItComesBack && to.filename() == "form.wxf")
      return std::make_error_code(std::errc::io_error);  // the switch fails
    if (when_ == When::beforeItComesBack && to.filename() == "form.bak")
      EndFromAnotherThread();
    return ForwardingFileSystem::RenameReplacing(directory, from, to);
  }

 private:
  [[noreturn]] static void EndFromAnotherThread() {
    std::thread([] {
      // A thread that never held the signal off, as the others of -j.
      sigset_t interrupt;
      ::sigemptyset(&interrupt);
      ::sigaddset(&interrupt, SIGINT);
      ::pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
      ::kill(::getpid(), SIGINT);
      for (;;)
        ::pause();
    }).join();
    _exit(3);  // not ended by it
  }

  When when_;
};

class SignalOnAnotherThread : public ::testing::TestWithParam<SignalAtTheOlderBackup::When> {};

TEST_P(SignalOnAnotherThread, PutsTheOlderBackupBack) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("form.wxf", unsorted);
  directory.Write("form.bak", "the older backup\r\n");
  SignalAtTheOlderBackup fileSystem(GetParam());
  RecordingHost host;
  Document document(host, fileSystem);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(path));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NoCoreFile();
    _exit(document.SaveFile() ? 0 : 1);
  }
  EXPECT_EQ(EndedBy(child), SIGINT);
  EXPECT_EQ(DirectoryListing(directory.Path()), (std::vector<std::string>{"form.bak", "form.wxf"}));
  EXPECT_EQ(ReadFileBytes(directory / "form.bak"),
            std::optional<std::string>("the older backup\r\n"));
  EXPECT_EQ(ReadFileBytes(path), unsorted);
}

INSTANTIATE_TEST_SUITE_P(Save, SignalOnAnotherThread,
                         ::testing::Values(SignalAtTheOlderBackup::When::afterItWentAside,
                                           SignalAtTheOlderBackup::When::beforeItComesBack),
                         [](const ::testing::TestParamInfo<SignalAtTheOlderBackup::When>& info) {
                           return std::string(info.param ==
                                                      SignalAtTheOlderBackup::When::afterItWentAside
                                                  ? "RightAfterTheOlderBackupWentAside"
                                                  : "RightBeforeItComesBackAfterAFailedSwitch");
                         });

// Many saves at once (the command line's -j), more than the table of names
// once held, each with its new file and its backup copy when SIGINT comes
// on one of their threads: every new file of every save goes.
TEST(SignalDuringParallelSaves, EveryNewFileOfEverySaveGoes) {
  constexpr int saves = 24;
  TemporaryDirectory directory;
  std::vector<std::string> names;
  for (int index = 0; index < saves; ++index) {
    names.push_back("form" + std::to_string(100 + index) + ".wxf");
    directory.Write(names.back(), unsorted);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NoCoreFile();
    std::latch allWaiting(saves);
    std::vector<std::unique_ptr<WithoutLinksFileSystem>> withoutLinks;
    std::vector<std::unique_ptr<FaultyFileSystem>> fileSystems;
    std::vector<std::unique_ptr<RecordingHost>> hosts;
    std::vector<std::unique_ptr<Document>> documents;
    for (int index = 0; index < saves; ++index) {
      withoutLinks.push_back(std::make_unique<WithoutLinksFileSystem>());
      fileSystems.push_back(std::make_unique<FaultyFileSystem>(*withoutLinks.back()));
      fileSystems.back()->WithoutReplaceFile();
      hosts.push_back(std::make_unique<RecordingHost>());
      documents.push_back(std::make_unique<Document>(*hosts.back(), *fileSystems.back()));
      documents.back()->SetSortMode(true);
      if (!documents.back()->LoadFile(directory.Path() / names[static_cast<std::size_t>(index)]))
        _exit(2);
      // Both new files are there at the backup copy's rename.
      fileSystems.back()->BeforeEachCall([&allWaiting, index](int, FileOperation operation,
                                                              const std::filesystem::path&,
                                                              const std::filesystem::path&) {
        if (operation != FileOperation::renameNoReplace)
          return;
        allWaiting.arrive_and_wait();
        if (index == saves / 2) {
          ::raise(SIGINT);
          _exit(3);  // not ended by it
        }
        for (;;)
          ::pause();
      });
    }
    std::vector<std::thread> threads;
    for (const auto& document : documents)
      threads.emplace_back([&document] { document->SaveFile(); });
    for (std::thread& thread : threads)
      thread.join();
    _exit(1);
  }
  EXPECT_EQ(EndedBy(child), SIGINT);
  EXPECT_EQ(DirectoryListing(directory.Path()), names);
}

class SignalDuringStandardInput : public ::testing::TestWithParam<int> {};

// The copy of standard input is under way (some bytes arrived, more are
// awaited) when the signal comes: the copy and its directory go.
TEST_P(SignalDuringStandardInput, LeavesNoCopyBehind) {
  const int signal = GetParam();
  TemporaryDirectory temporary;
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NoCoreFile();
    ::dup2(input[0], STDIN_FILENO);
    ::close(input[1]);
    ::setenv("TMPDIR", temporary.Path().c_str(), 1);
    std::string error;
    const auto spooled = cli::SpooledStandardInput::Spool(RealFileSystem::Instance(), error);
    _exit(spooled ? 0 : 1);
  }
  ::close(input[0]);
  const std::string block(64 * 1024, 'x');
  ASSERT_EQ(::write(input[1], block.data(), block.size()), static_cast<ssize_t>(block.size()));
  // Until the copy has its bytes on disk.
  const auto copied = [&] {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary.Path())) {
      if (entry.is_regular_file() && entry.file_size() > 0)
        return true;
    }
    return false;
  };
  for (int wait = 0; wait < 500 && !copied(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(copied());
  ::kill(child, signal);
  EXPECT_EQ(EndedBy(child), signal);
  ::close(input[1]);
  EXPECT_EQ(DirectoryListing(temporary.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Spool, SignalDuringStandardInput,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace dravik
