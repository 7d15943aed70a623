#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::cli::testing {

// The entries of one directory: file name to bytes. A subdirectory is
// listed as its name followed by "/", with empty content.
using DirectoryContents = std::map<std::string, std::string>;

DirectoryContents ReadDirectory(const std::filesystem::path& directory);
void WriteDirectory(const std::filesystem::path& directory, const DirectoryContents& contents);

// The bytes of a file that must be there; throws when it is not.
std::string ReadBytes(const std::filesystem::path& file);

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
// output and standard error captured apart, standard input empty. With
// outputFile, standard output goes to that file instead (out stays empty).
ProgramResult RunCli(const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory,
                     const std::filesystem::path& outputFile = {});

}  // namespace dravik::cli::testing
