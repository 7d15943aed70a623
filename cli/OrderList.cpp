// SPDX-License-Identifier: BSD-2-Clause
#include "OrderList.h"

#include "CliTexts.h"
#include "CommandLine.h"
#include "ConsoleIo.h"
#include "NameText.h"
#include "PathText.h"

#include <array>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#else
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

class StandardInputSource final : public ByteSource {
 public:
  Result<std::int64_t> Read(std::span<char> buffer) override { return ReadStandardInput(buffer); }
};

#ifdef _WIN32

class HandleSource final : public ByteSource {
 public:
  explicit HandleSource(HANDLE handle) : handle_(handle) {}
  ~HandleSource() override { CloseHandle(handle_); }
  HandleSource(const HandleSource&) = delete;
  HandleSource& operator=(const HandleSource&) = delete;

  Result<std::int64_t> Read(std::span<char> buffer) override {
    DWORD count = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (ReadFile(handle_, buffer.data(), size, &count, nullptr))
      return static_cast<std::int64_t>(count);
    const DWORD error = GetLastError();
    // A pipe whose writer is gone has simply ended.
    if (error == ERROR_BROKEN_PIPE)
      return std::int64_t{0};
    return std::error_code(static_cast<int>(error), std::system_category());
  }

 private:
  HANDLE handle_;
};

std::unique_ptr<ByteSource> OpenPath(const std::string& name, std::string& error) {
  const HANDLE handle = CreateFileW(PathFromUtf8(name).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const std::error_code reason(static_cast<int>(GetLastError()), std::system_category());
    error = std::string(texts::openFileFailed) + ": " + ReasonText(reason);
    return nullptr;
  }
  return std::make_unique<HandleSource>(handle);
}

#else

class DescriptorSource final : public ByteSource {
 public:
  explicit DescriptorSource(int descriptor) : descriptor_(descriptor) {}
  ~DescriptorSource() override { ::close(descriptor_); }
  DescriptorSource(const DescriptorSource&) = delete;
  DescriptorSource& operator=(const DescriptorSource&) = delete;

  Result<std::int64_t> Read(std::span<char> buffer) override {
    for (;;) {
      const ssize_t count = ::read(descriptor_, buffer.data(), buffer.size());
      if (count >= 0)
        return static_cast<std::int64_t>(count);
      if (errno != EINTR)
        return std::error_code(errno, std::system_category());
    }
  }

 private:
  int descriptor_;
};

// Any kind of file will do (a LIST may well be a pipe); a directory is
// refused at once.
std::unique_ptr<ByteSource> OpenPath(const std::string& name, std::string& error) {
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat status {};
  int code = errno;
  if (descriptor >= 0 && ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode))
    code = EISDIR;
  else if (descriptor >= 0)
    return std::make_unique<DescriptorSource>(descriptor);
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

bool OrderList::ReadBeyond(std::size_t count, std::string& error) {
  while (lines_.size() <= count && !ended_) {
    if (!Fill(error))
      return false;
  }
  return true;
}

bool OrderList::TakeLine(std::string_view line, std::string& error) {
  const std::size_t number = lines_.size() + 1;
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  if (line.size() > longestNameLine) {
    error = std::string(texts::lineWord) + std::to_string(number) + std::string(texts::lineTooLong);
    return false;
  }
  ParsedName parsed = ParseListedName(line);
  if (!parsed.error.empty()) {
    error = std::string(texts::lineWord) + std::to_string(number) + " " + parsed.error;
    return false;
  }
  lines_.push_back(OrderLine{std::move(parsed.bytes), number});
  return true;
}

// One block more: the lines it ends taken, the rest kept for the next.
bool OrderList::Fill(std::string& error) {
  std::array<char, 64 * 1024> block{};
  const Result<std::int64_t> result = source_->Read(block);
  if (!result) {
    error = std::string(texts::readListFailed) + ": " + ReasonText(result.Error());
    return false;
  }
  const std::int64_t read = *result;
  if (read == 0) {
    ended_ = true;
    if (pending_.empty())
      return true;
    const std::string last = std::exchange(pending_, {});
    return TakeLine(last, error);
  }
  std::string_view bytes(block.data(), static_cast<std::size_t>(read));
  for (std::size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
    pending_.append(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
    const std::string line = std::exchange(pending_, {});
    if (!TakeLine(line, error))
      return false;
  }
  pending_.append(bytes);
  if (pending_.size() <= longestNameLine)
    return true;
  error = std::string(texts::lineWord) + std::to_string(lines_.size() + 1) +
          std::string(texts::lineTooLong);
  return false;
}

}  // namespace dravik::cli
