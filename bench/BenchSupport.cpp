// SPDX-License-Identifier: BSD-2-Clause
#include "BenchSupport.h"

#include "AlignedBuffer.h"
#include "Readers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace dravik::bench {
namespace {

// Gives the benchmarks a temporary directory, two ways to copy a file and a reading of peak
// memory. PlainCopy hands each block it reads to WriteAll, which loops until the block is gone
// because one write may take fewer bytes than it was given. ReferenceCopyByRanges goes line by
// line instead, in the order of the document's function list.
bool WriteAll(int descriptor, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0)
      return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  const char* chosen = std::getenv("DRAVIK_BENCH_DIR");
  const std::filesystem::path base = chosen != nullptr && *chosen != '\0'
                                         ? std::filesystem::path(chosen)
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "dravik-bench-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp fills in the six X characters in place, so it needs a writable, NUL-ended buffer. On
  // failure path_ stays empty and the destructor removes nothing.
  if (::mkdtemp(buffer.data()) != nullptr)
    path_ = buffer.data();
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // With the error code, file system errors are not thrown out of the destructor.
  if (!path_.empty())
    std::filesystem::remove_all(path_, ignored);
}

bool PlainCopy(const std::filesystem::path& from, const std::filesystem::path& to, bool durable) {
  Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.Get() < 0)
    return false;
  Descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (target.Get() < 0)
    return false;
  // Aligned, as the document's own buffers are, so the floor does not pay
  // for a slow kernel copy that the document avoids.
  const AlignedBuffer buffer(64 * 1024);
  for (;;) {
    const ssize_t count = ::read(source.Get(), buffer.data(), buffer.size());
    if (count < 0)
      return false;
    if (count == 0)
      break;
    if (!WriteAll(target.Get(), buffer.data(), static_cast<std::size_t>(count)))
      return false;
  }
  if (durable && ::fsync(target.Get()) != 0)
    return false;
  // Closed by hand so that a failing close fails the copy; the destructor would drop that result.
  return target.Close();
}

bool ReferenceCopyByRanges(const Document& document, const std::filesystem::path& from,
                           const std::filesystem::path& to, Positioning positioning) {
  Result<std::unique_ptr<File>> file = RealFileSystem::Instance().OpenForReading(from);
  std::unique_ptr<TextWriter> writer = TextWriter::Open(RealFileSystem::Instance(), to);
  if (!file || !writer)
    return false;
  const auto reader = std::make_unique<TextReader>(std::move(*file));
  const auto seekToLine = [&](std::int32_t n) {
    if (positioning == Positioning::remembering) {
      reader->SeekToLine(n);
    } else {
      SeekToLineByRereading(*reader, n);
    }
  };
  std::string line;
  const auto copyLines = [&](std::int32_t count) {
    for (std::int32_t copied = 0; copied < count; ++copied) {
      if (!reader->GetLine(line) || !writer->PutText(line))
        return false;
    }
    return true;
  };
  if (!copyLines(document.FirstFunctionLine() - 1))
    return false;
  const FunctionList& list = document.List();
  for (int index = 0; index < list.Count(); ++index) {
    const FunctionRange& range = list.RangeAt(index);
    seekToLine(range.firstLine);
    if (!copyLines(range.lastLine - range.firstLine + 1))
      return false;
  }
  // The range copied last need not be the last in the file, so the trailer needs its own seek.
  seekToLine(document.LastFunctionLine() + 1);
  while (reader->GetLine(line)) {
    if (!writer->PutText(line))
      return false;
  }
  return writer->Sync() && writer->Close();
}

std::int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      std::int64_t kilobytes = 0;
      status >> kilobytes;
      // The field is in kilobytes: 2048 there returns 2097152.
      return kilobytes * 1024;
    }
  }
  return 0;
}

}  // namespace dravik::bench
