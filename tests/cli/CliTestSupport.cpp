// SPDX-License-Identifier: BSD-2-Clause
#include "CliTestSupport.h"

#include "Bytes.h"
#include "ConsoleIo.h"
#include "PathText.h"

#ifdef _WIN32
#include <windows.h>

#include <psapi.h>  // after windows.h, which it needs

#include <algorithm>
#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace dravik::cli::testing {
namespace {

#ifdef _WIN32

// Takes the calling thread's last error at the throw, so a call in between that sets that value
// would change the reason reported.
[[noreturn]] void ThrowSystemError(const std::string& what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// Works in two passes: the first call only measures, the second fills. Malformed UTF-8 throws
// instead of turning into replacement characters. Empty text returns early because
// MultiByteToWideChar reports a length of zero as an error.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty())
    return {};
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0)
    ThrowSystemError("MultiByteToWideChar");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), size);
  return wide;
}

// One argument quoted the way CommandLineToArgvW and the C runtime split
// a command line: backslashes count only before a quote.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  // Without whitespace or quotes an argument goes in as it is, backslashes included. An empty one
  // must still be quoted, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    // A run of backslashes before a quote is doubled, and one more escapes the quote itself: one
    // backslash and a quote come out as three backslashes and a quote. Before another character
    // the run is written unchanged.
    line.append(character == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line.push_back(character);
  }
  // The closing quote follows, so a trailing run is doubled too. Otherwise a directory name ending
  // in a backslash would turn that quote into a literal one and swallow the next argument.
  line.append(2 * backslashes, L'\\');
  line.push_back(L'"');
}

// Sole owner of a Windows handle. Copying is deleted because two owners would close the same
// handle twice.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }
  HANDLE Get() const { return handle_; }
  // Gives an API call the slot to fill. What the slot held is not closed first, so this is meant
  // for an empty Handle.
  HANDLE* Out() { return &handle_; }
  void Reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
    // Makes a second Reset, or the destructor after an early Reset, do nothing.
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Reads until the pipe ends, or until `limit` bytes are read.
void ReadAll(HANDLE pipe, std::string& target,
             std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  std::array<char, 4096> buffer{};
  DWORD count = 0;
  // The limit is tested between reads, so the target can end up longer: with a limit of 100 the
  // first read may still bring 4096 bytes. ReadFile failing is the usual end here, as it does once
  // the write ends of the pipe are closed.
  while (target.size() < limit &&
         ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) &&
         count > 0) {
    target.append(buffer.data(), count);
  }
}

#else

// The POSIX counterpart reads errno, which the next library call may overwrite, so it belongs
// right after the failed call.
[[noreturn]] void ThrowSystemError(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

#endif

}  // namespace

namespace {

void ReadDirectoryInto(const std::filesystem::path& directory, const std::string& prefix,
                       DirectoryContents& contents) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = prefix + Utf8(entry.path().filename());
    if (entry.is_directory()) {
      // The directory gets an entry of its own, so that an empty one also counts when two listings
      // are compared. The recursion then hands the name with its slash down as prefix, which gives
      // "forms/" and then "forms/Form1.wxf".
      contents[name + "/"] = "";
      ReadDirectoryInto(entry.path(), name + "/", contents);
      continue;
    }
    contents[name] = ReadBytes(entry.path());
  }
}

}  // namespace

DirectoryContents ReadDirectory(const std::filesystem::path& directory) {
  DirectoryContents contents;
  ReadDirectoryInto(directory, "", contents);
  return contents;
}

void WriteDirectory(const std::filesystem::path& directory, const DirectoryContents& contents) {
  // The map's order matters: "forms/" sorts before "forms/Form1.wxf", so a directory exists before
  // its files are written. create_directory makes one level only, so each subdirectory needs its
  // own entry in the contents.
  for (const auto& [name, bytes] : contents) {
    if (name.ends_with('/')) {
      std::filesystem::create_directory(directory / PathFromUtf8(name.substr(0, name.size() - 1)));
      continue;
    }
    WriteFileBytes(directory / PathFromUtf8(name), bytes);
  }
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::optional<std::string> bytes = ReadFileBytes(file);
  if (!bytes)
    throw std::runtime_error("cannot read " + file.string());
  // Moving the optional makes the string inside it an rvalue, so the bytes are moved out and not
  // copied.
  return *std::move(bytes);
}

std::string ReadFixture(std::string_view name) {
  return ReadBytes(std::filesystem::path(DRAVIK_FIXTURES_DIR) / "cli" / name);
}

ProgramResult RunCli(const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory,
                     const std::filesystem::path& outputFile) {
  return RunCli(arguments, workingDirectory, RunOptions{.outputFile = outputFile});
}

std::string WithCrLf(std::string_view text) {
  std::string result;
  result.reserve(text.size() + text.size() / 16);
  for (const char character : text) {
    // A CR already there is kept and not recognised, so CR LF would become CR CR LF. The input
    // should have plain LF line ends.
    if (character == '\n')
      result.push_back('\r');
    result.push_back(character);
  }
  return result;
}

#ifdef _WIN32

std::string WithPosixReasons(std::string actual, const std::string& expected) {
  struct Reason {
    const char* posix;
    std::vector<DWORD> windows;
  };
  // One Windows code can stand for several POSIX reasons, as ERROR_ACCESS_DENIED does here, so the
  // code alone cannot pick the text. The loop below lets the expected text decide.
  static const std::vector<Reason> reasons = {
      {"No such file or directory",
       {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME}},
      {"Is a directory", {ERROR_ACCESS_DENIED}},
      {"Permission denied", {ERROR_ACCESS_DENIED}},
  };
  for (const Reason& reason : reasons) {
    // The colon before and the line end after restrict the match to a reason that closes a
    // message, so the same words elsewhere stay untouched.
    const std::string posix = std::string(": ") + reason.posix + "\n";
    if (expected.find(posix) == std::string::npos)
      continue;
    for (const DWORD code : reason.windows) {
      const std::string windows = ": " + SystemErrorText(static_cast<int>(code)) + "\n";
      for (std::size_t at = actual.find(windows); at != std::string::npos;
           at = actual.find(windows, at + posix.size())) {
        actual.replace(at, windows.size(), posix);
      }
    }
  }
  return actual;
}

std::map<std::string, FileIdentity> IdentifyDirectory(const std::filesystem::path& directory) {
  std::map<std::string, FileIdentity> identities;
  // Subdirectories are identified but not entered. FILE_FLAG_BACKUP_SEMANTICS is what lets
  // CreateFileW open a directory at all.
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // The file itself, not what a link names; its file index is its inode.
    Handle file(CreateFileW(entry.path().c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (file.Get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.Get(), &information))
      ThrowSystemError("GetFileInformationByHandle " + Utf8(entry.path()));
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high half of 1 and a low half of 2 give 4294967298.
    const std::uint64_t index =
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    const std::uint64_t written =
        (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
        information.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100 ns.
    identities[Utf8(entry.path().filename())] =
        FileIdentity{index, static_cast<std::int64_t>(written) * 100};
  }
  return identities;
}

ProgramResult RunCli(const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory, const RunOptions& options) {
  if (!options.runThrough.empty())
    throw std::runtime_error("running through another program is POSIX only");
  const std::filesystem::path program = std::filesystem::path(DRAVIK_CLI_PATH);
  std::wstring commandLine;
  AppendQuoted(commandLine, program.wstring());
  for (const std::string& argument : arguments) {
    commandLine.push_back(L' ');
    AppendQuoted(commandLine, Wide(argument));
  }

  // Only the child's ends are inheritable.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle inRead, inWrite, outRead, outWrite, errorRead, errorWrite;
  // CreatePipe makes both ends inheritable, so the parent's ends are taken out again afterwards. A
  // child that inherited the write end of its own input would never see that input end.
  if (!CreatePipe(inRead.Out(), inWrite.Out(), &inheritable, 0) ||
      !CreatePipe(outRead.Out(), outWrite.Out(), &inheritable, 0) ||
      !CreatePipe(errorRead.Out(), errorWrite.Out(), &inheritable, 0) ||
      !SetHandleInformation(inWrite.Get(), HANDLE_FLAG_INHERIT, 0) ||
      !SetHandleInformation(outRead.Get(), HANDLE_FLAG_INHERIT, 0) ||
      !SetHandleInformation(errorRead.Get(), HANDLE_FLAG_INHERIT, 0)) {
    ThrowSystemError("CreatePipe");
  }
  Handle output;
  if (!options.outputFile.empty()) {
    // The tests name the null device as POSIX does.
    const std::wstring name =
        options.outputFile == "/dev/null" ? std::wstring(L"NUL") : options.outputFile.wstring();
    *output.Out() = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, OPEN_EXISTING, 0, nullptr);
    if (output.Get() == INVALID_HANDLE_VALUE)
      ThrowSystemError("CreateFileW " + Utf8(options.outputFile));
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead.Get();
  // With an output file the child does not get the pipe as its standard output. The pipe then ends
  // without data once our write end is closed, and result.out stays empty.
  startup.hStdOutput = options.outputFile.empty() ? outWrite.Get() : output.Get();
  startup.hStdError = errorWrite.Get();
  PROCESS_INFORMATION process{};
  const std::wstring directory = workingDirectory.wstring();
  // Wine on a busy machine now and then fails a start with an internal
  // error; a program that cannot start fails every time.
  for (int attempt = 1;; ++attempt) {
    // The command line is passed as a writable buffer because CreateProcessW may modify it. Handle
    // inheritance must be on for the three standard handles to reach the child.
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, directory.c_str(), &startup, &process)) {
      break;
    }
    // The third failure is final, so a program that cannot start costs two waits of 200 ms before
    // the throw.
    if (attempt == 3)
      ThrowSystemError("CreateProcessW");
    Sleep(200);
  }
  Handle processHandle(process.hProcess);
  Handle threadHandle(process.hThread);
  // The pipes end when the child's ends are closed, so ours go now.
  inRead.Reset();
  // As long as this process held a write end, ReadAll would wait for more data even after the
  // child had ended.
  outWrite.Reset();
  errorWrite.Reset();
  output.Reset();

  ProgramResult result;
  // Input, output and errors move at the same time. Done one after another, the child could block
  // on a full pipe while this side waits on a different one.
  std::thread inputWriter([&] {
    std::string_view rest = options.input;
    DWORD count = 0;
    // A failing write, as when the child has ended without reading all its input, ends the loop
    // and drops the rest. The chunks of at most 65536 bytes also keep the length within a DWORD.
    while (!rest.empty() &&
           WriteFile(inWrite.Get(), rest.data(),
                     static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 16)), &count,
                     nullptr)) {
      rest.remove_prefix(count);
    }
    // Closing the write end is how the child learns that its input is complete.
    inWrite.Reset();
  });
  std::thread errorReader([&] { ReadAll(errorRead.Get(), result.errors); });
  ReadAll(outRead.Get(), result.out, options.closeOutputAfter);
  // Must come before the joins. When the limit stopped the reading early, the child may be blocked
  // on a full pipe; closing our end makes its write fail, so that it can go on and end.
  outRead.Reset();
  errorReader.join();
  inputWriter.join();
  WaitForSingleObject(processHandle.Get(), INFINITE);
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(processHandle.Get(), &exitCode))
    ThrowSystemError("GetExitCodeProcess");
  result.exitStatus = static_cast<int>(exitCode);
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  // The measurement is optional: when it fails, the peak stays 0 and the run still counts.
  if (GetProcessMemoryInfo(processHandle.Get(), &memory, sizeof memory))
    result.peakKibibytes = static_cast<std::int64_t>(memory.PeakWorkingSetSize / 1024);
  return result;
}

#else

std::string WithPosixReasons(std::string actual, const std::string& /*expected*/) {
  return actual;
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
                     const std::filesystem::path& workingDirectory, const RunOptions& options) {
  const std::filesystem::path& outputFile = options.outputFile;
  // Standard input from memory: a file that is no file of any directory.
  const int input = memfd_create("dravik-cli-input", MFD_CLOEXEC);
  if (input < 0)
    ThrowSystemError("memfd_create");
  // One write may take only part of the bytes, so the loop continues from where it stopped. With
  // all input stored before the start, no thread has to feed the child.
  for (std::size_t written = 0; written < options.input.size();) {
    const ssize_t count =
        write(input, options.input.data() + written, options.input.size() - written);
    if (count <= 0)
      ThrowSystemError("write");
    written += static_cast<std::size_t>(count);
  }
  // The child shares this file offset, so without the rewind it would start reading at the end and
  // find no input.
  if (lseek(input, 0, SEEK_SET) != 0)
    ThrowSystemError("lseek");
  std::array<int, 2> outPipe{};
  std::array<int, 2> errorPipe{};
  // Close-on-exec keeps the original descriptors out of the started program. The copies that dup2
  // makes on 0, 1 and 2 do not carry the flag and stay open.
  if (pipe2(outPipe.data(), O_CLOEXEC) != 0 || pipe2(errorPipe.data(), O_CLOEXEC) != 0)
    ThrowSystemError("pipe2");
  // Everything the child needs is prepared before the fork.
  const std::string program = DRAVIK_CLI_PATH;
  std::vector<std::string> argumentStorage = options.runThrough;
  argumentStorage.push_back(program);
  argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into argumentStorage, so it must be complete by now: a later push_back could
  // move the strings and leave argv dangling.
  for (std::string& argument : argumentStorage) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0)
    ThrowSystemError("fork");
  if (child == 0) {
    // Opened before chdir, so a relative output path counts from the parent's directory and not
    // from workingDirectory. It must exist already, as there is no O_CREAT.
    const int output = outputFile.empty() ? outPipe[1] : open(outputFile.c_str(), O_WRONLY);
    if (chdir(workingDirectory.c_str()) != 0 || output < 0 || dup2(input, 0) < 0 ||
        dup2(output, 1) < 0 || dup2(errorPipe[1], 2) < 0) {
      // Leaves without running destructors or flushing the buffers copied from the parent. The
      // test sees 127, the status shells use for a command that cannot be started.
      _exit(127);
    }
    // Searches PATH when the name has no slash, which lets runThrough name a command simply. It
    // returns only on failure.
    execvp(argv.front(), argv.data());
    _exit(127);
  }
  // The read ends report their end only when all write ends are closed, the parent's copies
  // included.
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
      // Any event leads to a read, not just POLLIN, because a closed pipe may report POLLHUP
      // alone. A source already finished has descriptor -1, which poll skips.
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
      // Only standard output has the limit, tested after a whole read, so up to 4095 bytes more
      // may be kept. The child's next write then meets a pipe without a reader, while its errors
      // are still collected to the end.
      if (index == 0 && result.out.size() >= options.closeOutputAfter) {
        close(sources[index].fd);
        sources[index].fd = -1;
        --openSources;
      }
    }
  }

  int status = 0;
  rusage usage{};
  // wait4 reports the resource use of this one child, where getrusage would merge all children
  // waited for so far.
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR)
      ThrowSystemError("wait4");
  }
  result.peakKibibytes = usage.ru_maxrss;
  // A program ended by SIGPIPE, signal 13, gives 128 + 13 = 141, as a shell would show it.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

#endif

}  // namespace dravik::cli::testing
