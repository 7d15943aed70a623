// SPDX-License-Identifier: BSD-2-Clause
// Saves on a file system without hard links and without a rename that
// refuses to replace (exFAT and FAT through FUSE, some network shares): the
// backup is a copy, and the name holds the old or the new bytes, whole, at
// every moment, a kill at any step of the save included. Also what a
// killed save leaves: the next save removes it; and a name of 255 bytes,
// whose temporary name must still fit. Then the same for real on exFAT,
// and there an edit that keeps size and times, which the bytes tell.
#include "Bytes.h"
#include "Document.h"
#include "FaultyFileSystem.h"
#include "HeldBackForm.h"
#include "Messages.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"
#include "WithoutLinksFileSystem.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace dravik {
namespace {

using heldback::sorted;
using heldback::unsorted;

const std::string olderBackup = "the older backup\r\n";

std::vector<std::string> NewFiles(const std::filesystem::path& directory) {
  std::vector<std::string> found;
  for (const std::string& name : DirectoryListing(directory)) {
    if (name != "form.wxf" && name != "form.bak")
      found.push_back(name);
  }
  return found;
}

// A document loaded in sort mode over a file system without links and
// without ReplaceFile, recording its calls.
struct WithoutLinksDocument {
  explicit WithoutLinksDocument(std::filesystem::path form) : path(std::move(form)) {
    fileSystem.WithoutReplaceFile();
    document.SetSortMode(true);
  }
  std::filesystem::path path;
  WithoutLinksFileSystem withoutLinks;
  FaultyFileSystem fileSystem{withoutLinks};
  RecordingHost host;
  Document document{host, fileSystem};
};

TEST(SaveWithoutLinks, BackupIsACopyAndTheFileKeepsItsAttributes) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("form.wxf", unsorted);
  directory.Write("form.bak", olderBackup);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  WithoutLinksDocument parts(path);
  ASSERT_TRUE(parts.document.LoadFile(path));

  EXPECT_TRUE(parts.document.SaveFile());
  EXPECT_EQ(parts.host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(path), sorted);
  EXPECT_EQ(ReadFileBytes(directory / "form.bak"), unsorted);
  EXPECT_EQ(NewFiles(directory.Path()), std::vector<std::string>{});
  const auto mode = std::filesystem::status(path).permissions();
  EXPECT_EQ(mode, std::filesystem::status(directory / "form.bak").permissions());
  EXPECT_EQ(mode & std::filesystem::perms::others_read, std::filesystem::perms::none);
}

// The save is ended (as by SIGKILL: nothing after it runs) right before
// each of its calls in turn: the name holds the original or the sorted
// bytes, whole; the next save of a new load removes what was left and
// saves.
TEST(SaveWithoutLinks, KilledAtEachStepTheNameHoldsOldOrNewBytes) {
  int calls = 0;
  {
    TemporaryDirectory directory;
    WithoutLinksDocument parts(directory.Write("form.wxf", unsorted));
    ASSERT_TRUE(parts.document.LoadFile(parts.path));
    parts.fileSystem.ClearCalls();
    ASSERT_TRUE(parts.document.SaveFile());
    calls = static_cast<int>(parts.fileSystem.Calls().size());
  }
  for (int step = 1; step <= calls + 1; ++step) {
    SCOPED_TRACE("ended before call " + std::to_string(step));
    TemporaryDirectory directory;
    const std::filesystem::path path = directory.Write("form.wxf", unsorted);
    directory.Write("form.bak", olderBackup);
    {
      WithoutLinksDocument parts(path);
      ASSERT_TRUE(parts.document.LoadFile(parts.path));
      parts.fileSystem.ClearCalls();
      parts.fileSystem.BeforeEachCall([&](int number, FileOperation, const std::filesystem::path&,
                                          const std::filesystem::path&) {
        if (number == step)
          _exit(0);
      });
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0)
        _exit(parts.document.SaveFile() ? 0 : 1);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::optional<std::string> left = ReadFileBytes(path);
    ASSERT_TRUE(left == unsorted || left == sorted) << testing::PrintToString(left);
    const std::optional<std::string> backup = ReadFileBytes(directory / "form.bak");
    ASSERT_TRUE(!backup || backup == olderBackup || backup == unsorted);

    WithoutLinksFileSystem withoutLinks;
    RecordingHost host;
    Document again(host, withoutLinks);
    again.SetSortMode(true);
    ASSERT_TRUE(again.LoadFile(path));
    ASSERT_TRUE(again.SaveFile()) << testing::PrintToString(host.Errors());
    ASSERT_EQ(ReadFileBytes(path), sorted);
    ASSERT_EQ(NewFiles(directory.Path()), std::vector<std::string>{});
  }
}

// A temporary file of the pattern that a killed save left goes; a link of
// that pattern, a directory, a file of another name, a second name of
// another file and a user's own file that only looks like one stay.
TEST(SaveLeftovers, NextSaveRemovesOnlyAKilledSavesFiles) {
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("form.wxf", unsorted);
  directory.Write(".form.wxf.dravik-k3x9qa", "half a save");
  directory.Write("victim", "keep me");
  std::filesystem::create_symlink(directory / "victim", directory / ".form.wxf.dravik-link00");
  std::filesystem::create_directory(directory / ".form.wxf.dravik-dir000");
  directory.Write(".other.wxf.dravik-k3x9qa", "another file's");
  std::filesystem::create_hard_link(directory / "victim", directory / ".form.wxf.dravik-hard11");
  directory.Write(".form.wxf.dravik-backup", "the user's own");
  RecordingHost host;
  Document document(host);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(path));

  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(
      DirectoryListing(directory.Path()),
      (std::vector<std::string>{".form.wxf.dravik-backup", ".form.wxf.dravik-dir000",
                                ".form.wxf.dravik-hard11", ".form.wxf.dravik-link00",
                                ".other.wxf.dravik-k3x9qa", "form.bak", "form.wxf", "victim"}));
  EXPECT_EQ(ReadFileBytes(directory / "victim"), std::optional<std::string>("keep me"));
}

// In a folder every user writes to (sticky, as /tmp), a file of the
// pattern that another user made is theirs: a save by root keeps it.
TEST(SaveLeftovers, AnotherUsersFileInAStickyFolderIsKept) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can make another user's file to keep";
  TemporaryDirectory directory;
  std::filesystem::permissions(directory.Path(),
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  const std::filesystem::path path = directory.Write("form.wxf", unsorted);
  const std::filesystem::path theirs = directory.Write(".form.wxf.dravik-0ther1", "theirs");
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  RecordingHost host;
  Document document(host);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(path));

  EXPECT_TRUE(document.SaveFile()) << testing::PrintToString(host.Errors());
  EXPECT_EQ(ReadFileBytes(theirs), std::optional<std::string>("theirs"));
  EXPECT_EQ(ReadFileBytes(path), sorted);
}

// The longest name a file system takes: the temporary names must fit too.
TEST(SaveLongName, NameOf255BytesIsSaved) {
  TemporaryDirectory directory;
  const std::string name = std::string(251, 'n') + ".wxf";
  const std::filesystem::path path = directory.Write(name, unsorted);
  for (const bool withoutLinks : {false, true}) {
    SCOPED_TRACE(withoutLinks ? "without links" : "with links");
    WriteFileBytes(path, unsorted);
    WithoutLinksFileSystem noLinks;
    FileSystem& fileSystem =
        withoutLinks ? static_cast<FileSystem&>(noLinks) : RealFileSystem::Instance();
    RecordingHost host;
    Document document(host, fileSystem);
    document.SetSortMode(true);
    ASSERT_TRUE(document.LoadFile(path));
    EXPECT_TRUE(document.SaveFile()) << testing::PrintToString(host.Errors());
    EXPECT_EQ(ReadFileBytes(path), sorted);
    EXPECT_EQ(ReadFileBytes(directory / (std::string(251, 'n') + ".bak")), unsorted);
    EXPECT_EQ(DirectoryListing(directory.Path()).size(), 2u);
  }
}

// exFAT for real, through FUSE on a loop device (root, losetup, mkfs.exfat,
// mount.exfat-fuse); skipped, saying why, where it cannot be mounted.
class ExfatMount {
 public:
  explicit ExfatMount(const std::filesystem::path& where) : where_(where) {
    image_ = where / "exfat.img";
    mountPoint_ = where / "mounted";
    std::filesystem::create_directory(mountPoint_);
    if (::geteuid() != 0) {
      why_ = "mounting needs root";
      return;
    }
    WriteFileBytes(image_, "");
    std::filesystem::resize_file(image_, 16 * 1024 * 1024);
    if (!Run("mkfs.exfat '" + image_.string() + "' >/dev/null")) {
      why_ = "mkfs.exfat (exfatprogs) failed or is missing";
      return;
    }
    const std::filesystem::path device = where / "device";
    if (!Run("losetup -f --show '" + image_.string() + "' > '" + device.string() + "'")) {
      why_ = "no loop device";
      return;
    }
    device_ = ReadFileBytes(device).value_or("");
    while (!device_.empty() && device_.back() == '\n')
      device_.pop_back();
    if (!Run("mount.exfat-fuse -o noatime '" + device_ + "' '" + mountPoint_.string() + "'")) {
      why_ = "mount.exfat-fuse (exfat-fuse, fuse3) failed or is missing";
      return;
    }
    mounted_ = true;
  }
  ~ExfatMount() {
    if (mounted_)
      Run("fusermount3 -u '" + mountPoint_.string() + "' || umount '" + mountPoint_.string() + "'");
    if (!device_.empty())
      Run("losetup -d '" + device_ + "'");
  }
  ExfatMount(const ExfatMount&) = delete;
  ExfatMount& operator=(const ExfatMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& WhyNot() const { return why_; }
  const std::filesystem::path& Path() const { return mountPoint_; }

 private:
  static bool Run(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
  }

  std::filesystem::path where_;
  std::filesystem::path image_;
  std::filesystem::path mountPoint_;
  std::string device_;
  bool mounted_ = false;
  std::string why_;
};

TEST(SaveOnExfat, SavesWithABackupCopy) {
  TemporaryDirectory directory;
  const ExfatMount exfat(directory.Path());
  if (!exfat.Mounted())
    GTEST_SKIP() << "exFAT not mounted: " << exfat.WhyNot();
  const std::filesystem::path path = exfat.Path() / "form.wxf";
  WriteFileBytes(path, unsorted);
  WriteFileBytes(exfat.Path() / "form.bak", olderBackup);
  RecordingHost host;
  Document document(host);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(path));

  EXPECT_TRUE(document.SaveFile()) << testing::PrintToString(host.Errors());
  EXPECT_EQ(ReadFileBytes(path), sorted);
  EXPECT_EQ(ReadFileBytes(exfat.Path() / "form.bak"), unsorted);
  EXPECT_EQ(NewFiles(exfat.Path()), std::vector<std::string>{});
  // And again: the saved file is the one the second save finds.
  host.Clear();
  document.MoveEntry(0, 1);
  EXPECT_TRUE(document.SaveFile()) << testing::PrintToString(host.Errors());
  EXPECT_EQ(ReadFileBytes(exfat.Path() / "form.bak"), sorted);
}

// The form edited in place by another program, its size and times kept
// (exFAT keeps whole seconds: an edit within the second looks so).
void EditKeepingSizeAndTimes(const std::filesystem::path& path) {
  const std::filesystem::file_time_type before = std::filesystem::last_write_time(path);
  std::string bytes = ReadFileBytes(path).value_or("");
  bytes[bytes.find("@begin UserFunction") + 7] = 'X';
  {
    std::ofstream edit(path, std::ios::binary | std::ios::in | std::ios::out);
    edit.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::last_write_time(path, before);
}

struct ExfatEditCase {
  const char* name;
  // The edit comes right before this call of the save: during it, or in
  // the instant before the switch (the replacing rename onto the name).
  FileOperation operation;
  bool ontoTheName;
};

void PrintTo(const ExfatEditCase& row, std::ostream* stream) {
  *stream << row.name;
}

class SaveOnExfatEdited : public ::testing::TestWithParam<ExfatEditCase> {};

// Size and times cannot tell a same-size edit there: the bytes do, and the
// save is refused with the edit in the file and the older backup kept.
TEST_P(SaveOnExfatEdited, SameSizeEditIsKeptAndTheSaveRefused) {
  const ExfatEditCase& row = GetParam();
  TemporaryDirectory directory;
  const ExfatMount exfat(directory.Path());
  if (!exfat.Mounted())
    GTEST_SKIP() << "exFAT not mounted: " << exfat.WhyNot();
  const std::filesystem::path path = exfat.Path() / "form.wxf";
  WriteFileBytes(path, unsorted);
  WriteFileBytes(exfat.Path() / "form.bak", olderBackup);
  FaultyFileSystem fileSystem;
  RecordingHost host;
  Document document(host, fileSystem);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(path));
  std::optional<std::string> edited;
  fileSystem.BeforeEachCall([&](int, FileOperation operation, const std::filesystem::path&,
                                const std::filesystem::path& to) {
    if (edited || operation != row.operation || (row.ontoTheName && to.filename() != "form.wxf"))
      return;
    EditKeepingSizeAndTimes(path);
    edited = ReadFileBytes(path);
  });

  EXPECT_FALSE(document.SaveFile());
  fileSystem.BeforeEachCall(nullptr);
  ASSERT_TRUE(edited);
  ASSERT_EQ(host.Errors().size(), 1u);
  EXPECT_TRUE(host.Errors().front().starts_with(messages::changedOnDisk.substr(0, 30)))
      << host.Errors().front();
  EXPECT_EQ(ReadFileBytes(path), edited);
  EXPECT_EQ(ReadFileBytes(exfat.Path() / "form.bak"), olderBackup);
  EXPECT_EQ(NewFiles(exfat.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Save, SaveOnExfatEdited,
                         ::testing::Values(ExfatEditCase{"DuringTheSave",
                                                         FileOperation::createExclusive, false},
                                           ExfatEditCase{"WhileTheSwitchIsDelayed",
                                                         FileOperation::renameReplacing, true}),
                         [](const ::testing::TestParamInfo<ExfatEditCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace dravik
