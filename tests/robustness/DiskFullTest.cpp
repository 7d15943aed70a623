// SPDX-License-Identifier: BSD-2-Clause
// A save onto a real file system that fills up while the output is
// written: a small tmpfs, mounted in a private mount namespace of a child
// process, so the mount vanishes with the child and nothing needs cleaning
// up. The child copies what the save left behind out of the tmpfs before it
// ends. Where mounting is not allowed (no root and no user namespaces, as in
// most unprivileged containers), the test is skipped and says why.
#include "Bytes.h"
#include "Document.h"
#include "LargeForm.h"
#include "Messages.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace dravik {
namespace {

constexpr int skipped = 77;
constexpr int broken = 1;

// How much room the file system has left once the original file is on it,
// given the size of the output the save will write.
struct DiskFullCase {
  const char* name;
  std::function<std::int64_t(std::int64_t output, std::int64_t page)> room;
  bool saveFits;
};

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << text;
  return static_cast<bool>(stream.flush());
}

// A mount namespace of this process's own: directly as root, else as root
// of a new user namespace. Empty on success, else why not.
std::string EnterPrivateMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0) {
    const std::string asRoot = SystemError("unshare(CLONE_NEWNS)");
    const uid_t user = getuid();
    const gid_t group = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return asRoot + "; " + SystemError("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
    if (!WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") ||
        !WriteText("/proc/self/gid_map", "0 " + std::to_string(group) + " 1")) {
      return "cannot map the user into a new user namespace";
    }
  }
  // Nothing mounted here may show in the parent's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return SystemError("making the mounts private");
  return {};
}

// Runs in the child: mounts, saves, copies the result out to `out`.
// Returns the exit code.
int SaveOntoSmallTmpfs(const DiskFullCase& row, const LargeForm& form,
                       const std::filesystem::path& mountPoint, const std::filesystem::path& out) {
  const auto fail = [&](int code, const std::string& reason) {
    WriteText(out / "reason.txt", reason);
    return code;
  };
  if (const std::string reason = EnterPrivateMountNamespace(); !reason.empty())
    return fail(skipped, reason);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64m") != 0)
    return fail(skipped, SystemError("mount -t tmpfs"));

  const std::filesystem::path wxf = mountPoint / "form.wxf";
  try {
    WriteFileBytes(wxf, form.original);
  } catch (const std::exception& error) {
    return fail(broken, error.what());
  }
  RecordingHost host;
  Document document(host);
  document.SetSortMode(true);
  if (!document.LoadFile(wxf))
    return fail(broken, "the load failed");

  // Shrink the file system to what it holds plus the room this case gives.
  struct statvfs status {};
  if (statvfs(mountPoint.c_str(), &status) != 0)
    return fail(broken, SystemError("statvfs"));
  const auto page = static_cast<std::int64_t>(status.f_bsize);
  const auto used = static_cast<std::int64_t>(status.f_blocks - status.f_bfree) * page;
  const std::int64_t room = row.room(static_cast<std::int64_t>(form.sorted.size()), page);
  const std::string size = "size=" + std::to_string(used + room);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_REMOUNT, size.c_str()) != 0)
    return fail(skipped, SystemError("remounting the tmpfs with " + size));

  const bool saved = document.SaveFile();
  std::string errors;
  for (const std::string& error : host.Errors())
    errors += error + "\n";
  if (!WriteText(out / "saved.txt", saved ? "true" : "false") ||
      !WriteText(out / "errors.txt", errors)) {
    return fail(broken, "cannot write the results");
  }
  std::error_code error;
  std::filesystem::create_directory(out / "left", error);
  for (const auto& entry : std::filesystem::directory_iterator(mountPoint, error)) {
    std::filesystem::copy_file(entry.path(), out / "left" / entry.path().filename(), error);
    if (error)
      return fail(broken, "cannot copy " + entry.path().string() + ": " + error.message());
  }
  return 0;
}

void PrintTo(const DiskFullCase& row, std::ostream* stream) {
  *stream << row.name;
}

class DiskFull : public testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFull, SaveLeavesTheFileWholeWhenTheFileSystemFillsUp) {
  const DiskFullCase& row = GetParam();
  const LargeForm form = MakeLargeForm(300 * 1024, 7);
  TemporaryDirectory directory;
  const std::filesystem::path mountPoint = directory / "tmpfs";
  const std::filesystem::path out = directory / "out";
  std::filesystem::create_directory(mountPoint);
  std::filesystem::create_directory(out);

  const pid_t child = fork();
  ASSERT_GE(child, 0) << "fork failed";
  if (child == 0)
    _exit(SaveOntoSmallTmpfs(row, form, mountPoint, out));
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the child process died";
  const std::string reason = ReadFileBytes(out / "reason.txt").value_or("");
  if (WEXITSTATUS(status) == skipped)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << reason;
  ASSERT_EQ(WEXITSTATUS(status), 0) << reason;

  const std::filesystem::path left = out / "left";
  if (row.saveFits) {
    EXPECT_EQ(ReadFileBytes(out / "saved.txt"), "true");
    EXPECT_EQ(ReadFileBytes(out / "errors.txt"), "");
    EXPECT_EQ(DirectoryListing(left), (std::vector<std::string>{"form.bak", "form.wxf"}));
    EXPECT_EQ(ReadFileBytes(left / "form.wxf"), form.sorted);
    EXPECT_EQ(ReadFileBytes(left / "form.bak"), form.original);
    return;
  }
  EXPECT_EQ(ReadFileBytes(out / "saved.txt"), "false");
  EXPECT_EQ(ReadFileBytes(out / "errors.txt"),
            messages::Format(messages::writeFailed, {"form", ".wxf"}) +
                std::string(messages::fileRestored) + "\n");
  // No backup, no partial output: the file as it was, and nothing else.
  EXPECT_EQ(DirectoryListing(left), std::vector<std::string>{"form.wxf"});
  EXPECT_EQ(ReadFileBytes(left / "form.wxf"), form.original);
}

std::int64_t PagesBelow(std::int64_t bytes, std::int64_t page) {
  return bytes / page * page;
}

INSTANTIATE_TEST_SUITE_P(
    SmallTmpfs, DiskFull,
    testing::Values(DiskFullCase{"NoRoomAtAll", [](std::int64_t, std::int64_t) { return 0; },
                                 false},
                    DiskFullCase{"RoomForAQuarterOfTheOutput",
                                 [](std::int64_t output, std::int64_t page) {
                                   return PagesBelow(output / 4, page);
                                 },
                                 false},
                    DiskFullCase{"RoomForAllButTheLastPage",
                                 [](std::int64_t output, std::int64_t page) {
                                   return PagesBelow(output - 1, page);
                                 },
                                 false},
                    DiskFullCase{"RoomEnough",
                                 [](std::int64_t output, std::int64_t page) {
                                   return PagesBelow(output, page) + 2 * page;
                                 },
                                 true}),
    [](const testing::TestParamInfo<DiskFullCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravik
