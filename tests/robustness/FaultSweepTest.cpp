// SPDX-License-Identifier: BSD-2-Clause
// Every stretch of a save's writing and reading, failed in turn through the
// FileSystem seam: a write that fails (what fits reaches the file, as on a
// full disk) and a read of the file that fails, each at every KiB of the
// way; and every call a save makes to the file system, failed in turn.
// Each time the save answers false, tells the user what failed, and leaves
// the file exactly as it was, with no new file beside it; then a save
// without the fault goes through.
#include "Bytes.h"
#include "Document.h"
#include "FaultyFileSystem.h"
#include "LargeForm.h"
#include "Messages.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace dravik {
namespace {

constexpr std::int64_t step = 1024;

struct SweepCase {
  const char* name;
  // Arms the fault at `offset` bytes.
  std::function<void(FaultyFileSystem&, const std::filesystem::path& wxf,
                     const std::filesystem::path& bak, std::int64_t offset)>
      arm;
  // How far the sweep runs: the output's size or the input's.
  bool overOutput;
  std::string_view failure;  // the message's first part
  const char* shownExtension;
  // Whether the message says the file was left as it was (a failure after
  // the new file was begun).
  bool restored = true;
  // The form has a line the copy rewrites (an LF without CR), so the save
  // copies it line by line, reading the file again after the check.
  bool copiedByLines = false;
  std::int64_t formBytes = 200 * 1024;
  std::int64_t stride = step;
  // The form is loaded anew before each save, so that every failure meets
  // the first save after a load.
  bool loadedAnew = false;
};

// The first function's second line ended by LF alone; written CR LF like
// every other line, so the sorted output is the same.
std::string WithLineCopiedByLines(std::string form) {
  form.erase(form.find("\r\n   for (int index"), 1);
  return form;
}

void PrintTo(const SweepCase& row, std::ostream* stream) {
  *stream << row.name;
}

// The file the save opens fails to read after `offset` bytes.
void FailReadingAfter(FaultyFileSystem& fileSystem, const std::filesystem::path& wxf,
                      const std::filesystem::path& /*bak*/, std::int64_t offset) {
  FaultyFileSystem::FileFault fault;
  fault.opening = FileOperation::openForSaving;
  fault.path = wxf;
  fault.readFailsAfter = offset;
  fileSystem.Fail(fault);
}

class FaultSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryFailureLeavesTheFileAsItWas) {
  const SweepCase& row = GetParam();
  LargeForm form = MakeLargeForm(row.formBytes, 11);
  if (row.copiedByLines)
    form.original = WithLineCopiedByLines(form.original);
  TemporaryDirectory directory;
  const std::filesystem::path wxf = directory.Write("form.wxf", form.original);
  const std::filesystem::path bak = directory / "form.bak";
  const std::string expectedError =
      messages::Format(row.failure, {"form", row.shownExtension}) +
      std::string(row.restored ? messages::fileRestored : std::string_view());

  FaultyFileSystem fileSystem;
  RecordingHost host;
  Document document(host, fileSystem);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(wxf));

  const auto end =
      static_cast<std::int64_t>(row.overOutput ? form.sorted.size() : form.original.size());
  int faults = 0;
  for (std::int64_t offset = 0; offset < end; offset += row.stride) {
    SCOPED_TRACE("fault at byte " + std::to_string(offset));
    fileSystem.Disarm();
    if (row.loadedAnew) {
      ASSERT_TRUE(document.LoadFile(document.FilePath()));
    }
    row.arm(fileSystem, wxf, bak, offset);
    host.Clear();
    ASSERT_FALSE(document.SaveFile());
    ASSERT_TRUE(fileSystem.AnyFaultFired());
    ++faults;
    ASSERT_EQ(host.Errors(), std::vector<std::string>{expectedError});
    ASSERT_EQ(DirectoryListing(directory.Path()), std::vector<std::string>{"form.wxf"});
    ASSERT_EQ(ReadFileBytes(wxf), form.original);
  }
  std::cout << row.name << ": " << faults << " faults injected, the file restored after each\n";
  RecordProperty("faults", faults);

  fileSystem.Disarm();
  if (row.loadedAnew) {
    ASSERT_TRUE(document.LoadFile(document.FilePath()));
  }
  host.Clear();
  ASSERT_TRUE(document.SaveFile());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(wxf), form.sorted);
  EXPECT_EQ(ReadFileBytes(bak), form.original);
}

// The new file fails to take more than `offset` bytes.
void FailWritingAfter(FaultyFileSystem& fileSystem, const std::filesystem::path& /*wxf*/,
                      const std::filesystem::path& /*bak*/, std::int64_t offset) {
  FaultyFileSystem::FileFault fault;
  fault.opening = FileOperation::createExclusive;
  fault.writeFailsAfter = offset;
  fileSystem.Fail(fault);
}

INSTANTIATE_TEST_SUITE_P(
    Save, FaultSweep,
    testing::Values(SweepCase{"WriteFails", FailWritingAfter, true, messages::writeFailed, ".wxf"},
                    SweepCase{"WriteFailsInTheFirstSaveAfterALoad", FailWritingAfter, true,
                              messages::writeFailed, ".wxf", true, false, 200 * 1024, step, true},
                    SweepCase{"ReadingTheFileFailsInTheFirstSaveAfterALoad", FailReadingAfter,
                              false, messages::cannotCheck, ".wxf", false, false, 200 * 1024, step,
                              true},
                    // A form that copies as it stands is read once: the
                    // check and the copy's reading are one pass.
                    SweepCase{"ReadingTheFileFailsInTheOnePass", FailReadingAfter, false,
                              messages::cannotCheck, ".wxf", false},
                    // A form of many reads, each one's fingerprint taken
                    // while the next is read.
                    SweepCase{"ReadingTheFileFailsInALaterRead", FailReadingAfter, false,
                              messages::cannotCheck, ".wxf", false, false, 3 << 20, 128 * 1024},
                    // Else the check reads the whole file first, then the
                    // copy reads it again through the same open file.
                    SweepCase{"ReadingTheFileFailsInTheCopy",
                              [](FaultyFileSystem& fileSystem, const std::filesystem::path& wxf,
                                 const std::filesystem::path& bak, std::int64_t offset) {
                                const auto size =
                                    static_cast<std::int64_t>(std::filesystem::file_size(wxf));
                                FailReadingAfter(fileSystem, wxf, bak, size + 1 + offset);
                              },
                              false, messages::readFailed, ".wxf", true, true}),
    [](const testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

// Every call of a save, failed in turn: the message names what failed, the
// file is as it was, no new file is left; only a missing hard link is no
// failure (the backup is a copy instead). With ReplaceFile
// (Windows), run once with it and once as on a file system without it.
class CallSweep : public ::testing::TestWithParam<bool> {};

TEST_P(CallSweep, EveryCallOfTheSaveFailedInTurn) {
  const bool withoutReplaceFile = GetParam();
  const LargeForm form = MakeLargeForm(64 * 1024, 5);
  TemporaryDirectory directory;
  const std::filesystem::path wxf = directory.Write("form.wxf", form.original);
  const std::filesystem::path bak = directory / "form.bak";
  const std::string olderBackup = "older backup\r\n";
  const auto message = [](std::string_view format, std::string_view extension = ".wxf") {
    return messages::Format(format, {"form", extension});
  };
  const std::string restored(messages::fileRestored);
  const std::string changed = message(messages::changedOnDisk);
  // What the failure of each call is reported as, by its count among its
  // kind where that matters.
  const std::map<FileOperation, std::string> reported = {
      {FileOperation::resolveLinks, message(messages::linkNotFollowed)},
      {FileOperation::openDirectory, message(messages::cannotCheck)},
      {FileOperation::status, message(messages::cannotCheck)},
      {FileOperation::openForSaving, message(messages::cannotCheck)},
      {FileOperation::lock, message(messages::saveInProgress)},
      {FileOperation::createExclusive, message(messages::createFailed)},
      {FileOperation::copyAttributes, message(messages::attributesFailed) + restored},
      // Told no older backup exists, the save cannot name the backup.
      {FileOperation::exists, message(messages::renameToBackupFailed) + restored},
      {FileOperation::kindOf, message(messages::renameToBackupFailed) + restored},
      {FileOperation::replaceKeepingAttributes, message(messages::replaceFailed) + restored},
      {FileOperation::renameReplacing, message(messages::replaceFailed) + restored},
      {FileOperation::syncDirectory, message(messages::syncDirectoryFailed) + restored},
      // The folder seen elsewhere, before the switch or after it.
      {FileOperation::atItsPath, changed + restored},
  };
  const auto expectedFailure = [&](FileOperation operation, int nth, int ofKind) {
    switch (operation) {
      case FileOperation::sameFile:
        // The load's check, then the looks once the backup has its
        // temporary name.
        return changed + (nth >= 3 ? restored : "");
      case FileOperation::renameNoReplace:
        // The older backup set aside, then the backup named.
        return nth == 1 ? message(messages::deleteBackupFailed, ".bak") + restored
                        : message(messages::renameToBackupFailed) + restored;
      case FileOperation::status:
        // The last: the look at the old file after the switch.
        return nth == ofKind ? changed + restored : reported.at(operation);
      case FileOperation::openForSaving:
        // Windows, which closes the old file for the switch, opens it
        // again by its .bak to look at it after the switch.
        return nth > 1 && nth == ofKind ? changed + restored : reported.at(operation);
      default:
        return reported.at(operation);
    }
  };

  FaultyFileSystem fileSystem;
  if (withoutReplaceFile)
    fileSystem.WithoutReplaceFile();
  RecordingHost host;
  Document document(host, fileSystem);
  document.SetSortMode(true);
  ASSERT_TRUE(document.LoadFile(wxf));
  const auto reset = [&] {
    WriteFileBytes(wxf, form.original);
    WriteFileBytes(bak, olderBackup);
  };
  reset();
  ASSERT_TRUE(document.LoadFile(document.FilePath()));
  fileSystem.ClearCalls();
  ASSERT_TRUE(document.SaveFile());
  const std::vector<FaultyFileSystem::Call> calls = fileSystem.Calls();

  std::map<FileOperation, int> ofKind;
  for (const FaultyFileSystem::Call& call : calls)
    ++ofKind[call.operation];
  std::map<FileOperation, int> seen;
  for (std::size_t index = 0; index < calls.size(); ++index) {
    const FileOperation operation = calls[index].operation;
    const int nth = ++seen[operation];
    SCOPED_TRACE("failing call " + std::to_string(index + 1) + ": " +
                 std::string(NameOf(operation)) + " #" + std::to_string(nth));
    reset();
    fileSystem.Disarm();
    ASSERT_TRUE(document.LoadFile(document.FilePath()));
    fileSystem.Fail(FaultyFileSystem::CallFault{operation, {}, nth});
    host.Clear();
    const bool saved = document.SaveFile();
    ASSERT_TRUE(fileSystem.AnyFaultFired());
    // Nor is a directory that cannot be listed for a killed save's leftovers,
    // nor the look whether the older backup is the file itself (not knowing,
    // the save sets it aside), nor a watch the system does not grant; the
    // older backup, set aside, that cannot be removed once the save is done
    // stays hidden for the next save to remove.
    const bool askingOfTheBackup = operation == FileOperation::sameFile && calls[index].path == bak;
    if (operation == FileOperation::link || operation == FileOperation::names ||
        operation == FileOperation::watchWrites || operation == FileOperation::remove ||
        askingOfTheBackup) {
      ASSERT_TRUE(saved) << testing::PrintToString(host.Errors());
      ASSERT_EQ(ReadFileBytes(wxf), form.sorted);
      ASSERT_EQ(ReadFileBytes(bak), form.original);
      continue;
    }
    ASSERT_FALSE(saved);
    ASSERT_EQ(host.Errors().size(), 1u);
    ASSERT_EQ(host.Errors().front(), expectedFailure(operation, nth, ofKind[operation]));
    // The file as it was, and the older backup too.
    ASSERT_EQ(ReadFileBytes(wxf), form.original);
    ASSERT_EQ(ReadFileBytes(bak), olderBackup);
    const std::vector<std::string> listing = DirectoryListing(directory.Path());
    for (const std::string& name : listing)
      ASSERT_TRUE(name == "form.wxf" || name == "form.bak") << "left behind: " << name;
    ASSERT_TRUE(document.SaveOffered());
  }
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Save, CallSweep, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithoutReplaceFile" : "ReplaceFile");
                         });
#else
INSTANTIATE_TEST_SUITE_P(Save, CallSweep, ::testing::Values(false),
                         [](const testing::TestParamInfo<bool>&) { return std::string("Links"); });
#endif

}  // namespace
}  // namespace dravik
