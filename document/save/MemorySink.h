// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <span>
#include <string>

namespace dravik {

// A write-only File that keeps what is written in memory, up to a limit;
// beyond it the write fails (and Overflowed says so).
class MemorySink final : public File {
 public:
  explicit MemorySink(std::size_t limit) : limit_(limit) {}

  std::int64_t Read(std::span<char> /*buffer*/) override { return -1; }
  bool Write(std::span<const char> data) override {
    if (overflowed_ || bytes_.size() + data.size() > limit_) {
      overflowed_ = true;
      return false;
    }
    bytes_.append(data.data(), data.size());
    return true;
  }
  bool SeekTo(std::int64_t /*offset*/) override { return false; }
  bool Sync() override { return true; }
  bool Close() override { return true; }

  const std::string& Bytes() const { return bytes_; }
  bool Overflowed() const { return overflowed_; }

 private:
  std::size_t limit_;
  std::string bytes_;
  bool overflowed_ = false;
};

}  // namespace dravik
