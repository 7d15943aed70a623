// SPDX-License-Identifier: BSD-2-Clause
// What a save does for a user who is not root: a folder it may not write
// into, and another user's file with set-id bits, which the new file cannot
// keep. Root skips these rows (it may write anywhere and give any owner);
// scripts/test runs this program once more as nobody, and puts a set-id
// form of root's in a folder of nobody's for it, named by
// DRAVIK_OTHER_OWNERS_FORM.
#include "Bytes.h"
#include "Document.h"
#include "HeldBackForm.h"
#include "Messages.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dravik {
namespace {

using heldback::unsorted;

// Loads path in sort mode and saves it; the save's answer.
bool SortAndSave(const std::filesystem::path& path, RecordingHost& host) {
  Document document(host);
  document.SetSortMode(true);
  EXPECT_TRUE(document.LoadFile(path)) << testing::PrintToString(host.Errors());
  return document.SaveFile();
}

TEST(OrdinaryUserSave, FolderWithoutWritePermissionIsRefusedAndUntouched) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root may write into a folder without write permission";
  TemporaryDirectory directory;
  const std::filesystem::path folder = directory / "forms";
  std::filesystem::create_directory(folder);
  const std::filesystem::path path = folder / "form.wxf";
  WriteFileBytes(path, unsorted);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  RecordingHost host;
  const bool saved = SortAndSave(path, host);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);

  EXPECT_FALSE(saved);
  ASSERT_EQ(host.Errors().size(), 1u);
  const std::string expected = messages::Format(messages::createFailed, {"form", ".wxf"});
  EXPECT_EQ(host.Errors().front().substr(0, expected.size()), expected) << host.Errors().front();
  EXPECT_EQ(DirectoryListing(folder), std::vector<std::string>{"form.wxf"});
  EXPECT_EQ(ReadFileBytes(path), unsorted);
}

// The saver may neither give the new file root's owner and group nor keep
// the set-id bits that went with them: the new file is the saver's, the
// bits cleared, the rest of the mode kept. The bytes are those a save of a
// copy of one's own writes.
TEST(OrdinaryUserSave, AnotherUsersSetIdFileBecomesTheSaversWithoutSetIdBits) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root keeps another user's owner (SavedOwner covers it)";
  const char* named = std::getenv("DRAVIK_OTHER_OWNERS_FORM");
  if (!named || !*named)
    GTEST_SKIP() << "needs DRAVIK_OTHER_OWNERS_FORM: a set-id form of another user in a folder "
                    "of the saver's (scripts/test makes one)";
  const std::filesystem::path path = named;
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_NE(before.st_uid, ::geteuid()) << "the form must be another user's";
  ASSERT_NE(before.st_mode & 06000, 0u) << "the form must have a set-id bit";
  const std::optional<std::string> original = ReadFileBytes(path);
  ASSERT_TRUE(original);

  TemporaryDirectory directory;
  const std::filesystem::path own = directory.Write("form.wxf", *original);
  RecordingHost ownHost;
  ASSERT_TRUE(SortAndSave(own, ownHost)) << testing::PrintToString(ownHost.Errors());

  RecordingHost host;
  ASSERT_TRUE(SortAndSave(path, host)) << testing::PrintToString(host.Errors());
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "not saved by a new file";
  EXPECT_EQ(after.st_uid, ::geteuid());
  EXPECT_EQ(after.st_gid, ::getegid());
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 0777);
  EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(own));

  // The backup holds the old bytes: the old file itself where the system
  // lets the saver link another user's file, else (protected hard links) a
  // copy, which is the saver's and has no set-id bits either.
  const std::filesystem::path backup = path.parent_path() / (path.stem().string() + ".bak");
  struct stat kept {};
  ASSERT_EQ(::stat(backup.c_str(), &kept), 0);
  EXPECT_EQ(ReadFileBytes(backup), original);
  if (kept.st_ino == before.st_ino) {
    EXPECT_EQ(kept.st_uid, before.st_uid);
    EXPECT_EQ(kept.st_mode & 07777, before.st_mode & 07777);
  } else {
    EXPECT_EQ(kept.st_uid, ::geteuid());
    EXPECT_EQ(kept.st_mode & 07777, before.st_mode & 0777);
  }
}

}  // namespace
}  // namespace dravik
