#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::cli::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it (permissions given back first) when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The entries of one directory: file name to bytes. A subdirectory is
// listed as its name followed by "/", with empty content.
using DirectoryContents = std::map<std::string, std::string>;

DirectoryContents ReadDirectory(const std::filesystem::path& directory);
void WriteDirectory(const std::filesystem::path& directory, const DirectoryContents& contents);

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// A fixture of tests/fixtures/cli, as stored (LF line ends).
std::string ReadFixture(std::string_view name);
// Every LF turned into CR LF, as Power++ writes its files.
std::string WithCrLf(std::string_view text);

struct ProgramResult {
  // The exit status, or 128 plus the signal that ended the program.
  int exitStatus = -1;
  std::string out;
  std::string errors;
};

// Runs the built dravik-cli with arguments in workingDirectory, standard
// output and standard error captured apart, standard input empty.
ProgramResult RunCli(const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory);

}  // namespace dravik::cli::testing
