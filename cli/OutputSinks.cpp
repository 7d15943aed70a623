#include "OutputSinks.h"

#include <algorithm>
#include <utility>

namespace dravik::cli {

std::int64_t MemorySink::Read(std::span<char> /*buffer*/) {
  return -1;
}

bool MemorySink::Write(std::span<const char> data) {
  if (closed_) {
    return false;
  }
  bytes_.append(data.data(), data.size());
  return true;
}

bool MemorySink::SeekTo(std::int64_t /*offset*/) {
  return false;
}

bool MemorySink::Sync() {
  return !closed_;
}

bool MemorySink::Close() {
  if (closed_) {
    return false;
  }
  closed_ = true;
  return true;
}

ComparingSink::ComparingSink(std::unique_ptr<File> original) : original_(std::move(original)) {}

std::int64_t ComparingSink::Read(std::span<char> /*buffer*/) {
  return -1;
}

bool ComparingSink::Write(std::span<const char> data) {
  if (closed_) {
    return false;
  }
  if (different_ || readFailed_ || data.empty()) {
    return true;
  }
  chunk_.resize(data.size());
  const std::int64_t count = ReadOriginal(chunk_);
  if (count < 0) {
    readFailed_ = true;
    return true;
  }
  if (static_cast<std::size_t>(count) != data.size() ||
      !std::equal(data.begin(), data.end(), chunk_.begin())) {
    different_ = true;
  }
  return true;
}

bool ComparingSink::SeekTo(std::int64_t /*offset*/) {
  return false;
}

bool ComparingSink::Sync() {
  return !closed_;
}

bool ComparingSink::Close() {
  if (closed_) {
    return false;
  }
  closed_ = true;
  return true;
}

ComparingSink::Outcome ComparingSink::Finish() {
  if (!readFailed_ && !different_) {
    char extra = 0;
    const std::int64_t count = ReadOriginal(std::span<char>(&extra, 1));
    if (count < 0) {
      readFailed_ = true;
    } else if (count > 0) {
      different_ = true;
    }
  }
  if (readFailed_) {
    return Outcome::readFailed;
  }
  return different_ ? Outcome::different : Outcome::same;
}

std::int64_t ComparingSink::ReadOriginal(std::span<char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::int64_t count = original_->Read(buffer.subspan(filled));
    if (count < 0) {
      return -1;
    }
    if (count == 0) {
      break;
    }
    filled += static_cast<std::size_t>(count);
  }
  return static_cast<std::int64_t>(filled);
}

}  // namespace dravik::cli
