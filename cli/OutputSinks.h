// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"
#include "save/MemorySink.h"

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace dravik::cli {

// A write-only File that passes every byte on to an output stream as it
// comes, so that memory stays bounded whatever the size of the file. A
// failed write of the stream is kept (with the system's reason) rather than
// reported as a failed write, so that it never reads as a failed save; the
// bytes after it are dropped; a reader that has gone ends the program
// quietly (EndForClosedPipe). Reading and seeking fail.
class StreamSink final : public File {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}

  std::int64_t Read(std::span<char> buffer) override;
  bool Write(std::span<const char> data) override;
  bool SeekTo(std::int64_t offset) override;
  bool Sync() override;
  bool Close() override;

  bool Failed() const { return failed_; }
  const std::string& Reason() const { return reason_; }

 private:
  void Check();

  std::ostream& out_;
  bool failed_ = false;
  std::string reason_;
};

}  // namespace dravik::cli
