// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <string>
#include <utility>

namespace dravik {

// A File that keeps what is written to it in memory and reads it back from
// the start: a sink for output that must touch no disk.
class MemoryFile final : public File {
 public:
  MemoryFile() = default;
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}

  std::int64_t Read(std::span<char> buffer) override;
  bool Write(std::span<const char> data) override;
  bool SeekTo(std::int64_t offset) override;
  bool Sync() override { return !closed_; }
  bool Close() override;

  const std::string& Bytes() const { return bytes_; }
  bool Closed() const { return closed_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
  bool closed_ = false;
};

}  // namespace dravik
