// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dravik::cli::testing {

// The entries of one directory: file name (UTF-8) to bytes. A subdirectory is
// listed as its name followed by "/", with empty content, and the entries
// below it by their path under the directory ("forms/Form1.wxf").
using DirectoryContents = std::map<std::string, std::string>;

DirectoryContents ReadDirectory(const std::filesystem::path& directory);
void WriteDirectory(const std::filesystem::path& directory, const DirectoryContents& contents);

// The bytes of a file that must be there; throws when it is not.
std::string ReadBytes(const std::filesystem::path& file);

// A fixture of tests/fixtures/cli, as stored (LF line ends).
std::string ReadFixture(std::string_view name);
// Every LF turned into CR LF, as Power++ writes its files.
std::string WithCrLf(std::string_view text);

// Where a file lies and when it was last written: a file rewritten, even
// with the same bytes, differs in one of them.
struct FileIdentity {
  std::uint64_t inode = 0;
  std::int64_t modifiedNanoseconds = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
std::map<std::string, FileIdentity> IdentifyDirectory(const std::filesystem::path& directory);

// Messages carry the system's reason, and Windows words its reasons its own
// way: where `expected` gives a POSIX reason, the Windows texts of the same
// failures in `actual` are turned into it, so one expectation serves both.
// Elsewhere `actual` as it is.
std::string WithPosixReasons(std::string actual, const std::string& expected);

struct ProgramResult {
  // The exit status, or 128 plus the signal that ended the program.
  int exitStatus = -1;
  std::string out;
  std::string errors;
  // The most memory the program held at once (its peak resident set).
  std::int64_t peakKibibytes = 0;
};

struct RunOptions {
  // Standard output goes to this file instead (out stays empty), when set.
  std::filesystem::path outputFile = {};
  // The bytes of standard input (empty by default).
  std::string input = {};
  // A command that runs the program, as `setpriv ... dravik-cli ...`.
  std::vector<std::string> runThrough = {};
  // Standard output is closed once this many bytes are read, as `| head`
  // closes it.
  std::size_t closeOutputAfter = std::numeric_limits<std::size_t>::max();
};

// Runs the built dravik-cli with arguments in workingDirectory, standard
// output and standard error captured apart.
ProgramResult RunCli(const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory, const RunOptions& options);
ProgramResult RunCli(const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory,
                     const std::filesystem::path& outputFile = {});

}  // namespace dravik::cli::testing
