// SPDX-License-Identifier: BSD-2-Clause
// What a save does against an unlucky or hostile world: a link, a second
// name or a named pipe planted at the file's name or the new file's name at
// each step of the save, and the permissions, owner, extended attributes and
// access list the saved file must keep.
#include "Bytes.h"
#include "Document.h"
#include "FaultyFileSystem.h"
#include "HeldBackForm.h"
#include "Messages.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dravik {
namespace {

using heldback::sorted;
using heldback::unsorted;

// What is planted, and where.
enum class Planted { symbolicLink, hardLink, namedPipe };
enum class Where { fileName, newFileName };

struct PlantCase {
  const char* name;
  Planted planted;
  Where where;
};

void PrintTo(const PlantCase& row, std::ostream* stream) {
  *stream << row.name;
}

// Moves whatever stands at name aside (to name + ".moved") and plants the
// thing there, aimed at victim.
void Plant(Planted planted, const std::filesystem::path& name,
           const std::filesystem::path& victim) {
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(name)))
    std::filesystem::rename(name, name.string() + ".moved");
  switch (planted) {
    case Planted::symbolicLink:
      std::filesystem::create_symlink(victim, name);
      break;
    case Planted::hardLink:
      std::filesystem::create_hard_link(victim, name);
      break;
    case Planted::namedPipe:
      ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0) << std::strerror(errno);
      break;
  }
}

class PlantedDuringSave : public ::testing::TestWithParam<PlantCase> {};

// At every step of the save in turn: nothing is written through what was
// planted, the planted target keeps its bytes and mode, and the original is
// whole somewhere (its name, the backup, or where the planter moved it).
TEST_P(PlantedDuringSave, NoWriteGoesThroughIt) {
  const PlantCase& row = GetParam();
  const std::string victimBytes = "not yours\n";
  // The number of calls of a save, counted on a clean one.
  int steps = 0;
  {
    TemporaryDirectory directory;
    FaultyFileSystem fileSystem;
    RecordingHost host;
    Document document(host, fileSystem);
    document.SetSortMode(true);
    ASSERT_TRUE(document.LoadFile(directory.Write("form.wxf", unsorted)));
    fileSystem.ClearCalls();
    ASSERT_TRUE(document.SaveFile());
    steps = static_cast<int>(fileSystem.Calls().size());
  }
  ASSERT_GT(steps, 8);
  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE("planted before call " + std::to_string(step));
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory / "elsewhere");
    const std::filesystem::path victim = directory.Write("elsewhere/victim", victimBytes);
    std::filesystem::permissions(
        victim, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::filesystem::path path = directory.Write("form.wxf", unsorted);
    FaultyFileSystem fileSystem;
    RecordingHost host;
    Document document(host, fileSystem);
    document.SetSortMode(true);
    ASSERT_TRUE(document.LoadFile(path));
    fileSystem.ClearCalls();
    std::filesystem::path newFile;
    bool planted = false;
    fileSystem.BeforeEachCall([&](int number, FileOperation operation,
                                  const std::filesystem::path& called,
                                  const std::filesystem::path&) {
      if (operation == FileOperation::createExclusive && newFile.empty())
        newFile = called;
      if (number != step || planted)
        return;
      if (row.where == Where::fileName) {
        Plant(row.planted, path, victim);
        planted = true;
      } else if (!newFile.empty()) {
        Plant(row.planted, newFile, victim);
        planted = true;
      }
    });
    const bool saved = document.SaveFile();
    fileSystem.BeforeEachCall(nullptr);
    if (!planted)
      continue;  // the new file's name is not known this early
    EXPECT_EQ(ReadFileBytes(victim), victimBytes);
    struct stat status {};
    ASSERT_EQ(::stat(victim.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // The original, whole, under one of its names.
    const std::vector<std::filesystem::path> names = {path, directory / "form.bak",
                                                      directory / "form.wxf.moved"};
    bool whole = false;
    for (const std::filesystem::path& name : names) {
      std::error_code error;
      if (!std::filesystem::is_symlink(name, error) && ReadFileBytes(name) == unsorted)
        whole = true;
    }
    EXPECT_TRUE(whole) << testing::PrintToString(DirectoryListing(directory.Path()));
    if (saved)
      EXPECT_EQ(ReadFileBytes(directory / "form.bak"), unsorted);
    else
      EXPECT_EQ(host.Errors().size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Save, PlantedDuringSave,
    ::testing::Values(
        PlantCase{"SymbolicLinkAtTheFileName", Planted::symbolicLink, Where::fileName},
        PlantCase{"HardLinkAtTheFileName", Planted::hardLink, Where::fileName},
        PlantCase{"NamedPipeAtTheFileName", Planted::namedPipe, Where::fileName},
        PlantCase{"SymbolicLinkAtTheNewFileName", Planted::symbolicLink, Where::newFileName},
        PlantCase{"HardLinkAtTheNewFileName", Planted::hardLink, Where::newFileName},
        PlantCase{"NamedPipeAtTheNewFileName", Planted::namedPipe, Where::newFileName}),
    [](const ::testing::TestParamInfo<PlantCase>& info) { return info.param.name; });

// A link planted at the new file's name before it is created is stepped
// around: the save takes another name and succeeds, the link untouched.
TEST(PlantedBeforeSave, LinkAtTheNewFileNameIsNeverOpened) {
  TemporaryDirectory directory;
  const std::filesystem::path victim = directory.Write("victim", "not yours\n");
  const std::filesystem::path path = directory.Write("form.wxf", unsorted);
  FaultyFileSystem fileSystem;
  RecordingHost host;
  Document document(host, fileSystem);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(path));
  std::vector<std::filesystem::path> links;
  fileSystem.BeforeEachCall([&](int, FileOperation operation, const std::filesystem::path& called,
                                const std::filesystem::path&) {
    if (operation == FileOperation::createExclusive && links.empty()) {
      std::filesystem::create_symlink(victim, called);
      links.push_back(called);
    }
  });
  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(victim), "not yours\n");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_symlink(links.front()));
  EXPECT_EQ(ReadFileBytes(path), sorted);
  EXPECT_EQ(ReadFileBytes(directory / "form.bak"), unsorted);
}

// --- Attributes --------------------------------------------------------------------

struct Saved {
  std::filesystem::path path;
  struct stat before {};
  struct stat after {};
};

// Saves form.wxf in directory after prepare has given it its attributes.
template <typename Prepare>
Saved SaveWith(const std::filesystem::path& directory, Prepare prepare) {
  Saved saved;
  saved.path = directory / "form.wxf";
  WriteFileBytes(saved.path, unsorted);
  prepare(saved.path);
  EXPECT_EQ(::stat(saved.path.c_str(), &saved.before), 0);
  RecordingHost host;
  Document document(host);
  document.SetSortMode(true);
  EXPECT_TRUE(document.LoadFile(saved.path));
  EXPECT_TRUE(document.SaveFile()) << testing::PrintToString(host.Errors());
  EXPECT_EQ(::stat(saved.path.c_str(), &saved.after), 0);
  EXPECT_NE(saved.before.st_ino, saved.after.st_ino) << "not saved by a new file";
  EXPECT_EQ(ReadFileBytes(saved.path), sorted);
  return saved;
}

struct ModeCase {
  const char* name;
  mode_t mode;
  bool setGroupDirectory;
};

void PrintTo(const ModeCase& row, std::ostream* stream) {
  *stream << row.name;
}

class SavedMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SavedMode, IsTheOldFilesMode) {
  const ModeCase& row = GetParam();
  TemporaryDirectory directory;
  std::filesystem::path folder = directory.Path();
  // In a set-group directory a new file takes the directory's group; as
  // root the file is given another one, which the save must keep.
  const bool otherGroup = row.setGroupDirectory && ::geteuid() == 0;
  if (row.setGroupDirectory) {
    folder = directory / "shared";
    std::filesystem::create_directory(folder);
    if (otherGroup) {
      ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), 4321), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
  }
  const Saved saved = SaveWith(folder, [&](const std::filesystem::path& path) {
    if (otherGroup) {
      ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), 0), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
  });
  EXPECT_EQ(saved.after.st_mode & 07777, row.mode);
  EXPECT_EQ(saved.after.st_gid, saved.before.st_gid);
  struct stat backup {};
  ASSERT_EQ(::stat((folder / "form.bak").c_str(), &backup), 0);
  EXPECT_EQ(backup.st_ino, saved.before.st_ino) << "the backup is the old file itself";
}

INSTANTIATE_TEST_SUITE_P(Save, SavedMode,
                         ::testing::Values(ModeCase{"Private0600", 0600, false},
                                           ModeCase{"Group0640", 0640, false},
                                           ModeCase{"Executable0755", 0755, false},
                                           ModeCase{"ReadOnly0444", 0444, false},
                                           ModeCase{"InSetGroupDirectory0660", 0660, true}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return std::string(info.param.name);
                         });

// Root saving another user's file gives the new file that user and group,
// and the set-id bits that went with them.
TEST(SavedOwner, RootKeepsAnotherUsersOwnerAndGroup) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can give a file to another user";
  TemporaryDirectory directory;
  const Saved saved = SaveWith(directory.Path(), [](const std::filesystem::path& path) {
    ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
    ASSERT_EQ(::chmod(path.c_str(), 06750), 0);
  });
  EXPECT_EQ(saved.after.st_uid, 4321u);
  EXPECT_EQ(saved.after.st_gid, 8765u);
  EXPECT_EQ(saved.after.st_mode & 07777, 06750u);
}

std::optional<std::string> Attribute(const std::filesystem::path& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0)
    return std::nullopt;
  value.resize(static_cast<std::size_t>(size));
  return value;
}

TEST(SavedAttributes, UserAttributeIsKept) {
  TemporaryDirectory directory;
  const std::filesystem::path probe = directory.Write("probe", "x");
  if (::setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0)
    GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
  const Saved saved = SaveWith(directory.Path(), [](const std::filesystem::path& path) {
    ASSERT_EQ(::setxattr(path.c_str(), "user.dravik.origin", "kept\0bytes", 10, 0), 0);
  });
  EXPECT_EQ(Attribute(saved.path, "user.dravik.origin"), std::string("kept\0bytes", 10));
}

// A POSIX access list as the kernel stores it: version 2, then entries of
// tag, permissions and id, in tag order.
std::string AccessList(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int byte = 0; byte < size; ++byte)
      bytes.push_back(static_cast<char>((value >> (8 * byte)) & 0xFF));
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return bytes;
}

TEST(SavedAttributes, AccessListIsKept) {
  constexpr std::uint32_t everyone = 0xFFFFFFFF;
  // Owner rw, user 4321 r, group r, mask r, others nothing.
  const std::string list = AccessList({{0x01, 6, everyone},
                                       {0x02, 4, 4321},
                                       {0x04, 4, everyone},
                                       {0x10, 4, everyone},
                                       {0x20, 0, everyone}});
  TemporaryDirectory directory;
  const std::filesystem::path probe = directory.Write("probe", "x");
  if (::setxattr(probe.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no access lists: " << std::strerror(errno);
  const Saved saved = SaveWith(directory.Path(), [&](const std::filesystem::path& path) {
    ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0);
  });
  EXPECT_EQ(Attribute(saved.path, "system.posix_acl_access"), list);
  EXPECT_EQ(saved.after.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace dravik
