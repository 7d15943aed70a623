// SPDX-License-Identifier: BSD-2-Clause
#include "GitConfig.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "posix/RetryAfterSignal.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Asks git for one setting by running it as a child process and reading its standard output
// through a pipe, once for Windows and once for POSIX systems. Both versions start the child with
// the pipe's write end as its output, close their own copy of that end, gather a bounded amount of
// text, wait for the child and take the text only at exit status 0. Value then trims it and turns
// away what is empty or too long.
extern char** environ;
#endif

#include <array>

namespace dravik::cli {
namespace {

// The value as git prints it: one line; anything longer than a style name
// can be is no style.
std::optional<std::string> Value(std::string output) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
    output.pop_back();
  if (output.empty() || output.size() > 32)
    return std::nullopt;
  return output;
}

// Both the size of one read and the point where gathering stops; a read begun just below it can
// leave up to 511 bytes. It lies well above the 32 that Value accepts, so an overlong line is
// still seen as one.
constexpr std::size_t mostRead = 256;

}  // namespace

#ifdef _WIN32

// git.exe in the first folder of PATH that holds one, by its full path:
// CreateProcess left to search would look in the current folder first,
// the working tree of the repository being merged.
std::optional<std::wstring> GitProgram() {
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0)
    return std::nullopt;
  std::wstring path(size, L'\0');
  // The first call's size counts the closing null, the second's result does not: for a PATH of 11
  // characters they give 12 and 11, and the resize drops the null.
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos)
      end = path.size();
    std::wstring folder = path.substr(start, end - start);
    start = end + 1;
    // Only absolute folders: a drive and a separator, or a share.
    const bool absolute =
        (folder.size() > 2 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
        folder.starts_with(L"\\\\");
    if (!absolute)
      continue;
    if (!folder.ends_with(L'\\') && !folder.ends_with(L'/'))
      folder += L'\\';
    const std::wstring candidate = folder + L"git.exe";
    const DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> GitConflictStyle() {
  const std::optional<std::wstring> program = GitProgram();
  if (!program)
    return std::nullopt;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
    return std::nullopt;
  // Both ends were created inheritable, but the child needs only the write end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // CreateProcessW may write into its command line, so this is a string of its own and not a
  // literal.
  std::wstring commandLine = L"git config --get merge.conflictStyle";
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(program->c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  // The child has its own copy by now. With this one left open, ReadFile would not see the end of
  // the pipe and would wait on after git had ended.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return std::nullopt;
  }
  std::string output;
  std::array<char, mostRead> block{};
  DWORD count = 0;
  while (output.size() < mostRead &&
         ReadFile(readEnd, block.data(), static_cast<DWORD>(block.size()), &count, nullptr) &&
         count > 0)
    output.append(block.data(), count);
  // Closed before the wait, so that a git with more to write gets an error instead of blocking on
  // a full pipe while this side waits for it.
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (status != 0)
    return std::nullopt;
  return Value(std::move(output));
}

#else

std::optional<std::string> GitConflictStyle() {
  std::array<int, 2> pipeEnds{};
  if (::pipe(pipeEnds.data()) != 0)
    return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::array<char*, 5> arguments{const_cast<char*>("git"), const_cast<char*>("config"),
                                 const_cast<char*>("--get"),
                                 const_cast<char*>("merge.conflictStyle"), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "git", &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return std::nullopt;
  }
  std::string output;
  std::array<char, mostRead> block{};
  for (;;) {
    const ssize_t count = RetryAfterSignal(-1, ::read, pipeEnds[0], block.data(), block.size());
    if (count <= 0)
      break;
    // Bytes past the limit are read and dropped, not left in the pipe, so git can finish writing
    // and exit as usual.
    if (output.size() < mostRead)
      output.append(block.data(), static_cast<std::size_t>(count));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  RetryAfterSignal(-1, ::waitpid, child, &status, 0);
  // git config --get exits with status 1 where the setting is not there, so an unset style ends
  // here.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return Value(std::move(output));
}

#endif

}  // namespace dravik::cli
