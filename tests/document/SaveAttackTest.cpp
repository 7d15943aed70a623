// SPDX-License-Identifier: BSD-2-Clause
// A save steered by another program between the load and the switch, at
// every step of the save in turn: the name swapped for a link to a file of
// the same bytes, the folder swapped for a link to another or renamed, the
// file appended to, written in place or truncated. Nothing outside the
// opened folder is touched, no other file is written, an edit by another
// program is never lost to the backup, not even one in the instant before
// the switch, and a folder moved before the look after the switch refuses
// the save; the same with the switch itself delayed for real. A file
// another program holds an fcntl write lock on is refused.
#include "Bytes.h"
#include "Document.h"
#include "FaultyFileSystem.h"
#include "HeldBackForm.h"
#include "Listing.h"
#include "Messages.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace dravik {
namespace {

using heldback::sorted;
using heldback::unsorted;

const std::string changedPrefix(messages::changedOnDisk.substr(0, 40));

// The folder of the form, and beside it one the attacker chose.
struct Scene {
  TemporaryDirectory root;
  std::filesystem::path forms = root / "forms";
  std::filesystem::path elsewhere = root / "elsewhere";
  std::filesystem::path path = forms / "form.wxf";

  Scene() {
    std::filesystem::create_directory(forms);
    std::filesystem::create_directory(elsewhere);
    WriteFileBytes(path, unsorted);
    // An old file, as most are: a write now moves its modification time.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    // Another user's file of the same bytes, and a backup beside it.
    WriteFileBytes(elsewhere / "form.wxf", unsorted);
    WriteFileBytes(elsewhere / "form.bak", "their backup\r\n");
  }
  bool ElsewhereUntouched() const {
    return DirectoryListing(elsewhere) == std::vector<std::string>{"form.bak", "form.wxf"} &&
           ReadFileBytes(elsewhere / "form.wxf") == unsorted &&
           ReadFileBytes(elsewhere / "form.bak") == std::optional<std::string>("their backup\r\n");
  }
};

enum class Kept { otherProgramsBytes, wholeSomewhere, refusedWhereTheFolderWent };

struct AttackCase {
  const char* name;
  std::function<void(const Scene&)> attack;
  // After the attack: the file keeps what the other program wrote (a save
  // before the switch is refused), or the form is whole where the save's
  // folder went.
  Kept kept;
  std::string otherBytes;  // for otherProgramsBytes
  // A shorter file may also fail the copy's read: refused all the same.
  std::string_view alsoTold = messages::changedOnDisk;
};

void PrintTo(const AttackCase& row, std::ostream* stream) {
  *stream << row.name;
}

void SwapNameForLink(const Scene& scene) {
  std::filesystem::rename(scene.path, scene.forms / "form.moved");
  std::filesystem::create_symlink(scene.elsewhere / "form.wxf", scene.path);
}

void SwapFolderForLink(const Scene& scene) {
  std::filesystem::rename(scene.forms, scene.root / "forms.moved");
  std::filesystem::create_directory_symlink(scene.elsewhere, scene.forms);
}

void RenameFolder(const Scene& scene) {
  std::filesystem::rename(scene.forms, scene.root / "forms.moved");
}

// What another program does to the open file, by its name.
void WriteInPlace(const std::filesystem::path& path, const std::string& bytes, int flags) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | flags);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(descriptor);
}

const std::string appended = unsorted + "' appended by an editor\r\n";
const std::string overwritten = "X" + unsorted.substr(1);
const std::string truncated = unsorted.substr(0, unsorted.size() / 2);

class SaveAttack : public ::testing::TestWithParam<AttackCase> {};

// Before each call of the save in turn (call 0: between the load and the
// save), the attack; then what must hold.
TEST_P(SaveAttack, NothingOutsideIsTouchedAndNoEditIsLost) {
  const AttackCase& row = GetParam();
  int calls = 0;
  int switchCall = 0;
  int lookAfterSwitch = 0;
  {
    Scene scene;
    FaultyFileSystem fileSystem;
    RecordingHost host;
    Document document(host, fileSystem);
    document.SetSortMode(true);
    ASSERT_TRUE(document.LoadFile(scene.path));
    fileSystem.ClearCalls();
    ASSERT_TRUE(document.SaveFile());
    const std::vector<FaultyFileSystem::Call>& made = fileSystem.Calls();
    calls = static_cast<int>(made.size());
    // The switch: ReplaceFile's call, which the system answers first even
    // where it has none.
    for (int index = 0; index < calls && switchCall == 0; ++index) {
      const FileOperation operation = made[static_cast<std::size_t>(index)].operation;
      if (operation == FileOperation::replaceKeepingAttributes ||
          operation == FileOperation::renameReplacing)
        switchCall = index + 1;
    }
    for (int index = 0; index < calls; ++index) {
      if (made[static_cast<std::size_t>(index)].operation == FileOperation::atItsPath)
        lookAfterSwitch = index + 1;
    }
  }
  ASSERT_GT(switchCall, 0);
  ASSERT_GT(lookAfterSwitch, switchCall);
  for (int step = 0; step <= calls; ++step) {
    SCOPED_TRACE("attacked before call " + std::to_string(step));
    Scene scene;
    FaultyFileSystem fileSystem;
    RecordingHost host;
    Document document(host, fileSystem);
    document.SetSortMode(true);
    ASSERT_TRUE(document.LoadFile(scene.path));
    fileSystem.ClearCalls();
    if (step == 0)
      row.attack(scene);
    fileSystem.BeforeEachCall(
        [&](int number, FileOperation, const std::filesystem::path&, const std::filesystem::path&) {
          if (number == step)
            row.attack(scene);
        });
    const bool saved = document.SaveFile();
    fileSystem.BeforeEachCall(nullptr);

    EXPECT_TRUE(scene.ElsewhereUntouched())
        << testing::PrintToString(DirectoryListing(scene.elsewhere));
    if (row.kept == Kept::otherProgramsBytes) {
      // An edit up to the switch itself (the call right before it, the
      // last instant, included) refuses the save; one after it goes to
      // the new file at the name.
      if (step > switchCall)
        continue;
      EXPECT_FALSE(saved);
      EXPECT_EQ(ReadFileBytes(scene.path), row.otherBytes);
      ASSERT_EQ(host.Errors().size(), 1u);
      EXPECT_TRUE(host.Errors().front().starts_with(changedPrefix) ||
                  host.Errors().front().starts_with(row.alsoTold.substr(0, 20)))
          << host.Errors().front();
      continue;
    }
    if (row.kept == Kept::refusedWhereTheFolderWent && step <= lookAfterSwitch) {
      EXPECT_FALSE(saved);
      ASSERT_EQ(host.Errors().size(), 1u);
      EXPECT_EQ(ReadFileBytes(scene.root / "forms.moved" / "form.wxf"), unsorted);
      EXPECT_EQ(DirectoryListing(scene.root / "forms.moved"), std::vector<std::string>{"form.wxf"});
      continue;
    }
    if (!saved) {
      ASSERT_EQ(host.Errors().size(), 1u);
      continue;
    }
    // Saved where the folder went (or, planted after the switch, still is).
    const std::filesystem::path moved = std::filesystem::exists(scene.root / "forms.moved")
                                            ? scene.root / "forms.moved"
                                            : scene.forms;
    const std::filesystem::path savedAt =
        std::filesystem::exists(moved / "form.moved") ? moved / "form.moved" : moved / "form.wxf";
    if (savedAt.filename() == "form.wxf") {
      EXPECT_EQ(ReadFileBytes(savedAt), sorted);
      EXPECT_EQ(ReadFileBytes(moved / "form.bak"), unsorted);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveAttack,
    ::testing::Values(
        AttackCase{"NameSwappedForALinkToTheSameBytes", SwapNameForLink, Kept::wholeSomewhere, ""},
        AttackCase{"FolderSwappedForALinkToAnother", SwapFolderForLink,
                   Kept::refusedWhereTheFolderWent, ""},
        AttackCase{"FolderRenamed", RenameFolder, Kept::refusedWhereTheFolderWent, ""},
        AttackCase{"AppendedTo",
                   [](const Scene& scene) {
                     WriteInPlace(scene.path, "' appended by an editor\r\n", O_APPEND);
                   },
                   Kept::otherProgramsBytes, appended},
        AttackCase{"WrittenInPlace", [](const Scene& scene) { WriteInPlace(scene.path, "X", 0); },
                   Kept::otherProgramsBytes, overwritten},
        AttackCase{"Truncated",
                   [](const Scene& scene) {
                     std::filesystem::resize_file(scene.path, unsorted.size() / 2);
                   },
                   Kept::otherProgramsBytes, truncated, messages::readFailed}),
    [](const ::testing::TestParamInfo<AttackCase>& info) { return std::string(info.param.name); });

// The switch itself held up for real, as a preempted save would be, while
// another program appends to the file or moves its folder: the save is
// refused, and the file (where the folder went) holds what it held then.
class DelayedSwitch final : public ForwardingFileSystem {
 public:
  DelayedSwitch(FileSystem& inner, std::function<void()> meanwhile)
      : ForwardingFileSystem(inner), meanwhile_(std::move(meanwhile)) {}
  std::error_code RenameReplacing(Directory& directory, const Path& from, const Path& to) override {
    if (meanwhile_) {
      std::thread other([action = std::exchange(meanwhile_, nullptr)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        action();
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      other.join();
    }
    return Inner().RenameReplacing(directory, from, to);
  }

 private:
  std::function<void()> meanwhile_;
};

struct DelayedCase {
  const char* name;
  std::function<void(const Scene&)> attack;
  const char* folder;  // where the folder is after it
  std::string bytes;   // what the file holds then
};

void PrintTo(const DelayedCase& row, std::ostream* stream) {
  *stream << row.name;
}

class SaveDelayedSwitch : public ::testing::TestWithParam<DelayedCase> {};

TEST_P(SaveDelayedSwitch, EditOrMoveInTheLastInstantRefusesTheSave) {
  const DelayedCase& row = GetParam();
  Scene scene;
  WriteFileBytes(scene.forms / "form.bak", "the older backup\r\n");
  DelayedSwitch fileSystem(RealFileSystem::Instance(), [&] { row.attack(scene); });
  RecordingHost host;
  Document document(host, fileSystem);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(scene.path));

  EXPECT_FALSE(document.SaveFile());
  ASSERT_EQ(host.Errors().size(), 1u);
  EXPECT_TRUE(host.Errors().front().starts_with(changedPrefix)) << host.Errors().front();
  const std::filesystem::path folder = scene.root / row.folder;
  EXPECT_EQ(ReadFileBytes(folder / "form.wxf"), row.bytes);
  EXPECT_EQ(ReadFileBytes(folder / "form.bak"), std::optional<std::string>("the older backup\r\n"));
  EXPECT_EQ(DirectoryListing(folder), (std::vector<std::string>{"form.bak", "form.wxf"}));
  EXPECT_TRUE(scene.ElsewhereUntouched());
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveDelayedSwitch,
    ::testing::Values(DelayedCase{"AppendedTo",
                                  [](const Scene& scene) {
                                    WriteInPlace(scene.path, "' appended by an editor\r\n",
                                                 O_APPEND);
                                  },
                                  "forms", appended},
                      DelayedCase{"FolderRenamed", RenameFolder, "forms.moved", unsorted}),
    [](const ::testing::TestParamInfo<DelayedCase>& info) { return std::string(info.param.name); });

// An edit in the instant before the switch that keeps size and
// modification time (a program that writes a byte and puts the time back):
// only the read lease sees it, as the other program's open for writing
// breaks it. Refused, the edit in the file.
TEST(SaveLease, EditKeepingSizeAndTimeBeforeTheSwitchIsSeen) {
  Scene scene;
  {
    Result<std::unique_ptr<File>> probe = RealFileSystem::Instance().OpenForReading(scene.path);
    ASSERT_TRUE(probe);
    if (RealFileSystem::Instance().WatchWrites(**probe))
      GTEST_SKIP() << "this file system grants no read lease here";
    RealFileSystem::Instance().EndWatch(**probe);
  }
  FaultyFileSystem fileSystem;
  RecordingHost host;
  Document document(host, fileSystem);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(scene.path));
  bool edited = false;
  fileSystem.BeforeEachCall([&](int, FileOperation operation, const std::filesystem::path&,
                                const std::filesystem::path& to) {
    if (edited || operation != FileOperation::renameReplacing || to != scene.path)
      return;
    edited = true;
    struct stat before {};
    ASSERT_EQ(::stat(scene.path.c_str(), &before), 0);
    const int descriptor = ::open(scene.path.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::pwrite(descriptor, "X", 1, 0), 1);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(descriptor, times), 0);
    ::close(descriptor);
  });

  EXPECT_FALSE(document.SaveFile());
  fileSystem.BeforeEachCall(nullptr);
  ASSERT_TRUE(edited);
  ASSERT_EQ(host.Errors().size(), 1u);
  EXPECT_TRUE(host.Errors().front().starts_with(changedPrefix)) << host.Errors().front();
  EXPECT_EQ(ReadFileBytes(scene.path), overwritten);
  EXPECT_EQ(DirectoryListing(scene.forms), std::vector<std::string>{"form.wxf"});
}

// A program that locks with fcntl and holds a write lock on the file: the
// save is refused as one another save holds, and nothing is touched.
TEST(SaveLock, FileUnderAnotherProgramsWriteLockIsRefused) {
  Scene scene;
  RecordingHost host;
  Document document(host);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(scene.path));
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    const int descriptor = ::open(scene.path.c_str(), O_RDWR);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    const char go = ::fcntl(descriptor, F_SETLK, &range) == 0 ? 1 : 0;
    char end = 0;
    if (::write(ready[1], &go, 1) != 1 || ::read(done[0], &end, 1) < 0)
      _exit(2);
    _exit(0);
  }
  char go = 0;
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  ASSERT_EQ(go, 1);

  EXPECT_FALSE(document.SaveFile());
  const char end = 1;
  ASSERT_EQ(::write(done[1], &end, 1), 1);
  int status = 0;
  ::waitpid(other, &status, 0);
  for (const int descriptor : {ready[0], ready[1], done[0], done[1]})
    ::close(descriptor);
  EXPECT_EQ(host.Errors(),
            std::vector<std::string>{messages::Format(messages::saveInProgress, {"form", ".wxf"})});
  EXPECT_EQ(ReadFileBytes(scene.path), unsorted);
  EXPECT_EQ(DirectoryListing(scene.forms), std::vector<std::string>{"form.wxf"});
  host.Clear();
  EXPECT_TRUE(document.SaveFile()) << testing::PrintToString(host.Errors());
}

}  // namespace
}  // namespace dravik
