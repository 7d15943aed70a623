// SPDX-License-Identifier: BSD-2-Clause
// Windows' own risks to a save: another program holding the file open, the
// read-only attribute, the attributes that must survive the switch. Real
// files, each case every way a save can go: the backup a hard link or a
// copy (a volume without links), the switch ReplaceFile or MoveFileEx (a
// volume without ReplaceFile).

#include "Bytes.h"
#include "Document.h"
#include "DocumentParts.h"
#include "FaultyFileSystem.h"
#include "HeldBackForm.h"
#include "Messages.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dravik {
namespace {

using heldback::sorted;
using heldback::unsorted;

std::string Message(std::string_view format) {
  return messages::Format(format, {"form", ".wxf"});
}
const std::string restored(messages::fileRestored);

// Another program's open handle, closed when it goes.
class OtherProgram {
 public:
  OtherProgram(const std::filesystem::path& path, DWORD access, DWORD sharing)
      : handle_(CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  ~OtherProgram() { Close(); }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (IsOpen())
      CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

enum class Way { replaceFile, replaceFileAfterACopy, moveFile, backupCopy };

bool WithReplaceFile(Way way) {
  return way == Way::replaceFile || way == Way::replaceFileAfterACopy;
}

std::string NameOf(Way way) {
  switch (way) {
    case Way::replaceFile:
      return "ReplaceFile";
    case Way::replaceFileAfterACopy:
      return "ReplaceFileAfterACopy";
    case Way::moveFile:
      return "MoveFile";
    case Way::backupCopy:
      return "BackupCopy";
  }
  return {};
}

constexpr Way ways[] = {Way::replaceFile, Way::replaceFileAfterACopy, Way::moveFile,
                        Way::backupCopy};

// A fresh directory, document and file system; the form at path loaded in
// sort mode, to be saved the chosen way.
class WindowsSaveParts : protected DocumentParts {
 protected:
  void LoadSorted(const std::filesystem::path& path, Way way) {
    if (!WithReplaceFile(way))
      fileSystem.WithoutReplaceFile();
    if (way == Way::replaceFileAfterACopy || way == Way::backupCopy)
      fileSystem.Fail(FaultyFileSystem::CallFault{
          FileOperation::link, {}, 0, std::make_error_code(std::errc::not_supported)});
    document.SetSortMode(true);
    ASSERT_TRUE(document.LoadFile(path));
  }
};

struct RefusalCase {
  const char* name;
  // Done to the loaded file before the save; what it returns lives to the
  // end of the save.
  std::function<std::shared_ptr<OtherProgram>(const std::filesystem::path&)> arrange;
  std::string messageWithReplaceFile;
  std::string messageWithoutReplaceFile;
};

void PrintTo(const RefusalCase& row, std::ostream* stream) {
  *stream << row.name;
}

class WindowsSave : public ::testing::TestWithParam<std::tuple<RefusalCase, Way>>,
                    protected WindowsSaveParts {};

// Refused, the user told, the file and its attributes as they were, no
// backup and no new file beside it; once the cause is gone, a save works.
TEST_P(WindowsSave, RefusedAndTheFileAsItWas) {
  const auto& [row, way] = GetParam();
  const std::filesystem::path path = directory.Write("form.wxf", unsorted);
  ASSERT_NO_FATAL_FAILURE(LoadSorted(path, way));
  {
    const std::shared_ptr<OtherProgram> other = row.arrange(path);
    const DWORD attributes = GetFileAttributesW(path.c_str());

    EXPECT_FALSE(document.SaveFile());
    EXPECT_EQ(host.Errors(),
              std::vector<std::string>{WithReplaceFile(way) ? row.messageWithReplaceFile
                                                            : row.messageWithoutReplaceFile});
    EXPECT_EQ(GetFileAttributesW(path.c_str()), attributes);
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFileBytes(path), unsorted);
  EXPECT_EQ(DirectoryListing(directory.Path()), std::vector<std::string>{"form.wxf"});

  host.Clear();
  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(path), sorted);
  EXPECT_EQ(ReadFileBytes(directory / "form.bak"), unsorted);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, WindowsSave,
    ::testing::Combine(
        ::testing::Values(
            // An editor or viewer that reads it and lets nobody delete or
            // rename it: the switch is tried for about a second, then given up.
            RefusalCase{"HeldOpenWithoutDeleteSharing",
                        [](const std::filesystem::path& path) {
                          auto other =
                              std::make_shared<OtherProgram>(path, GENERIC_READ, FILE_SHARE_READ);
                          EXPECT_TRUE(other->IsOpen());
                          return other;
                        },
                        Message(messages::replaceFailed) + restored,
                        Message(messages::replaceFailed) + restored},
            // A program that holds it for writing, sharing nothing.
            RefusalCase{"HeldOpenForWriting",
                        [](const std::filesystem::path& path) {
                          auto other =
                              std::make_shared<OtherProgram>(path, GENERIC_READ | GENERIC_WRITE, 0);
                          EXPECT_TRUE(other->IsOpen());
                          return other;
                        },
                        Message(messages::cannotCheck), Message(messages::cannotCheck)},
            // Kept from changes by the user or by version control.
            RefusalCase{"ReadOnlyAttribute",
                        [](const std::filesystem::path& path) {
                          EXPECT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
                          return std::shared_ptr<OtherProgram>();
                        },
                        Message(messages::readOnlyRefused), Message(messages::readOnlyRefused)}),
        ::testing::ValuesIn(ways)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + NameOf(std::get<1>(info.param));
    });

class WindowsSaveWay : public ::testing::TestWithParam<Way>, protected WindowsSaveParts {};

// A scanner or indexer that lets go within the retries: the save goes through.
TEST_P(WindowsSaveWay, FileReleasedWithinTheRetriesIsSaved) {
  const std::filesystem::path path = directory.Write("form.wxf", unsorted);
  ASSERT_NO_FATAL_FAILURE(LoadSorted(path, GetParam()));
  OtherProgram other(path, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(other.IsOpen());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.Close();
  });
  const bool saved = document.SaveFile();
  release.join();
  EXPECT_TRUE(saved);
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(path), sorted);
  EXPECT_EQ(ReadFileBytes(directory / "form.bak"), unsorted);
}

// Hidden, system and archive stay on the saved file; the backup keeps its own.
TEST_P(WindowsSaveWay, AttributesAreKept) {
  const std::filesystem::path path = directory.Write("form.wxf", unsorted);
  constexpr DWORD set = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), set));
  ASSERT_NO_FATAL_FAILURE(LoadSorted(path, GetParam()));

  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(path), sorted);
  EXPECT_EQ(GetFileAttributesW(path.c_str()) & set, set);
  EXPECT_EQ(GetFileAttributesW((directory / "form.bak").c_str()) & set, set);
}

// Which file is at path: its volume and index; nullopt where none is.
std::optional<std::pair<DWORD, std::uint64_t>> FileAt(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!known)
    return std::nullopt;
  return std::make_pair(
      information.dwVolumeSerialNumber,
      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
}

// Where the volume has links the backup is the very file that was saved
// (its access list and streams with it), else a copy of its bytes.
TEST_P(WindowsSaveWay, TheBackupIsTheFileItselfWhereLinksAre) {
  const std::filesystem::path path = directory.Write("form.wxf", unsorted);
  const auto original = FileAt(path);
  ASSERT_TRUE(original);
  ASSERT_NO_FATAL_FAILURE(LoadSorted(path, GetParam()));

  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(directory / "form.bak"), unsorted);
  const bool linked = GetParam() == Way::replaceFile || GetParam() == Way::moveFile;
  EXPECT_EQ(FileAt(directory / "form.bak") == original, linked);
  EXPECT_NE(FileAt(path), original);
  EXPECT_EQ(DirectoryListing(directory.Path()), (std::vector<std::string>{"form.bak", "form.wxf"}));
}

// A .bak that is a second name of the form itself (a save whose clean-up
// another program kept from removing its link): the next save still goes.
TEST_P(WindowsSaveWay, BackupThatIsTheFileItselfIsReplaced) {
  const std::filesystem::path path = directory.Write("form.wxf", unsorted);
  ASSERT_TRUE(CreateHardLinkW((directory / "form.bak").c_str(), path.c_str(), nullptr));
  ASSERT_NO_FATAL_FAILURE(LoadSorted(path, GetParam()));

  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(path), sorted);
  EXPECT_EQ(ReadFileBytes(directory / "form.bak"), unsorted);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowsSaveWay, ::testing::ValuesIn(ways),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace dravik
