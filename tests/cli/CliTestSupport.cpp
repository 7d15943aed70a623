#include "CliTestSupport.h"

#include "Bytes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace dravik::cli::testing {
namespace {

[[noreturn]] void ThrowSystemError(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

DirectoryContents ReadDirectory(const std::filesystem::path& directory) {
  DirectoryContents contents;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      contents[name + "/"] = "";
      continue;
    }
    contents[name] = ReadBytes(entry.path());
  }
  return contents;
}

void WriteDirectory(const std::filesystem::path& directory, const DirectoryContents& contents) {
  for (const auto& [name, bytes] : contents) {
    if (name.ends_with('/')) {
      std::filesystem::create_directory(directory / name.substr(0, name.size() - 1));
      continue;
    }
    WriteFileBytes(directory / name, bytes);
  }
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::optional<std::string> bytes = ReadFileBytes(file);
  if (!bytes)
    throw std::runtime_error("cannot read " + file.string());
  return *std::move(bytes);
}

std::string ReadFixture(std::string_view name) {
  return ReadBytes(std::filesystem::path(DRAVIK_FIXTURES_DIR) / "cli" / name);
}

std::string WithCrLf(std::string_view text) {
  std::string result;
  result.reserve(text.size() + text.size() / 16);
  for (const char character : text) {
    if (character == '\n')
      result.push_back('\r');
    result.push_back(character);
  }
  return result;
}

std::map<std::string, FileIdentity> IdentifyDirectory(const std::filesystem::path& directory) {
  std::map<std::string, FileIdentity> identities;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    struct stat status {};
    if (lstat(entry.path().c_str(), &status) != 0)
      ThrowSystemError("lstat " + entry.path().string());
    identities[entry.path().filename().string()] = FileIdentity{
        static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
  }
  return identities;
}

ProgramResult RunCli(const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory,
                     const std::filesystem::path& outputFile) {
  return RunCli(arguments, workingDirectory, RunOptions{.outputFile = outputFile});
}

ProgramResult RunCli(const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory, const RunOptions& options) {
  const std::filesystem::path& outputFile = options.outputFile;
  // Standard input from memory: a file that is no file of any directory.
  const int input = memfd_create("dravik-cli-input", MFD_CLOEXEC);
  if (input < 0)
    ThrowSystemError("memfd_create");
  for (std::size_t written = 0; written < options.input.size();) {
    const ssize_t count =
        write(input, options.input.data() + written, options.input.size() - written);
    if (count <= 0)
      ThrowSystemError("write");
    written += static_cast<std::size_t>(count);
  }
  if (lseek(input, 0, SEEK_SET) != 0)
    ThrowSystemError("lseek");
  std::array<int, 2> outPipe{};
  std::array<int, 2> errorPipe{};
  if (pipe2(outPipe.data(), O_CLOEXEC) != 0 || pipe2(errorPipe.data(), O_CLOEXEC) != 0)
    ThrowSystemError("pipe2");
  // Everything the child needs is prepared before the fork.
  const std::string program = DRAVIK_CLI_PATH;
  std::vector<std::string> argumentStorage = options.runThrough;
  argumentStorage.push_back(program);
  argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argumentStorage) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0)
    ThrowSystemError("fork");
  if (child == 0) {
    const int output = outputFile.empty() ? outPipe[1] : open(outputFile.c_str(), O_WRONLY);
    if (chdir(workingDirectory.c_str()) != 0 || output < 0 || dup2(input, 0) < 0 ||
        dup2(output, 1) < 0 || dup2(errorPipe[1], 2) < 0) {
      _exit(127);
    }
    execvp(argv.front(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errorPipe[1]);
  close(input);

  ProgramResult result;
  std::array<pollfd, 2> sources{pollfd{outPipe[0], POLLIN, 0}, pollfd{errorPipe[0], POLLIN, 0}};
  std::array<std::string*, 2> targets{&result.out, &result.errors};
  int openSources = 2;
  while (openSources > 0) {
    if (poll(sources.data(), sources.size(), -1) < 0) {
      if (errno == EINTR)
        continue;
      ThrowSystemError("poll");
    }
    for (std::size_t index = 0; index < sources.size(); ++index) {
      if (sources[index].fd < 0 || sources[index].revents == 0)
        continue;
      std::array<char, 4096> buffer{};
      const ssize_t count = read(sources[index].fd, buffer.data(), buffer.size());
      if (count < 0 && errno == EINTR)
        continue;
      if (count <= 0) {
        close(sources[index].fd);
        sources[index].fd = -1;
        --openSources;
        continue;
      }
      targets[index]->append(buffer.data(), static_cast<std::size_t>(count));
    }
  }

  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR)
      ThrowSystemError("wait4");
  }
  result.peakKibibytes = usage.ru_maxrss;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace dravik::cli::testing
