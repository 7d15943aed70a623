// SPDX-License-Identifier: BSD-2-Clause
#include "OrderList.h"

#include "CliTexts.h"
#include "CommandLine.h"
#include "ConsoleIo.h"
#include "NameText.h"
#include "PathText.h"

#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#else
#include "posix/RetryAfterSignal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace dravik::cli {
namespace {

// The longest line that can name a function: a begin line holds at most
// 255 characters, and each byte of a name is written in at most four.
constexpr std::size_t longestNameLine = 4 * 255 + 1;

// Keeps the base's CanRestart, which is false, so a LIST on standard input that several forms take
// is kept in memory rather than read again.
class StandardInputSource final : public ByteSource {
 public:
  Result<std::int64_t> Read(std::span<char> buffer) override { return ReadStandardInput(buffer); }
};

#ifdef _WIN32

// Owns the handle and closes it once, which is why copying is deleted.
class HandleSource final : public ByteSource {
 public:
  explicit HandleSource(HANDLE handle) : handle_(handle) {}
  ~HandleSource() override { CloseHandle(handle_); }
  HandleSource(const HandleSource&) = delete;
  HandleSource& operator=(const HandleSource&) = delete;

  Result<std::int64_t> Read(std::span<char> buffer) override {
    DWORD count = 0;
    // ReadFile takes a 32-bit count, so a larger buffer is cut to 1 GiB before the cast; a shorter
    // read does no harm, since the caller goes by the count returned.
    const auto size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (ReadFile(handle_, buffer.data(), size, &count, nullptr))
      return static_cast<std::int64_t>(count);
    const DWORD error = GetLastError();
    // A pipe whose writer is gone has simply ended.
    if (error == ERROR_BROKEN_PIPE)
      return std::int64_t{0};
    return std::error_code(static_cast<int>(error), std::system_category());
  }

  // A pipe or console handle has no first byte to go back to, so only a disk file says yes.
  bool CanRestart() const override { return GetFileType(handle_) == FILE_TYPE_DISK; }
  std::error_code Restart() override {
    if (SetFilePointerEx(handle_, LARGE_INTEGER{}, nullptr, FILE_BEGIN))
      return {};
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
  }

 private:
  HANDLE handle_;
};

std::unique_ptr<ByteSource> OpenPath(const std::string& name, std::string& error) {
  // Sharing everything lets other programs go on writing, renaming or deleting the file while it
  // is read here.
  const HANDLE handle = CreateFileW(PathFromUtf8(name).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // The error code is taken before anything else is called, as a later system call could replace
    // it.
    const std::error_code reason(static_cast<int>(GetLastError()), std::system_category());
    error = std::string(texts::openFileFailed) + ": " + ReasonText(reason);
    return nullptr;
  }
  return std::make_unique<HandleSource>(handle);
}

#else

class DescriptorSource final : public ByteSource {
 public:
  // Takes over the descriptor and closes it at the end; regular is found once by OpenPath and
  // decides whether Restart may be used.
  DescriptorSource(int descriptor, bool regular) : descriptor_(descriptor), regular_(regular) {}
  ~DescriptorSource() override { ::close(descriptor_); }
  DescriptorSource(const DescriptorSource&) = delete;
  DescriptorSource& operator=(const DescriptorSource&) = delete;

  Result<std::int64_t> Read(std::span<char> buffer) override {
    const ssize_t count = RetryAfterSignal(-1, ::read, descriptor_, buffer.data(), buffer.size());
    if (count >= 0)
      return static_cast<std::int64_t>(count);
    return std::error_code(errno, std::system_category());
  }

  bool CanRestart() const override { return regular_; }
  std::error_code Restart() override {
    if (::lseek(descriptor_, 0, SEEK_SET) == 0)
      return {};
    return std::error_code(errno, std::system_category());
  }

 private:
  int descriptor_;
  bool regular_;
};

// Any kind of file will do (a LIST may well be a pipe); a directory is
// refused at once.
std::unique_ptr<ByteSource> OpenPath(const std::string& name, std::string& error) {
  // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
  // opened by name from becoming the controlling one.
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat status {};
  // Saved before fstat can overwrite it; it is used only where open failed, as a directory sets
  // its own code below.
  int code = errno;
  // A failed fstat does not refuse the file: it is then read as one that cannot restart, so its
  // lines are kept instead.
  const bool known = descriptor >= 0 && ::fstat(descriptor, &status) == 0;
  if (known && S_ISDIR(status.st_mode))
    code = EISDIR;
  else if (descriptor >= 0)
    return std::make_unique<DescriptorSource>(descriptor, known && S_ISREG(status.st_mode));
  if (descriptor >= 0)
    ::close(descriptor);
  error = std::string(texts::openFileFailed) + ": " +
          ReasonText(std::error_code(code, std::system_category()));
  return nullptr;
}

#endif

}  // namespace

std::unique_ptr<ByteSource> OpenByteSource(const std::string& name, std::string& error) {
  if (name == standardInputName)
    return std::make_unique<StandardInputSource>();
  return OpenPath(name, error);
}

OrderList::OrderList(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), block_(64 * 1024) {}

// Setting replayed_ to 0 is all that kept lines need. Only a source that is read again goes on to
// Restart, and only once something was read from it, so the first form costs no seek.
bool OrderList::Rewind(std::string& error) {
  replayed_ = 0;
  if (!rereading_ || (blockEnd_ == 0 && !ended_))
    return true;
  if (const std::error_code reason = source_->Restart()) {
    error = std::string(texts::readListFailed) + ": " + ReasonText(reason);
    return false;
  }
  // All that was read ahead belongs to the old position, a half-read line in pending_ too; left in
  // place, it would come out before the first line.
  blockAt_ = 0;
  blockEnd_ = 0;
  pending_.clear();
  linesRead_ = 0;
  ended_ = false;
  return true;
}

// Kept lines come first, then the source. Without kept lines both counts stay 0, so every call
// goes to the source.
OrderList::Next OrderList::Read(OrderLine& line, std::string& error) {
  if (replayed_ == keptEnds_.size())
    return ReadFromSource(line, error);
  // Each name starts where the one before ends: "ab" and "cde" are kept as "abcde" with ends 2 and
  // 5, so the second starts at 2 and is 3 long.
  const std::size_t start = replayed_ == 0 ? 0 : keptEnds_[replayed_ - 1];
  line.name.assign(keptNames_, start, keptEnds_[replayed_] - start);
  line.line = ++replayed_;
  return Next::line;
}

// Expects text without its LF. linesRead_ goes up only once the line is accepted, so an error
// names the line by the count plus one.
OrderList::Next OrderList::TakeLine(std::string_view text, OrderLine& line, std::string& error) {
  const std::size_t number = linesRead_ + 1;
  if (text.ends_with('\r'))
    text.remove_suffix(1);
  if (text.size() > longestNameLine) {
    error = std::string(texts::lineWord) + std::to_string(number) + std::string(texts::lineTooLong);
    return Next::failed;
  }
  ParsedName parsed = ParseListedName(text);
  if (!parsed.error.empty()) {
    error = std::string(texts::lineWord) + std::to_string(number) + " " + parsed.error;
    return Next::failed;
  }
  line.name = std::move(parsed.bytes);
  line.line = ++linesRead_;
  // replayed_ moves along with the kept lines, so that the next Read goes on to the source instead
  // of giving this line again.
  if (kept_) {
    keptNames_ += line.name;
    keptEnds_.push_back(keptNames_.size());
    replayed_ = keptEnds_.size();
  }
  return Next::line;
}

// The next line of the source: the rest of the block up to its LF, more
// blocks where it goes on; a line that grows longer than any name is
// refused before it is all read.
OrderList::Next OrderList::ReadFromSource(OrderLine& line, std::string& error) {
  // With blocks "ab\ncd" and "e\n", the first call gives "ab" straight from the block; the second
  // puts "cd" in pending_, fills, and gives "cde"; the third gets an empty block and returns end.
  for (;;) {
    const std::string_view bytes(block_.data() + blockAt_, blockEnd_ - blockAt_);
    const std::size_t end = bytes.find('\n');
    if (end != std::string_view::npos) {
      blockAt_ += end + 1;
      if (pending_.empty())
        return TakeLine(bytes.substr(0, end), line, error);
      pending_.append(bytes.substr(0, end));
      // Moved into a local that outlives the view TakeLine gets, while pending_ is left empty for
      // the next line.
      const std::string text = std::exchange(pending_, {});
      return TakeLine(text, line, error);
    }
    pending_.append(bytes);
    blockAt_ = blockEnd_;
    // The limit is 1021 bytes, 4 * 255 and one for a CR not yet dropped; checking before each Fill
    // keeps pending_ within that plus one block.
    if (pending_.size() > longestNameLine) {
      error = std::string(texts::lineWord) + std::to_string(linesRead_ + 1) +
              std::string(texts::lineTooLong);
      return Next::failed;
    }
    if (ended_ && pending_.empty())
      return Next::end;
    // The last line had no LF. It is given out now, and the next call finds pending_ empty and
    // returns end.
    if (ended_) {
      const std::string text = std::exchange(pending_, {});
      return TakeLine(text, line, error);
    }
    if (!Fill(error))
      return Next::failed;
  }
}

// One block more, or the end of the source.
bool OrderList::Fill(std::string& error) {
  // Overwrites the block, so it is called only when every byte of it has been given out or moved
  // to pending_.
  const Result<std::int64_t> result = source_->Read(block_);
  if (!result) {
    error = std::string(texts::readListFailed) + ": " + ReasonText(result.Error());
    return false;
  }
  blockAt_ = 0;
  blockEnd_ = static_cast<std::size_t>(*result);
  ended_ = blockEnd_ == 0;
  return true;
}

}  // namespace dravik::cli
