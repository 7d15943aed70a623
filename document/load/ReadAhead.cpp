// SPDX-License-Identifier: BSD-2-Clause
#include "load/ReadAhead.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace dravik {
namespace {

// The first read is small, so the scan can start at once; the later ones
// grow to a size a system call reads at full speed.
constexpr std::int64_t firstReadBytes = std::int64_t{64} * 1024;
constexpr std::int64_t largestReadBytes = std::int64_t{1024} * 1024;

}  // namespace

std::unique_ptr<ReadAheadFile> ReadAheadFile::Over(std::unique_ptr<File> file, std::int64_t size) {
  AlignedBuffer bytes;
  try {
    // A failed allocation leaves the buffer empty, and size_ is taken from the buffer, so no
    // thread is started below.
    bytes = AlignedBuffer(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  } catch (const std::bad_alloc&) {
    // Without the memory there is nothing to read ahead into.
  }
  std::unique_ptr<ReadAheadFile> ahead(new ReadAheadFile(std::move(file), std::move(bytes)));
  if (ahead->size_ > 0) {
    try {
      // Started only once the object is fully built. The raw pointer stays good because the
      // destructor joins the thread before any member goes.
      ahead->reader_ = std::thread([reader = ahead.get()] { reader->ReadAll(); });
    } catch (const std::system_error&) {
      // No thread will ever set this, and without it WaitFor would wait forever.
      ahead->ended_ = true;
    }
  } else {
    ahead->ended_ = true;
  }
  return ahead;
}

ReadAheadFile::ReadAheadFile(std::unique_ptr<File> file, AlignedBuffer bytes)
    : file_(std::move(file)),
      bytes_(std::move(bytes)),
      size_(static_cast<std::int64_t>(bytes_.size())) {}

ReadAheadFile::~ReadAheadFile() {
  Stop();
}

void ReadAheadFile::ReadAll() {
  std::int64_t batch = firstReadBytes;
  for (std::int64_t offset = 0; offset < size_;) {
    const auto wanted = static_cast<std::size_t>(std::min(batch, size_ - offset));
    const std::span<char> into(bytes_.data() + offset, wanted);
    // Read without the lock: bytes from available_ on are the thread's alone until available_
    // moves past them under the mutex.
    const std::int64_t count = file_->ReadScatteredAt(offset, std::span(&into, 1));
    bool last = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (count < 0) {
        failure_ = file_->Error() ? file_->Error() : std::make_error_code(std::errc::io_error);
        // available_ stays at offset, so the bytes before the failure can still be read.
        break;
      }
      available_ = offset + count;
      // The file is shorter than it was, or nobody waits any more.
      last = static_cast<std::size_t>(count) < wanted || stopping_;
    }
    arrived_.notify_all();
    // Hashed while the scan already reads them.
    fingerprint_.Saw(offset, into.first(static_cast<std::size_t>(count)));
    if (last)
      break;
    offset += count;
    // Batches run 64, 128, 256, 512 and then 1024 KiB.
    batch = std::min(batch * 2, largestReadBytes);
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, or a waiter could test it just before and then sleep through the last
    // notify.
    ended_ = true;
  }
  arrived_.notify_all();
}

std::int64_t ReadAheadFile::WaitFor(std::int64_t end) {
  std::unique_lock<std::mutex> lock(mutex_);
  arrived_.wait(lock, [&] { return available_ >= end || ended_; });
  return available_;
}

void ReadAheadFile::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // A second call finds nothing to join, so every method that needs the file can call this first.
  // A read under way is finished, not broken off.
  if (reader_.joinable())
    reader_.join();
}

std::span<const char> ReadAheadFile::Held(std::int64_t offset, std::size_t most) {
  if (offset < 0 || offset >= static_cast<std::int64_t>(bytes_.size()) || most == 0)
    return {};
  // most is cut to the buffer's size before the addition, so a huge request cannot overflow. With
  // 100 bytes held, offset 90 and most 50 give 100.
  const std::int64_t wanted =
      std::min(offset + static_cast<std::int64_t>(std::min<std::size_t>(most, bytes_.size())),
               static_cast<std::int64_t>(bytes_.size()));
  // More than wanted may have arrived, or less if the thread ended early: had it ended at 95 in
  // that example, 5 bytes are returned.
  const std::int64_t end = std::min(WaitFor(wanted), wanted);
  if (end <= offset)
    return {};
  return {bytes_.data() + offset, static_cast<std::size_t>(end - offset)};
}

std::int64_t ReadAheadFile::Read(std::span<char> buffer) {
  if (buffer.empty())
    return 0;
  const std::span<const char> held = Held(offset_, buffer.size());
  if (!held.empty()) {
    std::memcpy(buffer.data(), held.data(), held.size());
    offset_ += static_cast<std::int64_t>(held.size());
    return static_cast<std::int64_t>(held.size());
  }
  // Nothing held inside the buffer means the thread ended before offset_. A failure is reported
  // here; after a short read the file itself is asked.
  if (offset_ < static_cast<std::int64_t>(bytes_.size())) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) {
      error_ = failure_;
      return -1;
    }
  }
  return ReadPastHeld(buffer);
}

std::int64_t ReadAheadFile::ReadPastHeld(std::span<char> buffer) {
  // The thread must be gone before the file is moved or read from here.
  Stop();
  if (!file_->SeekTo(offset_)) {
    error_ = file_->Error();
    return -1;
  }
  const std::int64_t count = file_->Read(buffer);
  if (count < 0)
    error_ = file_->Error();
  else
    offset_ += count;
  return count;
}

RunningFingerprint& ReadAheadFile::Fingerprint() {
  Stop();
  return fingerprint_;
}

AlignedBuffer ReadAheadFile::TakeBytes() {
  Stop();
  // Read without the lock, as the thread has been joined. A short read without an error also
  // counts as not whole.
  const bool whole = available_ == size_ && !failure_;
  AlignedBuffer taken = std::move(bytes_);
  return whole ? std::move(taken) : AlignedBuffer();
}

bool ReadAheadFile::Write(std::span<const char> data) {
  Stop();
  // offset_ moves on only when both the seek and the write succeed.
  if (!Answered(file_->SeekTo(offset_) && file_->Write(data)))
    return false;
  offset_ += static_cast<std::int64_t>(data.size());
  return true;
}

bool ReadAheadFile::SeekTo(std::int64_t offset) {
  if (offset < 0) {
    error_ = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  // Only noted here: the file itself is positioned just before it is read or written, so a seek
  // need not end the thread.
  offset_ = offset;
  return true;
}

bool ReadAheadFile::Sync() {
  Stop();
  return Answered(file_->Sync());
}

bool ReadAheadFile::Close() {
  // The thread may still be reading the file, so it is joined before the file closes.
  Stop();
  return Answered(file_->Close());
}

bool ReadAheadFile::Answered(bool succeeded) {
  if (!succeeded)
    error_ = file_->Error();
  return succeeded;
}

std::intptr_t ReadAheadFile::NativeHandle() const {
  return file_->NativeHandle();
}

}  // namespace dravik
