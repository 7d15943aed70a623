// Every stretch of a save's writing and reading, failed in turn through the
// FileSystem seam: a write that fails (what fits reaches the file, as on a
// full disk) and a read of the backup that fails, each at every KiB of
// the way. Each time the save answers false, tells the user, and leaves the
// file exactly as it was, with nothing else beside it; then a save without
// the fault goes through.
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
};

void PrintTo(const SweepCase& row, std::ostream* stream) {
  *stream << row.name;
}

class FaultSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryFailureLeavesTheFileAsItWas) {
  const SweepCase& row = GetParam();
  const LargeForm form = MakeLargeForm(200 * 1024, 11);
  TemporaryDirectory directory;
  const std::filesystem::path wxf = directory.Write("form.wxf", form.original);
  const std::filesystem::path bak = directory / "form.bak";
  const std::string expectedError = messages::Format(row.failure, {"form", row.shownExtension}) +
                                    std::string(messages::fileRestored);

  FaultyFileSystem fileSystem;
  RecordingHost host;
  Document document(host, fileSystem);
  document.filePath = wxf;
  document.sortMode = true;
  ASSERT_TRUE(document.LoadFile());

  const auto end =
      static_cast<std::int64_t>(row.overOutput ? form.sorted.size() : form.original.size());
  int faults = 0;
  for (std::int64_t offset = 0; offset < end; offset += step) {
    SCOPED_TRACE("fault at byte " + std::to_string(offset));
    fileSystem.Disarm();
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
  host.Clear();
  ASSERT_TRUE(document.SaveFile());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(wxf), form.sorted);
  EXPECT_EQ(ReadFileBytes(bak), form.original);
}

INSTANTIATE_TEST_SUITE_P(
    Save, FaultSweep,
    testing::Values(SweepCase{"WriteFails",
                              [](FaultyFileSystem& fileSystem, const std::filesystem::path& wxf,
                                 const std::filesystem::path&, std::int64_t offset) {
                                FaultyFileSystem::FileFault fault;
                                fault.opening = FileOperation::openForWriting;
                                fault.path = wxf;
                                fault.writeFailsAfter = offset;
                                fileSystem.Fail(fault);
                              },
                              true, messages::writeFailed, ".wxf"},
                    SweepCase{"ReadingTheBackupFails",
                              [](FaultyFileSystem& fileSystem, const std::filesystem::path&,
                                 const std::filesystem::path& bak, std::int64_t offset) {
                                FaultyFileSystem::FileFault fault;
                                fault.opening = FileOperation::openForReading;
                                fault.path = bak;
                                fault.nthOpen = 1;
                                fault.readFailsAfter = offset;
                                fileSystem.Fail(fault);
                              },
                              false, messages::readFailed, ".bak"}),
    [](const testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravik
