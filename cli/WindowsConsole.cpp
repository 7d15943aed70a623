// SPDX-License-Identifier: BSD-2-Clause
#include "WindowsConsole.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#endif

namespace dravik::cli {

// Turns the wide command line into UTF-8 and, for a standard stream that is a console, swaps in a
// buffer that writes its text as UTF-16. Bytes gather there until a flush or until 4096 are
// pending. WholeUtf8Prefix then says how many can be converted, and a cut-off tail stays pending
// for the next write.
std::size_t WholeUtf8Prefix(std::string_view text) {
  // Look back at most three bytes for the start of the last sequence.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80)
      continue;  // a continuation byte: the start lies further back
    std::size_t length = 1;
    if ((byte & 0xE0) == 0xC0)
      length = 2;
    else if ((byte & 0xF0) == 0xE0)
      length = 3;
    else if ((byte & 0xF8) == 0xF0)
      length = 4;
    // For "a" followed by E2 82, back is 2 and length 3, so 1 byte is whole; once AC follows, back
    // is 3 and all 4 are.
    return length > back ? size - back : size;
  }
  // A complete four-byte sequence ends up here, as its last three bytes are all continuation
  // bytes; empty text gives 0.
  return size;
}

#ifdef _WIN32

namespace {

std::string Utf8(std::wstring_view wide) {
  if (wide.empty())
    return {};
  // This call only measures. As the length is passed in, no terminating null is counted.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  }
  return text;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode fails for a pipe or a file, which tells them from a console.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

std::vector<std::string> CommandLineArguments() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (words == nullptr)
    return arguments;
  for (int index = 1; index < count; ++index)
    arguments.push_back(Utf8(words[index]));
  // The array and its strings are one block, so it is freed only after the last word is converted.
  LocalFree(words);
  return arguments;
}

// Collects UTF-8 and hands whole characters to WriteConsoleW on every flush
// and whenever the buffer is full.
class ConsoleStreams::Buffer final : public std::streambuf {
 public:
  explicit Buffer(HANDLE console) : console_(console) {}
  ~Buffer() override { sync(); }

 protected:
  // No put area is set, so single characters arrive here one by one and pending_ is the sole
  // buffer. An eof character stores nothing and just flushes.
  int_type overflow(int_type character) override {
    if (traits_type::eq_int_type(character, traits_type::eof()))
      return sync() == 0 ? traits_type::not_eof(character) : traits_type::eof();
    pending_.push_back(traits_type::to_char_type(character));
    if (pending_.size() >= 4096 && !WriteWhole())
      return traits_type::eof();
    return character;
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    pending_.append(data, static_cast<std::size_t>(count));
    if (pending_.size() >= 4096 && !WriteWhole())
      return 0;
    return count;
  }
  int sync() override { return WriteWhole() ? 0 : -1; }

 private:
  bool WriteWhole() {
    const std::size_t whole = WholeUtf8Prefix(pending_);
    // Nothing is pending, or only the start of a sequence whose other bytes may still come: no
    // failure.
    if (whole == 0)
      return true;
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
      MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), wide.data(), size);
    // Removed before the writing, so text whose write fails is not sent again by the next flush.
    pending_.erase(0, whole);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      // 10000 units go out as 8192 and then 1808. A call may write less than asked, so the loop
      // advances by written, and 0 counts as failure or it would never end.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
      if (!WriteConsoleW(console_, rest.data(), chunk, &written, nullptr) || written == 0)
        return false;
      rest.remove_prefix(written);
    }
    return true;
  }

  HANDLE console_;
  std::string pending_;
};

ConsoleStreams::ConsoleStreams() {
  // sort --stdout prints the exact bytes of a save; no LF may become CR LF,
  // and messages end in LF as on every other system.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (IsConsole(out)) {
    out_ = new Buffer(out);
    previousOut_ = std::cout.rdbuf(out_);
  }
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(errors)) {
    errors_ = new Buffer(errors);
    previousErrors_ = std::cerr.rdbuf(errors_);
  }
}

ConsoleStreams::~ConsoleStreams() {
  if (out_ != nullptr) {
    // The order matters: the flush still needs the console buffer, and the stream must have its
    // old one back before this one is deleted.
    std::cout.flush();
    std::cout.rdbuf(previousOut_);
    delete out_;
  }
  if (errors_ != nullptr) {
    std::cerr.flush();
    std::cerr.rdbuf(previousErrors_);
    delete errors_;
  }
}

#endif

}  // namespace dravik::cli
