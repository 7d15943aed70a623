// SPDX-License-Identifier: BSD-2-Clause
// Runs the commands in-process over a file system that fails or changes a
// file on demand: the failures that real files in a test cannot produce
// (a file edited between load and save, a rename refused to root).

#include "Commands.h"

#include "Bytes.h"
#include "CliTestSupport.h"
#include "FaultyFileSystem.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

namespace dravik::cli::testing {
namespace {

// A file opened for reading that calls back once it is closed or destroyed.
class WatchedFile final : public File {
 public:
  WatchedFile(std::unique_ptr<File> file, std::function<void()> whenDone)
      : file_(std::move(file)), whenDone_(std::move(whenDone)) {}
  ~WatchedFile() override { Done(); }

  std::int64_t Read(std::span<char> buffer) override { return file_->Read(buffer); }
  bool Write(std::span<const char> data) override { return file_->Write(data); }
  bool SeekTo(std::int64_t offset) override { return file_->SeekTo(offset); }
  bool Sync() override { return file_->Sync(); }
  bool Close() override {
    const bool closed = file_->Close();
    Done();
    return closed;
  }

 private:
  void Done() {
    if (whenDone_)
      std::exchange(whenDone_, nullptr)();
  }

  std::unique_ptr<File> file_;
  std::function<void()> whenDone_;
};

// Forwards to another file system; once the first reader of one file (the
// load) is done with it, that file is rewritten, as an editor saving it
// between the load and the save would.
class ChangingFileSystem final : public ForwardingFileSystem {
 public:
  ChangingFileSystem(FileSystem& inner, std::filesystem::path changed, std::string changedBytes)
      : ForwardingFileSystem(inner),
        changed_(std::move(changed)),
        changedBytes_(std::move(changedBytes)) {}

  Result<std::unique_ptr<File>> OpenForReading(const std::filesystem::path& path) override {
    Result<std::unique_ptr<File>> file = Inner().OpenForReading(path);
    if (!file || changed_.empty() || path != changed_)
      return file;
    return std::unique_ptr<File>(std::make_unique<WatchedFile>(std::move(*file), [this] {
      WriteFileBytes(changed_, changedBytes_);
      changed_.clear();
    }));
  }

 private:
  std::filesystem::path changed_;
  std::string changedBytes_;
};

std::string Constructors() {
  return WithCrLf(ReadFixture("constructors.wxf"));
}
std::string Sorted() {
  return WithCrLf(ReadFixture("sorted.wxf"));
}

// Constructors() with one letter of a body changed: same size, so only the
// content tells the two apart.
std::string ConstructorsEdited() {
  std::string text = Constructors();
  text[text.find("return FALSE")] = 'R';
  return text;
}

struct SeamCase {
  std::string name = {};
  std::vector<std::string> arguments = {};  // file names relative to the directory
  // Arms the faults; given the directory the files are in.
  std::function<void(FaultyFileSystem&, const std::filesystem::path&)> arrange = {};
  // a.wxf gets these bytes once the load has read it, when set.
  std::optional<std::string> changedAfterLoad = {};
  std::vector<std::string> errorParts = {};
  DirectoryContents filesAfter = {};
};

void PrintTo(const SeamCase& seamCase, std::ostream* stream) {
  *stream << seamCase.name;
}

std::vector<SeamCase> SeamCases() {
  const DirectoryContents changed = {{"a.wxf", ConstructorsEdited()}, {"b.wxf", Sorted()}};
  const std::string changedMessage = "a.wxf: The file has changed on disk since it was loaded";
  const auto nothing = [](FaultyFileSystem&, const std::filesystem::path&) {};
  return {
      {.name = "SortOfFileChangedSinceLoad",
       .arguments = {"sort", "a.wxf"},
       .arrange = nothing,
       .changedAfterLoad = ConstructorsEdited(),
       .errorParts = {changedMessage},
       .filesAfter = changed},
      {.name = "CheckOfFileChangedSinceLoad",
       .arguments = {"sort", "--check", "a.wxf"},
       .arrange = nothing,
       .changedAfterLoad = ConstructorsEdited(),
       .errorParts = {changedMessage},
       .filesAfter = changed},
      {.name = "StdoutOfFileChangedSinceLoad",
       .arguments = {"sort", "--stdout", "a.wxf"},
       .arrange = nothing,
       .changedAfterLoad = ConstructorsEdited(),
       .errorParts = {changedMessage},
       .filesAfter = changed},
      // What a read-only directory does for a user who is not root.
      {.name = "RenameToBackupRefusedOthersStillSorted",
       // One at a time: the faults are armed by count.
       .arguments = {"sort", "-j", "1", "a.wxf", "b.wxf"},
       .arrange =
           [](FaultyFileSystem& fileSystem, const std::filesystem::path& directory) {
             // The way of links and renames, also where ReplaceFile would
             // do it in one call.
             fileSystem.WithoutReplaceFile();
             fileSystem.Fail(FaultyFileSystem::CallFault{.operation = FileOperation::link,
                                                         .path = directory / "a.wxf"});
             // Without the link the backup is a copy, renamed to its name.
             fileSystem.Fail(FaultyFileSystem::CallFault{
                 .operation = FileOperation::renameNoReplace, .path = {}});
           },
       .errorParts = {"a.wxf: Could not rename the file to its backup name"},
       .filesAfter = {{"a.wxf", Constructors()}, {"b.wxf", Sorted()}}},
      // A read that fails before any function is no form without
      // functions: still a failure, and told.
      {.name = "ReadFailureBeforeAnyFunctionIsNoEmptyForm",
       .arguments = {"sort", "--check", "a.wxf"},
       .arrange =
           [](FaultyFileSystem& fileSystem, const std::filesystem::path&) {
             FaultyFileSystem::FileFault fault;
             fault.opening = FileOperation::openForReading;
             fault.readFailsAfter = 10;
             fileSystem.Fail(fault);
           },
       .errorParts = {"a.wxf: Could not find any user functions"},
       .filesAfter = {{"a.wxf", Constructors()}, {"b.wxf", Sorted()}}},
      {.name = "FullDiskPutsTheFileBack",
       .arguments = {"sort", "a.wxf"},
       .arrange =
           [](FaultyFileSystem& fileSystem, const std::filesystem::path&) {
             FaultyFileSystem::FileFault fault;
             fault.opening = FileOperation::createExclusive;
             fault.writeFailsAfter = 100;
             fileSystem.Fail(fault);
           },
       .errorParts = {"a.wxf: Error writing file: a.wxf. The file was left as it was before the "
                      "save.\n"},
       .filesAfter = {{"a.wxf", Constructors()}, {"b.wxf", Sorted()}}},
  };
}

class CommandsSeamTest : public ::testing::TestWithParam<SeamCase> {};

TEST_P(CommandsSeamTest, ReportedAndNothingLost) {
  const SeamCase& seamCase = GetParam();
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(), {{"a.wxf", Constructors()}, {"b.wxf", Sorted()}});
  FaultyFileSystem faulty;
  seamCase.arrange(faulty, directory.Path());
  ChangingFileSystem fileSystem(
      faulty, seamCase.changedAfterLoad ? directory / "a.wxf" : std::filesystem::path(),
      seamCase.changedAfterLoad.value_or(""));
  std::vector<std::string> arguments;
  for (const std::string& argument : seamCase.arguments) {
    arguments.push_back(argument.ends_with(".wxf") ? (directory / argument).string() : argument);
  }
  std::ostringstream out;
  std::ostringstream errors;

  const ExitStatus status = RunCommandLine(arguments, fileSystem, out, errors);

  EXPECT_EQ(status, ExitStatus::failure) << errors.str();
  EXPECT_EQ(out.str(), "");
  for (const std::string& part : seamCase.errorParts) {
    EXPECT_NE(errors.str().find(part), std::string::npos)
        << "missing: " << part << "\nin: " << errors.str();
  }
  EXPECT_EQ(ReadDirectory(directory.Path()), seamCase.filesAfter);
}

INSTANTIATE_TEST_SUITE_P(Failures, CommandsSeamTest, ::testing::ValuesIn(SeamCases()),
                         [](const auto& info) { return info.param.name; });

// An environment variable as a test sets it (nullopt: unset), and as it
// was once the test is done.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    Set(value);
  }
  ~ScopedVariable() { Set(old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name_, value ? value->c_str() : "");
#else
    if (value)
      setenv(name_, value->c_str(), 1);
    else
      unsetenv(name_);
#endif
  }

  const char* name_;
  std::optional<std::string> old_;
};

struct ColorCase {
  std::string name = {};
  std::optional<std::string> noColor = {};
  std::optional<std::string> term = {};
  std::vector<std::string> options = {};
  bool colored = false;
};

void PrintTo(const ColorCase& colorCase, std::ostream* stream) {
  *stream << colorCase.name;
}

std::vector<ColorCase> ColorCases() {
  return {
      {.name = "TerminalColoured", .term = "xterm", .colored = true},
  // Windows has no empty variable to tell from an unset one.
#ifndef _WIN32
      {.name = "EmptyNoColorCountsAsUnset", .noColor = "", .term = "xterm", .colored = true},
#endif
      {.name = "NoColorPlain", .noColor = "1", .term = "xterm", .colored = false},
      {.name = "DumbTerminalPlain", .term = "dumb", .colored = false},
      {.name = "AlwaysOnADumbTerminal", .term = "dumb", .options = {"--color"}, .colored = true},
      {.name = "AlwaysDespiteNoColor",
       .noColor = "1",
       .options = {"--color=always"},
       .colored = true},
      {.name = "NeverOnATerminal", .term = "xterm", .options = {"--color=never"}, .colored = false},
  };
}

class CommandsColorTest : public ::testing::TestWithParam<ColorCase> {};

// The automatic choice on a terminal, as the environment steers it.
TEST_P(CommandsColorTest, DiffColouredAsTheEnvironmentAsks) {
  const ColorCase& colorCase = GetParam();
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(), {{"a.wxf", Constructors()}});
  const ScopedVariable noColor("NO_COLOR", colorCase.noColor);
  const ScopedVariable term("TERM", colorCase.term);
  std::vector<std::string> arguments = {"sort", "--diff"};
  arguments.insert(arguments.end(), colorCase.options.begin(), colorCase.options.end());
  arguments.push_back((directory / "a.wxf").string());
  std::ostringstream out;
  std::ostringstream errors;

  const ExitStatus status =
      RunCommandLine(arguments, RealFileSystem::Instance(), out, errors, true);

  EXPECT_EQ(status, ExitStatus::changesFound) << errors.str();
  EXPECT_EQ(out.str().find("\x1b[") != std::string::npos, colorCase.colored) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Environment, CommandsColorTest, ::testing::ValuesIn(ColorCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravik::cli::testing
