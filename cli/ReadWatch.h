// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <memory>
#include <span>

namespace dravik::cli {

// Forwards every call, and notes whether a read of a file opened through
// it failed: a load that found no function because a read failed has not
// read the whole file, and must not pass for a form without functions.
class ReadWatch final : public ForwardingFileSystem {
 public:
  explicit ReadWatch(FileSystem& inner) : ForwardingFileSystem(inner) {}

  bool ReadFailed() const { return readFailed_; }

  Result<std::unique_ptr<File>> OpenForReading(const Path& path) override {
    Result<std::unique_ptr<File>> file = Inner().OpenForReading(path);
    if (!file)
      return file;
    return std::unique_ptr<File>(std::make_unique<WatchedFile>(std::move(*file), readFailed_));
  }

 private:
  class WatchedFile final : public File {
   public:
    WatchedFile(std::unique_ptr<File> file, bool& readFailed)
        : file_(std::move(file)), readFailed_(readFailed) {}

    std::int64_t Read(std::span<char> buffer) override {
      const std::int64_t count = file_->Read(buffer);
      if (count < 0)
        readFailed_ = true;
      return count;
    }
    std::int64_t ReadScatteredAt(std::int64_t offset,
                                 std::span<const std::span<char>> buffers) override {
      const std::int64_t count = file_->ReadScatteredAt(offset, buffers);
      if (count < 0)
        readFailed_ = true;
      return count;
    }
    bool Write(std::span<const char> data) override { return file_->Write(data); }
    bool SeekTo(std::int64_t offset) override { return file_->SeekTo(offset); }
    bool Sync() override { return file_->Sync(); }
    bool Close() override { return file_->Close(); }
    std::intptr_t NativeHandle() const override { return file_->NativeHandle(); }
    std::error_code Error() const override { return file_->Error(); }

   private:
    std::unique_ptr<File> file_;
    bool& readFailed_;
  };

  bool readFailed_ = false;
};

}  // namespace dravik::cli
