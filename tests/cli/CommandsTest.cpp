// Runs the commands in-process over a file system that fails or changes a
// file on demand: the failures that real files in a test cannot produce
// (a file edited between load and save, a rename refused to root).

#include "Commands.h"

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

namespace dravik::cli::testing {
namespace {

// A file opened for reading that calls back when it is closed or destroyed.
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
    if (whenDone_) {
      std::exchange(whenDone_, nullptr)();
    }
  }

  std::unique_ptr<File> file_;
  std::function<void()> whenDone_;
};

// A written file whose writes all fail.
class FailingWrites final : public File {
 public:
  explicit FailingWrites(std::unique_ptr<File> file) : file_(std::move(file)) {}
  std::int64_t Read(std::span<char> buffer) override { return file_->Read(buffer); }
  bool Write(std::span<const char> /*data*/) override { return false; }
  bool SeekTo(std::int64_t offset) override { return file_->SeekTo(offset); }
  bool Sync() override { return file_->Sync(); }
  bool Close() override { return file_->Close(); }

 private:
  std::unique_ptr<File> file_;
};

// The real file system, with chosen calls failing for chosen file names and
// one file rewritten as soon as the first reader of it (the load) is done.
class SeamFileSystem final : public FileSystem {
 public:
  std::set<std::string> renameFailsFrom;
  std::set<std::string> writesFailTo;
  std::string changedAfterLoad;
  std::string changedBytes;

  std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) override {
    std::unique_ptr<File> file = real_.OpenForReading(path);
    if (!file || path.filename() != changedAfterLoad || changed_) {
      return file;
    }
    changed_ = true;
    return std::make_unique<WatchedFile>(std::move(file),
                                         [this, path] { WriteBytes(path, changedBytes); });
  }
  std::unique_ptr<File> OpenForWriting(const std::filesystem::path& path) override {
    std::unique_ptr<File> file = real_.OpenForWriting(path);
    if (!file || !writesFailTo.contains(path.filename().string())) {
      return file;
    }
    return std::make_unique<FailingWrites>(std::move(file));
  }
  bool Exists(const std::filesystem::path& path) override { return real_.Exists(path); }
  bool Remove(const std::filesystem::path& path) override { return real_.Remove(path); }
  bool RenameNoReplace(const std::filesystem::path& from,
                       const std::filesystem::path& to) override {
    if (renameFailsFrom.contains(from.filename().string())) {
      return false;
    }
    return real_.RenameNoReplace(from, to);
  }
  std::optional<std::filesystem::path> ResolveLinks(const std::filesystem::path& path) override {
    return real_.ResolveLinks(path);
  }

 private:
  RealFileSystem& real_ = RealFileSystem::Instance();
  bool changed_ = false;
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
  std::function<void(SeamFileSystem&)> arrange = {};
  int exitStatus = 2;
  std::vector<std::string> errorParts = {};
  DirectoryContents filesAfter = {};
};

void PrintTo(const SeamCase& seamCase, std::ostream* stream) {
  *stream << seamCase.name;
}

std::vector<SeamCase> SeamCases() {
  const auto changeAfterLoad = [](SeamFileSystem& fileSystem) {
    fileSystem.changedAfterLoad = "a.wxf";
    fileSystem.changedBytes = ConstructorsEdited();
  };
  const DirectoryContents changed = {{"a.wxf", ConstructorsEdited()}, {"b.wxf", Sorted()}};
  const DirectoryContents untouched = {{"a.wxf", Constructors()}, {"b.wxf", Sorted()}};
  return {
      {.name = "SortOfFileChangedSinceLoad",
       .arguments = {"sort", "a.wxf"},
       .arrange = changeAfterLoad,
       .errorParts = {"a.wxf: The file has changed on disk since it was loaded"},
       .filesAfter = changed},
      {.name = "CheckOfFileChangedSinceLoad",
       .arguments = {"sort", "--check", "a.wxf"},
       .arrange = changeAfterLoad,
       .errorParts = {"a.wxf: The file has changed on disk since it was loaded"},
       .filesAfter = changed},
      {.name = "StdoutOfFileChangedSinceLoad",
       .arguments = {"sort", "--stdout", "a.wxf"},
       .arrange = changeAfterLoad,
       .errorParts = {"a.wxf: The file has changed on disk since it was loaded"},
       .filesAfter = changed},
      // What a read-only directory does to a user who is not root.
      {.name = "RenameToBackupRefusedOthersStillSorted",
       .arguments = {"sort", "a.wxf", "b.wxf"},
       .arrange = [](SeamFileSystem& fileSystem) { fileSystem.renameFailsFrom = {"a.wxf"}; },
       .errorParts = {"a.wxf: Could not rename the file to its backup name"},
       .filesAfter = {{"a.wxf", Constructors()}, {"b.wxf", Sorted()}, {"b.bak", Sorted()}}},
      {.name = "FailedWritesPutTheFileBack",
       .arguments = {"sort", "a.wxf"},
       .arrange = [](SeamFileSystem& fileSystem) { fileSystem.writesFailTo = {"a.wxf"}; },
       .errorParts = {"a.wxf: Error writing file:\na.wxf",
                      "The file was left as it was before the save."},
       .filesAfter = untouched},
  };
}

class CommandsSeamTest : public ::testing::TestWithParam<SeamCase> {};

TEST_P(CommandsSeamTest, ReportedAndNothingLost) {
  const SeamCase& seamCase = GetParam();
  TemporaryDirectory directory;
  WriteDirectory(directory.Path(), {{"a.wxf", Constructors()}, {"b.wxf", Sorted()}});
  SeamFileSystem fileSystem;
  seamCase.arrange(fileSystem);
  std::vector<std::string> arguments;
  for (const std::string& argument : seamCase.arguments) {
    arguments.push_back(argument.ends_with(".wxf") ? (directory.Path() / argument).string()
                                                   : argument);
  }
  std::ostringstream out;
  std::ostringstream errors;

  const ExitStatus status = RunCommandLine(arguments, fileSystem, out, errors);

  EXPECT_EQ(static_cast<int>(status), seamCase.exitStatus) << errors.str();
  EXPECT_EQ(out.str(), "");
  for (const std::string& part : seamCase.errorParts) {
    EXPECT_NE(errors.str().find(part), std::string::npos)
        << "missing: " << part << "\nin: " << errors.str();
  }
  EXPECT_EQ(ReadDirectory(directory.Path()), seamCase.filesAfter);
}

INSTANTIATE_TEST_SUITE_P(Failures, CommandsSeamTest, ::testing::ValuesIn(SeamCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravik::cli::testing
