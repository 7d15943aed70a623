// SPDX-License-Identifier: BSD-2-Clause
// The merge driver in-process over a file system that fails on demand: a
// full disk, a failed flush, close, rename or attribute copy while OURS is
// replaced leaves OURS byte for byte and nothing beside it, exit 2 and the
// reason, on every system.

#include "Commands.h"

#include "CliTestSupport.h"
#include "FaultyFileSystem.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace dravik::cli::testing {
namespace {

// Each letter of `order` becomes one function block whose body is a comment holding that letter,
// so the string spells the function order: "cab" gives c, a, b. Lines end in CR LF.
std::string Side(std::string_view order) {
  std::string text = "Save Format v2.0(1)\r\n@begin Form Form1\r\n@end;\r\n";
  for (const char name : order) {
    text += std::string("@begin UserFunction ") + name + "\r\n    // " + name + "\r\n@end;\r\n";
  }
  return text;
}

struct FailureCase {
  // Also used as the GoogleTest case name, so it must be unique and hold only letters, digits or
  // underscores.
  std::string name;
  // Called once per test, on a fresh file system, before the merge runs.
  std::function<void(FaultyFileSystem&)> arrange;
  // Compared for equality, not searched for, so it must hold the whole message, final newline
  // included.
  std::string messagePart;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& failureCase, std::ostream* stream) {
  *stream << failureCase.name;
}

// Sets only the kind of opening and the error; the caller adds the step that fails: write, sync or
// close.
FaultyFileSystem::FileFault NewFileFault() {
  FaultyFileSystem::FileFault fault;
  fault.opening = FileOperation::createExclusive;
  fault.code = std::make_error_code(std::errc::no_space_on_device);
  return fault;
}

FaultyFileSystem::CallFault CallFault(FileOperation operation) {
  FaultyFileSystem::CallFault fault;
  fault.operation = operation;
  fault.nth = 0;
  fault.code = std::make_error_code(std::errc::permission_denied);
  return fault;
}

std::vector<FailureCase> FailureCases() {
  return {
      {"FullDiskDuringTheWrite",
       [](FaultyFileSystem& fileSystem) {
         FaultyFileSystem::FileFault fault = NewFileFault();
         // The merged form is longer than 40 bytes: the lines before its first function alone take
         // 21 + 19 + 7 = 47.
         fault.writeFailsAfter = 40;
         fileSystem.Fail(fault);
       },
       "dravik-cli: Form1.wxf: Error writing file: No space left on device. OURS was left as "
       "it was\n"},
      {"FullDiskAtTheFlush",
       [](FaultyFileSystem& fileSystem) {
         FaultyFileSystem::FileFault fault = NewFileFault();
         // A failed flush, like the failed close below, is expected under the same wording as a
         // failed write.
         fault.syncFails = true;
         fileSystem.Fail(fault);
       },
       "dravik-cli: Form1.wxf: Error writing file: No space left on device. OURS was left as "
       "it was\n"},
      {"FullDiskAtTheClose",
       [](FaultyFileSystem& fileSystem) {
         FaultyFileSystem::FileFault fault = NewFileFault();
         fault.closeFails = true;
         fileSystem.Fail(fault);
       },
       "dravik-cli: Form1.wxf: Error writing file: No space left on device. OURS was left as "
       "it was\n"},
      {"NoNewFileBesideIt",
       [](FaultyFileSystem& fileSystem) {
         fileSystem.Fail(CallFault(FileOperation::createExclusive));
       },
       "dravik-cli: Form1.wxf: Error creating the merged file beside it: Permission denied. "
       "OURS was left as it was\n"},
      {"AttributesNotCopied",
       [](FaultyFileSystem& fileSystem) {
         // Unlike the disk-full cases, each refused call has its own wording, which tells the step
         // that failed.
         fileSystem.Fail(CallFault(FileOperation::copyAttributes));
       },
       "dravik-cli: Form1.wxf: Error giving the merged file the attributes of OURS: Permission "
       "denied. OURS was left as it was\n"},
      {"RenameRefused",
       [](FaultyFileSystem& fileSystem) {
         fileSystem.Fail(CallFault(FileOperation::renameReplacing));
       },
       "dravik-cli: Form1.wxf: Error putting the merged file in place: Permission denied. OURS "
       "was left as it was\n"},
  };
}

// The parameterised cases run as suite Replacing/MergeFailureTest, so the plain TEST of the same
// name below is a separate suite and does not use this fixture.
class MergeFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MergeFailureTest, LeavesOursByteForByte) {
  const FailureCase& failureCase = GetParam();
  TemporaryDirectory directory;
  // Ours reorders the functions and theirs adds d, so a merge that went through would change OURS
  // to "abdc"; an untouched file can't be mistaken for a successful merge.
  const DirectoryContents before{
      {"base", Side("cab")}, {"ours", Side("abc")}, {"theirs", Side("cabd")}};
  WriteDirectory(directory.Path(), before);
  FaultyFileSystem fileSystem;
  failureCase.arrange(fileSystem);
  std::ostringstream out;
  std::ostringstream errors;

  // The file on disk is called "ours"; the expected messages say Form1.wxf because of --path.
  const ExitStatus status =
      RunCommandLine({"merge", "--path", "Form1.wxf", (directory / "base").string(),
                      (directory / "ours").string(), (directory / "theirs").string()},
                     fileSystem, out, errors);

  EXPECT_EQ(status, ExitStatus::failure);
  // Without this, a merge that failed for some other reason could pass as the arranged failure.
  EXPECT_TRUE(fileSystem.AnyFaultFired());
  EXPECT_EQ(WithPosixReasons(errors.str(), failureCase.messagePart), failureCase.messagePart);
  // Compares names as well as bytes, so a leftover new file or a changed base or theirs fails too.
  EXPECT_EQ(ReadDirectory(directory.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Replacing, MergeFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return info.param.name; });

// Without a fault the same merge replaces OURS and leaves nothing else.
TEST(MergeFailureTest, WithoutAFaultOursIsReplaced) {
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(),
                 {{"base", Side("cab")}, {"ours", Side("abc")}, {"theirs", Side("cabd")}});
  FaultyFileSystem fileSystem;
  std::ostringstream out;
  std::ostringstream errors;
  const ExitStatus status =
      RunCommandLine({"merge", (directory / "base").string(), (directory / "ours").string(),
                      (directory / "theirs").string()},
                     fileSystem, out, errors);
  EXPECT_EQ(status, ExitStatus::success) << errors.str();
  // Ours gives the order a, b, c; d comes from theirs, where it follows b, so it lands between b
  // and c.
  EXPECT_EQ(
      ReadDirectory(directory.Path()),
      (DirectoryContents{{"base", Side("cab")}, {"ours", Side("abdc")}, {"theirs", Side("cabd")}}));
}

}  // namespace
}  // namespace dravik::cli::testing
