// SPDX-License-Identifier: BSD-2-Clause
// Windows' own risks to a save: another program holding the file open, the
// read-only attribute, the attributes that must survive the switch. Real
// files, each case both ways the switch can go: ReplaceFile, and the backup
// copy of a file system without it.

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
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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

enum class Way { replaceFile, backupCopy };

// A fresh directory, document and file system; the form at path loaded in
// sort mode, to be saved the chosen way.
class WindowsSaveParts : protected DocumentParts {
 protected:
  void LoadSorted(const std::filesystem::path& path, Way way) {
    if (way == Way::backupCopy)
      fileSystem.WithoutReplaceFile();
    document.filePath = path;
    document.sortMode = true;
    ASSERT_TRUE(document.LoadFile());
  }
};

struct RefusalCase {
  const char* name;
  // Done to the loaded file before the save; what it returns lives to the
  // end of the save.
  std::function<std::shared_ptr<OtherProgram>(const std::filesystem::path&)> arrange;
  std::string messageWithReplaceFile;
  std::string messageWithBackupCopy;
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
              std::vector<std::string>{way == Way::replaceFile ? row.messageWithReplaceFile
                                                               : row.messageWithBackupCopy});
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
        ::testing::Values(Way::replaceFile, Way::backupCopy)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Way::replaceFile ? "_ReplaceFile" : "_BackupCopy");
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

INSTANTIATE_TEST_SUITE_P(Ways, WindowsSaveWay, ::testing::Values(Way::replaceFile, Way::backupCopy),
                         [](const auto& info) {
                           return std::string(info.param == Way::replaceFile ? "ReplaceFile"
                                                                             : "BackupCopy");
                         });

}  // namespace
}  // namespace dravik
