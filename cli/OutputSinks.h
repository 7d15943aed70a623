#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace dravik::cli {

// A write-only File that keeps every byte written to it in memory, so that
// output reaches standard output only once the whole save has succeeded and
// a refused or failed save prints nothing. Reading and seeking fail.
class MemorySink final : public File {
 public:
  std::int64_t Read(std::span<char> buffer) override;
  bool Write(std::span<const char> data) override;
  bool SeekTo(std::int64_t offset) override;
  bool Sync() override;
  bool Close() override;

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  bool closed_ = false;
};

// A write-only File that compares what is written to it with the bytes of
// another file as they arrive, without keeping either. Writes succeed
// whatever they hold, so a difference never looks like a failed save; a
// read error of the compared file is kept apart from a difference.
class ComparingSink final : public File {
 public:
  explicit ComparingSink(std::unique_ptr<File> original);

  std::int64_t Read(std::span<char> buffer) override;
  bool Write(std::span<const char> data) override;
  bool SeekTo(std::int64_t offset) override;
  bool Sync() override;
  bool Close() override;

  enum class Outcome { same, different, readFailed };
  // Call once everything was written: also checks that the original has no
  // bytes beyond those written.
  Outcome Finish();

 private:
  // Reads exactly buffer.size() bytes unless the original ends first; the
  // count read, or -1 on a read error.
  std::int64_t ReadOriginal(std::span<char> buffer);

  std::unique_ptr<File> original_;
  std::string chunk_;
  bool different_ = false;
  bool readFailed_ = false;
  bool closed_ = false;
};

}  // namespace dravik::cli
