// SPDX-License-Identifier: BSD-2-Clause
#include "OutputSinks.h"

#include "ConsoleIo.h"

namespace dravik::cli {

std::int64_t StreamSink::Read(std::span<char> /*buffer*/) {
  return -1;
}

// Returns true even when the stream failed; callers learn of that from Failed and Reason.
bool StreamSink::Write(std::span<const char> data) {
  if (failed_)
    return true;
  ForgetStreamFailure();
  out_.write(data.data(), static_cast<std::streamsize>(data.size()));
  Check();
  return true;
}

bool StreamSink::SeekTo(std::int64_t /*offset*/) {
  return false;
}

bool StreamSink::Sync() {
  return true;
}

// Buffered bytes may fail only when flushed, so Failed is final only after this.
bool StreamSink::Close() {
  if (!failed_) {
    ForgetStreamFailure();
    out_.flush();
    Check();
  }
  return true;
}

// A closed pipe is dealt with before any reason is stored; without a known reason, reason_ stays
// empty.
void StreamSink::Check() {
  if (out_)
    return;
  failed_ = true;
  const std::error_code reason = StreamFailure();
  if (IsClosedPipe(reason))
    EndForClosedPipe();
  if (reason)
    reason_ = ReasonText(reason);
}

}  // namespace dravik::cli
