// SPDX-License-Identifier: BSD-2-Clause
// The doors around a save: a directory walk that meets links and folders
// swapped while it runs, paths that would drive the terminal, standard
// input as a file, a pipe and closed, the signals a write can raise, a file
// system without locks and a failed allocation. Nothing outside the tree is
// read or written, no raw control byte reaches the terminal, and nothing is
// left behind.
#ifndef _WIN32

#include "CliFileSystems.h"
#include "Commands.h"

#include "Bytes.h"
#include "CliTestSupport.h"
#include "FaultyFileSystem.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace dravik::cli::testing {
namespace {

std::string Constructors() {
  return WithCrLf(ReadFixture("constructors.wxf"));
}
std::string Sorted() {
  return WithCrLf(ReadFixture("sorted.wxf"));
}
const std::string sortedNames = "Form1\n~Form1\nabout_Click\nOpen_Click\n";
const std::string fileOrderNames = "~Form1\nOpen_Click\nForm1\nabout_Click\n";

// setpriv's way to nobody, for what root would be allowed anyway; empty
// where the test runs as an ordinary user already.
std::optional<std::vector<std::string>> AsOrdinaryUser() {
  if (geteuid() != 0)
    return std::vector<std::string>{};
  if (!std::filesystem::exists("/usr/bin/setpriv"))
    return std::nullopt;
  return std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                  "--clear-groups", "--"};
}

// Opens a directory for every user, as a program run as nobody needs.
void OpenToAll(const std::filesystem::path& directory) {
  std::filesystem::permissions(
      directory, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                     std::filesystem::perms::others_exec);
}

// --- The walk ------------------------------------------------------------------------

// forms/ holds a form and links to a form and a folder outside; elsewhere/
// is another user's, which nothing may read or write.
struct WalkScene {
  TemporaryDirectory directory;
  WalkScene() {
    WriteDirectory(directory.Path(), {{"forms/", ""},
                                      {"forms/a.wxf", Constructors()},
                                      {"forms/sub/", ""},
                                      {"forms/sub/b.wxf", Constructors()},
                                      {"elsewhere/", ""},
                                      {"elsewhere/c.wxf", Constructors()},
                                      {"elsewhere/inner/", ""},
                                      {"elsewhere/inner/d.wxf", Constructors()}});
    std::filesystem::create_symlink("../elsewhere/c.wxf", directory / "forms" / "c.wxf");
    std::filesystem::create_directory_symlink("../elsewhere", directory / "forms" / "link");
    before = IdentifyDirectory(directory / "elsewhere");
  }
  bool ElsewhereUntouched() const {
    return IdentifyDirectory(directory / "elsewhere") == before &&
           ReadDirectory(directory / "elsewhere") ==
               DirectoryContents{
                   {"c.wxf", Constructors()}, {"inner/", ""}, {"inner/d.wxf", Constructors()}};
  }
  // forms/sub becomes a link to the folder outside.
  void SwapSubFolder() const {
    std::filesystem::rename(directory / "forms" / "sub", directory / "forms.sub");
    std::filesystem::create_directory_symlink("../elsewhere/inner", directory / "forms" / "sub");
  }
  std::map<std::string, FileIdentity> before;
};

TEST(CliWalkTest, LinksToFilesAndFoldersAreNotFollowed) {
  WalkScene scene;
  const ProgramResult listed = RunCli({"list", "forms"}, scene.directory.Path());
  EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
  EXPECT_EQ(listed.out,
            "forms/a.wxf:\n" + fileOrderNames + "\nforms/sub/b.wxf:\n" + fileOrderNames);
  const ProgramResult sorted = RunCli({"sort", "forms"}, scene.directory.Path());
  EXPECT_EQ(sorted.exitStatus, 0) << sorted.errors;
  EXPECT_EQ(ReadBytes(scene.directory / "forms" / "a.wxf"), Sorted());
  EXPECT_EQ(ReadBytes(scene.directory / "forms" / "sub" / "b.wxf"), Sorted());
  EXPECT_TRUE(scene.ElsewhereUntouched());
}

struct SwapCase {
  std::string name;
  // The sub-folder is swapped before this entry into it (1: the walk's,
  // then those of the load, of the check whether the bytes change, of the
  // save: the form is refused).
  int entry;
  ExitStatus status;
  std::string errorPart;  // empty: no message
};

void PrintTo(const SwapCase& swapCase, std::ostream* stream) {
  *stream << swapCase.name;
}

class CliWalkSwapTest : public ::testing::TestWithParam<SwapCase> {};

// However late the folder is swapped for a link, the walk, the load and the
// save never go through it: the form below it is not found, or not opened.
TEST_P(CliWalkSwapTest, FolderSwappedForALinkIsNotEntered) {
  const SwapCase& swapCase = GetParam();
  WalkScene scene;
  FaultyFileSystem fileSystem;
  int entries = 0;
  fileSystem.BeforeEachCall([&](int, FileOperation operation, const std::filesystem::path& path,
                                const std::filesystem::path&) {
    if (operation == FileOperation::openSubdirectory && path.filename() == "sub" &&
        ++entries == swapCase.entry)
      scene.SwapSubFolder();
  });
  std::ostringstream out;
  std::ostringstream errors;
  // One form at a time: the entries are counted in order.
  const ExitStatus status = RunCommandLine(
      {"sort", "-j", "1", (scene.directory / "forms").string()}, fileSystem, out, errors);
  fileSystem.BeforeEachCall(nullptr);
  EXPECT_EQ(status, swapCase.status) << errors.str();
  if (swapCase.errorPart.empty())
    EXPECT_EQ(errors.str(), "");
  else
    EXPECT_NE(errors.str().find(swapCase.errorPart), std::string::npos) << errors.str();
  EXPECT_GE(entries, swapCase.entry);
  EXPECT_TRUE(scene.ElsewhereUntouched());
  EXPECT_EQ(ReadBytes(scene.directory / "forms" / "a.wxf"), Sorted());
}

INSTANTIATE_TEST_SUITE_P(
    Walk, CliWalkSwapTest,
    ::testing::Values(SwapCase{"WhileListed", 1, ExitStatus::success, ""},
                      SwapCase{"BeforeTheLoad", 2, ExitStatus::failure, "forms/sub/b.wxf: "},
                      SwapCase{"BeforeTheCheck", 3, ExitStatus::failure, "forms/sub/b.wxf: "},
                      SwapCase{"BeforeTheSave", 4, ExitStatus::failure, "forms/sub/b.wxf: "}),
    [](const auto& info) { return info.param.name; });

// --- Paths on the terminal -------------------------------------------------------------

// A name that would set the terminal's title and ring it, and a line end.
const std::string hostileName = "a\x1b]0;owned\x07\n.wxf";
const std::string hostileShown = "forms/a\\x1b]0;owned\\x07\\x0a.wxf";

bool HasRawControl(const std::string& text) {
  return text.find('\x1b') != std::string::npos || text.find('\x07') != std::string::npos ||
         text.find("owned\n") != std::string::npos;
}

struct ShownCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string out;       // the whole output; empty: see outStart
  std::string outStart;  // how the output begins
  std::string errors;    // the whole error output
};

void PrintTo(const ShownCase& shownCase, std::ostream* stream) {
  *stream << shownCase.name;
}

class CliShownPathTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(CliShownPathTest, NoRawControlByteReachesTheTerminal) {
  const ShownCase& shownCase = GetParam();
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(), {{"forms/", ""}});
  WriteFileBytes(directory / "forms" / hostileName, Constructors());
  const ProgramResult result = RunCli(shownCase.arguments, directory.Path());
  EXPECT_FALSE(HasRawControl(result.out)) << result.out;
  EXPECT_FALSE(HasRawControl(result.errors)) << result.errors;
  if (!shownCase.out.empty()) {
    EXPECT_EQ(result.out, shownCase.out);
  }
  EXPECT_EQ(result.out.rfind(shownCase.outStart, 0), 0u) << result.out;
  EXPECT_EQ(result.errors, shownCase.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CliShownPathTest,
    ::testing::Values(
        ShownCase{"List", {"list", "forms"}, hostileShown + ":\n" + fileOrderNames, "", ""},
        ShownCase{"Check", {"sort", "--check", "forms"}, hostileShown + "\n", "", ""},
        ShownCase{"Diff",
                  {"sort", "--diff", "--color=never", "forms"},
                  "",
                  "--- " + hostileShown + "\n+++ " + hostileShown + "\n@@",
                  ""},
        ShownCase{"Message",
                  {"list", "forms/" + hostileName + "x"},
                  "",
                  "",
                  "dravik-cli: " + hostileShown +
                      "x: Error opening file: a\\x1b]0;owned\\x07: : No such file or directory\n"}),
    [](const auto& info) { return info.param.name; });

// --json gives the path as it was typed, so it names the file.
TEST(CliJsonPathTest, Utf8PathNamesTheFile) {
  TemporaryDirectory directory;
  const std::string name = "F\xc3\xa9n\xc3\xaatre.wxf";
  WriteFileBytes(directory / name, Constructors());
  const ProgramResult result = RunCli({"list", "--json", name}, directory.Path());
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  const std::string field = "\"path\": \"";
  const std::size_t start = result.out.find(field);
  ASSERT_NE(start, std::string::npos) << result.out;
  const std::size_t end = result.out.find('"', start + field.size());
  const std::string path = result.out.substr(start + field.size(), end - start - field.size());
  EXPECT_EQ(path, name);
  EXPECT_EQ(ReadBytes(directory / path), Constructors());
}

// --- Standard input ----------------------------------------------------------------------

struct InputCase {
  std::string name;
  std::string script;  // run by bash in the directory, "$0" the program
  int exitStatus;
  std::string out;
  std::string errors;
  bool asOrdinaryUser = false;  // root cannot be kept from a file's name
};

void PrintTo(const InputCase& inputCase, std::ostream* stream) {
  *stream << inputCase.name;
}

class CliInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(CliInputTest, ReadFromItsDescriptorOrRefused) {
  const InputCase& inputCase = GetParam();
  TemporaryDirectory directory;
  OpenToAll(directory.Path());
  WriteFileBytes(directory / "form.wxf", Constructors());
  RunOptions options{.runThrough = {"bash", "-c", inputCase.script}};
  if (inputCase.asOrdinaryUser) {
    const std::optional<std::vector<std::string>> ordinary = AsOrdinaryUser();
    if (!ordinary)
      GTEST_SKIP() << "running as root without setpriv to drop to nobody";
    // The shell opens the file, then takes every permission away from its
    // name; the program (as nobody, where the test runs as root) may not
    // open it by its name.
    std::string through;
    for (const std::string& word : *ordinary)
      through += word + " ";
    options.runThrough = {
        "bash", "-c",
        "exec 0<form.wxf; chmod 000 form.wxf; exec " + through + "\"$0\" " + inputCase.script};
  }
  const ProgramResult result = RunCli({}, directory.Path(), options);
  std::filesystem::permissions(directory / "form.wxf", std::filesystem::perms::owner_all);
  EXPECT_EQ(result.exitStatus, inputCase.exitStatus) << result.errors;
  EXPECT_EQ(result.out, inputCase.out);
  EXPECT_EQ(result.errors, inputCase.errors);
  EXPECT_EQ(ReadDirectory(directory.Path()), (DirectoryContents{{"form.wxf", Constructors()}}));
}

INSTANTIATE_TEST_SUITE_P(
    Input, CliInputTest,
    ::testing::Values(InputCase{"FileUnreadableByItsName", "list -", 0, fileOrderNames, "", true},
                      InputCase{"FileUnreadableByItsNameChecked", "sort --check -", 1, "-\n", "",
                                true},
                      InputCase{"Closed", "exec \"$0\" list - <&-", 2, "",
                                "dravik-cli: -: no input: standard input is closed\n"},
                      InputCase{"ClosedIsNoDirectory", "exec \"$0\" sort --check form.wxf - <&-", 2,
                                "", "dravik-cli: -: no input: standard input is closed\n"}),
    [](const auto& info) { return info.param.name; });

// Standard input as a pipe with more than limits allow: refused, and the
// copy's temporary directory gone.
struct SpoolCase {
  std::string name;
  SpoolLimits limits;
  std::string input;
};

void PrintTo(const SpoolCase& spoolCase, std::ostream* stream) {
  *stream << spoolCase.name;
}

class SpoolLimitTest : public ::testing::TestWithParam<SpoolCase> {};

TEST_P(SpoolLimitTest, RefusedAndTheCopyRemoved) {
  const SpoolCase& spoolCase = GetParam();
  TemporaryDirectory temporary;
  const char* previous = std::getenv("TMPDIR");
  const std::string kept = previous != nullptr ? previous : "";
  ::setenv("TMPDIR", temporary.Path().c_str(), 1);
  // The writer meets the pipe's closed end once the copy is refused.
  const auto previousPipeAction = ::signal(SIGPIPE, SIG_IGN);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const int savedInput = ::dup(STDIN_FILENO);
  ASSERT_GE(::dup2(pipeEnds[0], STDIN_FILENO), 0);
  ::close(pipeEnds[0]);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < spoolCase.input.size()) {
      const ssize_t count =
          ::write(pipeEnds[1], spoolCase.input.data() + done, spoolCase.input.size() - done);
      if (count <= 0)
        break;
      done += static_cast<std::size_t>(count);
    }
    ::close(pipeEnds[1]);
  });
  std::string error;
  std::unique_ptr<SpooledStandardInput> spooled =
      SpooledStandardInput::Spool(RealFileSystem::Instance(), error, spoolCase.limits);
  // The writer may be kept waiting on a pipe nobody reads any more.
  ::dup2(savedInput, STDIN_FILENO);
  ::close(savedInput);
  writer.join();
  ::signal(SIGPIPE, previousPipeAction);
  if (previous != nullptr)
    ::setenv("TMPDIR", kept.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(spooled, nullptr);
  EXPECT_EQ(error,
            "standard input is larger than any form the command takes (2^30 lines or 4 GiB)");
  EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Spool, SpoolLimitTest,
    ::testing::Values(SpoolCase{"Bytes", SpoolLimits{.bytes = 100000, .lines = 1 << 30},
                                std::string(300000, 'x')},
                      SpoolCase{"Lines", SpoolLimits{.bytes = 100000, .lines = 100},
                                std::string(500, '\n')}),
    [](const auto& info) { return info.param.name; });

// --- Signals, locks, memory ------------------------------------------------------------------

// A form large enough that a file size limit of a few KiB stops its copy.
std::string LargeForm() {
  std::string text = "@begin Form f\r\n@end;\r\n";
  for (int index = 0; index < 400; ++index) {
    const std::string name = "f" + std::to_string(1000 - index);
    text += "@begin UserFunction " + name + "()\r\n" + name + " = 1;\r\n@end;\r\n";
  }
  return text + "@begin Object t\r\n@end;\r\n";
}

struct SignalCase {
  std::string name;
  std::string script;  // form.wxf holds LargeForm(), form.bak is a folder
  std::string errorPart;
};

void PrintTo(const SignalCase& signalCase, std::ostream* stream) {
  *stream << signalCase.name;
}

class CliWriteSignalTest : public ::testing::TestWithParam<SignalCase> {};

// A save that fails while a write raises SIGPIPE or SIGXFSZ still removes
// what it made: the signal ends nothing half done.
TEST_P(CliWriteSignalTest, NothingIsLeft) {
  const SignalCase& signalCase = GetParam();
  TemporaryDirectory directory;
  WriteFileBytes(directory / "form.wxf", LargeForm());
  const ProgramResult result =
      RunCli({}, directory.Path(), RunOptions{.runThrough = {"bash", "-c", signalCase.script}});
  EXPECT_NE(result.exitStatus, 0);
  if (!signalCase.errorPart.empty()) {
    EXPECT_NE(result.errors.find(signalCase.errorPart), std::string::npos) << result.errors;
  }
  const DirectoryContents after = ReadDirectory(directory.Path());
  EXPECT_EQ(after.at("form.wxf"), LargeForm());
  for (const auto& [name, bytes] : after)
    EXPECT_TRUE(name == "form.wxf" || name.starts_with("form.bak")) << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CliWriteSignalTest,
    ::testing::Values(
        // Standard error a pipe nobody reads: the refusal's message meets
        // SIGPIPE (the folder at the backup name refuses the save).
        SignalCase{"BrokenPipeOnStandardError",
                   "mkdir form.bak && mkfifo pipe && exec 4<>pipe 5>pipe 4<&- && rm pipe && "
                   "exec \"$0\" sort form.wxf 2>&5",
                   ""},
        // The file size limit below the form: its copy meets SIGXFSZ.
        SignalCase{"FileSizeLimitDuringTheWrite", "ulimit -f 4 && exec \"$0\" sort form.wxf",
                   "form.wxf: Error writing file: form.wxf"}),
    [](const auto& info) { return info.param.name; });

// A file system without locks (NFS without its lock manager): saved, and
// said so.
TEST(CliLockTest, NoLocksSavesAndSaysSo) {
  TemporaryDirectory directory;
  WriteFileBytes(directory / "a.wxf", Constructors());
  FaultyFileSystem fileSystem;
  fileSystem.Fail(
      FaultyFileSystem::CallFault{.operation = FileOperation::lock,
                                  .path = {},
                                  .nth = 0,
                                  .code = std::make_error_code(std::errc::no_lock_available)});
  std::ostringstream out;
  std::ostringstream errors;
  const std::string path = (directory / "a.wxf").string();
  EXPECT_EQ(RunCommandLine({"sort", path}, fileSystem, out, errors), ExitStatus::success);
  EXPECT_EQ(errors.str(), "dravik-cli: " + path +
                              ": The file system offers no locks, so the file was saved without "
                              "one: a.wxf\n");
  EXPECT_EQ(ReadDirectory(directory.Path()),
            (DirectoryContents{{"a.wxf", Sorted()}, {"a.bak", Constructors()}}));
}

// A file whose reads cannot get the memory they need.
class StarvedFile final : public File {
 public:
  std::int64_t Read(std::span<char>) override { throw std::bad_alloc(); }
  bool Write(std::span<const char>) override { return false; }
  bool SeekTo(std::int64_t) override { return true; }
  bool Sync() override { return true; }
  bool Close() override { return true; }
};

class StarvingFileSystem final : public ForwardingFileSystem {
 public:
  StarvingFileSystem(FileSystem& inner, std::filesystem::path starved)
      : ForwardingFileSystem(inner), starved_(std::move(starved)) {}
  Result<std::unique_ptr<File>> OpenForReading(const Path& path) override {
    if (path != starved_)
      return Inner().OpenForReading(path);
    return std::unique_ptr<File>(std::make_unique<StarvedFile>());
  }

 private:
  std::filesystem::path starved_;
};

TEST(CliMemoryFailureTest, MessageNamesTheFileAndTheRunGoesOn) {
  TemporaryDirectory directory;
  WriteFileBytes(directory / "a.wxf", Constructors());
  WriteFileBytes(directory / "b.wxf", Constructors());
  StarvingFileSystem fileSystem(RealFileSystem::Instance(), directory / "a.wxf");
  std::ostringstream out;
  std::ostringstream errors;
  const std::string a = (directory / "a.wxf").string();
  const std::string b = (directory / "b.wxf").string();
  EXPECT_EQ(RunCommandLine({"sort", "--check", a, b}, fileSystem, out, errors),
            ExitStatus::failure);
  EXPECT_EQ(errors.str(),
            "dravik-cli: " + a + ": Out of memory, so nothing of the file was changed\n");
  EXPECT_EQ(out.str(), b + "\n");
}

}  // namespace
}  // namespace dravik::cli::testing

#endif  // _WIN32
