// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "AlignedBuffer.h"
#include "FileSystem.h"
#include "load/Fingerprint.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

namespace dravik {

// A file read whole into memory by a thread of its own, ahead of whoever
// reads it through this one: a TextReader finds its blocks in that memory
// (Held), waiting only for bytes that have not arrived yet, so the reading
// runs on a second core beside the scan. Afterwards the bytes can be
// taken, for a save that writes them in a new order without reading them
// again.
//
// Only the bytes up to the size the file had when it was opened are read
// ahead. Whatever lies past them, and a read after a failed or short read
// ahead, goes to the file itself once the thread has ended, as if this
// one were not there; a failed read ahead fails the read that reaches it.
class ReadAheadFile final : public File {
 public:
  // file read ahead up to size (its size when opened); where the memory or
  // the thread cannot be had, every read goes to the file itself.
  static std::unique_ptr<ReadAheadFile> Over(std::unique_ptr<File> file, std::int64_t size);
  ~ReadAheadFile() override;
  ReadAheadFile(const ReadAheadFile&) = delete;
  ReadAheadFile& operator=(const ReadAheadFile&) = delete;

  std::int64_t Read(std::span<char> buffer) override;
  std::span<const char> Held(std::int64_t offset, std::size_t most) override;
  bool Write(std::span<const char> data) override;
  bool SeekTo(std::int64_t offset) override;
  bool Sync() override;
  bool Close() override;
  std::intptr_t NativeHandle() const override;
  std::error_code Error() const override { return error_; }

  // The fingerprint of the bytes read ahead, taken by the thread as they
  // arrived, for a reader to complete with what lies past them (the
  // reader then needs no fingerprint of its own). Ends the reading ahead.
  RunningFingerprint& Fingerprint();
  // Every byte up to the size, where all of them arrived; else an empty
  // buffer. Ends the reading ahead; later reads go to the file itself.
  AlignedBuffer TakeBytes();

 private:
  ReadAheadFile(std::unique_ptr<File> file, AlignedBuffer bytes);
  void ReadAll();
  // Waits until the bytes up to end arrived or the thread has ended; how
  // far they go.
  std::int64_t WaitFor(std::int64_t end);
  // Ends the thread (cutting it short) and joins it: the file is this
  // one's alone again.
  void Stop();
  std::int64_t ReadPastHeld(std::span<char> buffer);
  // The file's own answer, with its reason kept where it failed.
  bool Answered(bool succeeded);

  std::unique_ptr<File> file_;
  AlignedBuffer bytes_;
  const std::int64_t size_;
  std::int64_t offset_ = 0;  // where the next Read starts
  std::error_code error_;
  RunningFingerprint fingerprint_;  // the thread's until it has ended

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::int64_t available_ = 0;  // bytes [0, available_) have arrived
  bool ended_ = false;          // the thread reads no more
  bool stopping_ = false;       // told to end early
  std::error_code failure_;     // why the read at available_ failed
  std::thread reader_;
};

}  // namespace dravik
