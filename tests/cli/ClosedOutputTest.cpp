// SPDX-License-Identifier: BSD-2-Clause
// Standard output whose reader has gone, as `dravik-cli list FORM | head`
// leaves it: every command that prints ends at once and quietly, as
// SIGPIPE ends a program on POSIX (status 141, 128 + SIGPIPE, as a shell
// shows it), on Windows too, and the form is untouched.

#include "Bytes.h"
#include "CliTestSupport.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dravik::cli::testing {
namespace {

struct PipeCase {
  const char* name;
  std::vector<std::string> arguments;
};

void PrintTo(const PipeCase& row, std::ostream* out) {
  *out << row.name;
}

// Far more output than a pipe holds, in reverse order so that a sort
// changes it.
std::string ManyFunctions() {
  std::string form = "@begin Form Form1\r\n@end;\r\n";
  for (int index = 20000; index > 0; --index)
    form += "@begin UserFunction function" + std::to_string(index) + "()\r\n@end;\r\n";
  return form;
}

class ClosedOutputTest : public ::testing::TestWithParam<PipeCase> {};

TEST_P(ClosedOutputTest, EndsQuietlyAndLeavesTheFormAsItWas) {
  TemporaryDirectory directory;
  const std::string form = ManyFunctions();
  WriteFileBytes(directory.Path() / "Form1.wxf", form);

  const ProgramResult result =
      RunCli(GetParam().arguments, directory.Path(), RunOptions{.closeOutputAfter = 100});
  EXPECT_EQ(result.exitStatus, 141);
  EXPECT_EQ(result.errors, "");
  EXPECT_GE(result.out.size(), 100u);
  EXPECT_EQ(ReadDirectory(directory.Path()), (DirectoryContents{{"Form1.wxf", form}}));
}

INSTANTIATE_TEST_SUITE_P(Commands, ClosedOutputTest,
                         ::testing::Values(PipeCase{"List", {"list", "Form1.wxf"}},
                                           PipeCase{"ListJson", {"list", "--json", "Form1.wxf"}},
                                           PipeCase{"SortToStandardOutput",
                                                    {"sort", "--stdout", "Form1.wxf"}},
                                           PipeCase{"SortDiff", {"sort", "--diff", "Form1.wxf"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravik::cli::testing
