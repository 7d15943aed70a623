// SPDX-License-Identifier: BSD-2-Clause
#include "CliFileSystems.h"

#include "CliTexts.h"
#include "CommandLine.h"
#include "ConsoleIo.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#else
#include <random>
#endif

namespace dravik::cli {

// --- Standard input ---------------------------------------------------------------

namespace {

// All of standard input into copy, and closed; false, and why in error, when
// it could not be, or held more than limits allow.
bool CopyStandardInput(File& copy, SpoolLimits limits, std::string& error) {
  // Lives until the function returns, so it spans each read and write as well as the closing of
  // the copy.
  const WriteSignalsHeldOff heldOff;
  std::vector<char> block(64 * 1024);
  const std::string copyFailed(texts::spoolCopyFailed);
  std::int64_t bytes = 0;
  std::int64_t lines = 0;
  for (;;) {
    const Result<std::int64_t> count = ReadStandardInput(block);
    if (!count) {
      error = std::string(texts::standardInputReadFailed) + ReasonText(count.Error());
      return false;
    }
    // A count of zero is the end of input, so empty input is no error: it leaves an empty copy
    // that is closed below like any other.
    if (*count == 0)
      break;
    const std::span<const char> read(block.data(), static_cast<std::size_t>(*count));
    // Totals grow before the block is written, so the block that crosses a limit never reaches the
    // copy. With a limit of 100,000 bytes and full blocks, the first 65,536 are written, and the
    // second makes 131,072 and is refused. A total equal to the limit passes. Lines are counted by
    // newline, so a last line without one adds nothing.
    bytes += *count;
    lines += std::count(read.begin(), read.end(), '\n');
    // More than any form the command takes: refused, and (as the copy
    // goes with its owner) nothing of it left.
    if (bytes > limits.bytes || lines > limits.lines) {
      error = std::string(texts::standardInputTooLarge);
      return false;
    }
    if (!copy.Write(read)) {
      error = copyFailed + ReasonText(copy.Error());
      return false;
    }
  }
  // Closing can be the first to report a failed write, so the copy counts as complete only once
  // this succeeds.
  if (!copy.Close()) {
    error = copyFailed + ReasonText(copy.Error());
    return false;
  }
  return true;
}

}  // namespace

// Works in a fixed order: make a private directory, hand it to the object that removes it, arrange
// removal on a signal, then create the file and fill it. A null result always comes with the
// reason in error.
std::unique_ptr<SpooledStandardInput> SpooledStandardInput::Spool(FileSystem& fileSystem,
                                                                  std::string& error,
                                                                  SpoolLimits limits) {
  std::error_code code;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(code);
  if (code) {
    error = std::string(texts::noTemporaryDirectory) + code.message();
    return nullptr;
  }
  // A directory of our own, made in one step with only our access, so that
  // nobody can put a link where the copy goes.
#ifdef _WIN32
  std::filesystem::path directory;
  std::random_device random;
  for (int attempt = 0; directory.empty(); ++attempt) {
    const std::filesystem::path candidate =
        temporary / ("dravik-cli-" + std::to_string(random()) + std::to_string(random()));
    // False with no error code means the name is already taken, so another random one is tried; a
    // real error ends the loop at once, and so does the 101st taken name.
    if (std::filesystem::create_directory(candidate, code)) {
      directory = candidate;
    } else if (code || attempt == 100) {
      error = std::string(texts::noSpoolDirectory) + code.message();
      return nullptr;
    }
  }
#else
  // mkdtemp overwrites the six X characters in place, so the pattern must be a modifiable string;
  // afterwards it holds the name of the directory made.
  std::string pattern = (temporary / "dravik-cli-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = std::string(texts::noSpoolDirectory) + ReasonText({errno, std::system_category()});
    return nullptr;
  }
  const std::filesystem::path directory = pattern;
#endif
  // From here each early return removes the file and directory through the destructor. The object
  // is declared before the open copy, so on failure the copy is destroyed first and the file is no
  // longer open when it is removed.
  std::unique_ptr<SpooledStandardInput> spooled(
      new SpooledStandardInput(directory, directory / "standard-input"));
  // Comes before the file is created, so there is no moment when input has been copied but its
  // removal is not yet arranged.
  spooled->RemoveOnSignal(fileSystem);

  Result<std::unique_ptr<File>> copy = fileSystem.OpenForWriting(spooled->Path());
  if (!copy) {
    error = std::string(texts::noSpoolFile) + ReasonText(copy.Error());
    return nullptr;
  }
  if (!CopyStandardInput(**copy, limits, error))
    return nullptr;
  return spooled;
}

// Never reopened by a name (/proc/self/fd/0 would ask for the permission
// of the file's name, which the user may lack): positioned reads on a copy
// of the descriptor read it as often as a named file.
bool StandardInputReadAsItIs() {
#ifdef _WIN32
  return false;
#else
  struct stat input {};
  // Positioned reads count from the start of the file, so the offset must still be zero: if
  // something has already read 10 bytes, they would be read again. A pipe or terminal is no
  // regular file and gives false.
  return ::fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode) &&
         ::lseek(STDIN_FILENO, 0, SEEK_CUR) == 0;
#endif
}

// Needs both directories open: the parent to name the directory in, and the directory itself to
// name the file in. If either fails, nothing is registered and the destructor alone cleans up.
void SpooledStandardInput::RemoveOnSignal(FileSystem& fileSystem) {
  Result<std::unique_ptr<Directory>> parent = fileSystem.OpenDirectory(directory_.parent_path());
  Result<std::unique_ptr<Directory>> own = fileSystem.OpenDirectory(directory_);
  if (!parent || !own)
    return;
  // Moved into members first, because the registrations below are given these directory objects
  // and must not outlive them.
  parent_ = std::move(*parent);
  own_ = std::move(*own);
  directoryRemoved_.emplace(*parent_, directory_.filename(), RemovedOnSignal::Kind::directory);
  fileRemoved_.emplace(*own_, file_.filename());
}

// Ends the signal registrations before removing anything by hand. The file goes before the
// directory, since only an empty directory can be removed; failures are ignored because a
// destructor has nobody to tell.
SpooledStandardInput::~SpooledStandardInput() {
  fileRemoved_.reset();
  directoryRemoved_.reset();
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
  std::filesystem::remove(directory_, ignored);
}

// An empty path means standard input is read directly. Otherwise the copy's directory is opened
// once and kept; a failure here is not reported until OpenStandardInput finds no directory.
StandardInputFileSystem::StandardInputFileSystem(FileSystem& inner, std::filesystem::path spooled)
    : ForwardingFileSystem(inner), spooled_(std::move(spooled)) {
  if (spooled_.empty())
    return;
  Result<std::unique_ptr<Directory>> directory = Inner().OpenDirectory(spooled_.parent_path());
  if (directory)
    spoolDirectory_ = std::move(*directory);
}

Result<std::unique_ptr<File>> StandardInputFileSystem::OpenStandardInput() {
  if (spooled_.empty())
    return RealFileSystem::StandardInputFile();
  if (!spoolDirectory_)
    return std::make_error_code(std::errc::no_such_file_or_directory);
  return Inner().OpenForSaving(*spoolDirectory_, spooled_.filename());
}

bool StandardInputFileSystem::IsStandardInput(const Path& path) {
  // Compares the path as written, so a real file of the same name is still reachable with "./" in
  // front.
  return path == std::filesystem::path(standardInputName);
}

bool StandardInputFileSystem::IsStandardInput(const Directory& directory, const Path& name) {
  // A bare name has an empty parent path, so only that form means standard input; the same name
  // inside a named directory is an ordinary file.
  return directory.Path().empty() && IsStandardInput(name);
}

namespace {

// What a write to standard input's name answers: it is read, never written.
std::error_code Refused() {
  return std::make_error_code(std::errc::operation_not_permitted);
}

}  // namespace

Result<std::unique_ptr<File>> StandardInputFileSystem::OpenForReading(const Path& path) {
  if (IsStandardInput(path))
    return OpenStandardInput();
  return Inner().OpenForReading(path);
}

Result<std::unique_ptr<File>> StandardInputFileSystem::OpenForWriting(const Path& path) {
  if (IsStandardInput(path))
    return Refused();
  return Inner().OpenForWriting(path);
}

Result<FileSystem::Path> StandardInputFileSystem::ResolveLinks(const Path& path) {
  if (IsStandardInput(path))
    return path;
  return Inner().ResolveLinks(path);
}

// Read as the check and the copy of a save read, never saved over: the
// calls that would change a name refuse it below.
Result<std::unique_ptr<File>> StandardInputFileSystem::OpenForSaving(Directory& directory,
                                                                     const Path& name) {
  if (!IsStandardInput(directory, name))
    return Inner().OpenForSaving(directory, name);
  return OpenStandardInput();
}

Result<std::unique_ptr<File>> StandardInputFileSystem::CreateExclusive(Directory& directory,
                                                                       const Path& name) {
  if (IsStandardInput(directory, name))
    return Refused();
  return Inner().CreateExclusive(directory, name);
}

Result<bool> StandardInputFileSystem::SameFile(File& file, Directory& directory, const Path& name) {
  if (!IsStandardInput(directory, name))
    return Inner().SameFile(file, directory, name);
  // There is no directory entry to look up, so the input is opened again and the two files'
  // statuses are compared. Failing to open or to get a status counts as not the same, not as an
  // error.
  Result<std::unique_ptr<File>> again = OpenStandardInput();
  if (!again)
    return false;
  const Result<FileStatus> open = Inner().Status(file);
  const Result<FileStatus> input = Inner().Status(**again);
  return open && input && open->SameFileAs(*input);
}

Result<bool> StandardInputFileSystem::Exists(Directory& directory, const Path& name) {
  if (IsStandardInput(directory, name))
    return true;
  return Inner().Exists(directory, name);
}

std::error_code StandardInputFileSystem::Remove(Directory& directory, const Path& name) {
  if (IsStandardInput(directory, name))
    return Refused();
  return Inner().Remove(directory, name);
}

std::error_code StandardInputFileSystem::RenameNoReplace(Directory& directory, const Path& from,
                                                         const Path& to) {
  // Either end is enough to refuse: one would take the name away, the other would create a file
  // under it.
  if (IsStandardInput(directory, from) || IsStandardInput(directory, to))
    return Refused();
  return Inner().RenameNoReplace(directory, from, to);
}

std::error_code StandardInputFileSystem::Link(Directory& directory, const Path& from,
                                              const Path& to) {
  if (IsStandardInput(directory, from) || IsStandardInput(directory, to))
    return Refused();
  return Inner().Link(directory, from, to);
}

std::error_code StandardInputFileSystem::RenameReplacing(Directory& directory, const Path& from,
                                                         const Path& to) {
  if (IsStandardInput(directory, from) || IsStandardInput(directory, to))
    return Refused();
  return Inner().RenameReplacing(directory, from, to);
}

std::error_code StandardInputFileSystem::ReplaceKeepingAttributes(Directory& directory,
                                                                  const Path& replacement,
                                                                  const Path& target) {
  // Only the target is checked here; the replacement's name goes to the inner file system as it
  // is.
  if (IsStandardInput(directory, target))
    return Refused();
  return Inner().ReplaceKeepingAttributes(directory, replacement, target);
}

// Keeps everything in memory and, unlike the spooled copy, sets no limit on size. A read error
// discards what was read so far.
std::optional<std::string> ReadAllStandardInput(std::string& error) {
  std::string bytes;
  std::array<char, 64 * 1024> block{};
  for (;;) {
    const Result<std::int64_t> count = ReadStandardInput(block);
    if (!count) {
      error = std::string(texts::standardInputReadFailed) + ReasonText(count.Error());
      return std::nullopt;
    }
    if (*count == 0)
      return bytes;
    bytes.append(block.data(), static_cast<std::size_t>(*count));
  }
}

// Opens through the given file system, so with a StandardInputFileSystem the name of standard
// input works here too.
std::optional<std::string> ReadWholeFile(FileSystem& fileSystem, const std::filesystem::path& path,
                                         std::string& error) {
  const auto failed = [&](std::string_view what, std::error_code reason) {
    error = std::string(what);
    // Without a reason code the message is the bare text, with no colon after it.
    if (reason)
      error += ": " + ReasonText(reason);
    return std::nullopt;
  };
  Result<std::unique_ptr<File>> file = fileSystem.OpenForReading(path);
  if (!file)
    return failed(texts::openFileFailed, file.Error());
  std::string bytes;
  std::array<char, 64 * 1024> block{};
  for (;;) {
    const std::int64_t count = (*file)->Read(block);
    // A negative count is a failure whose reason the file holds; it must be told apart from zero,
    // which is the end and returns the bytes.
    if (count < 0)
      return failed(texts::readListFailed, (*file)->Error());
    if (count == 0)
      return bytes;
    bytes.append(block.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace dravik::cli
