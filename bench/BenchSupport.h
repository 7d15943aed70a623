// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Document.h"
#include "Messages.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dravik::bench {

// A file descriptor, closed when the object goes.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0)
      ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return descriptor_; }
  bool Close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return ::close(descriptor) == 0;
  }

 private:
  int descriptor_;
};

// A fresh directory under the system's temporary directory (or under
// DRAVIK_BENCH_DIR when set, to measure another disk), removed with all it
// holds when the object goes. Empty path when it cannot be made.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The document's owner in a benchmark: nothing to offer, no caption; errors
// are kept so that a run that failed says why.
class ErrorListHost final : public DocumentHost {
 public:
  void UpdateCommands() override {}
  void SetCaption(const std::string&) override {}
  void ShowError(const Outcome& outcome) override {
    errors.push_back(messages::MessageOf(outcome));
  }
  // A note (a file system without locks) is no failure of the run.
  void ShowNote(const Outcome& /*outcome*/) override {}
  std::vector<std::string> errors;
};

// The floor: the file copied as raw bytes through a 64 KiB buffer into a new
// file, with an fsync before the close when durable. False on any failure.
bool PlainCopy(const std::filesystem::path& from, const std::filesystem::path& to, bool durable);

// How the reference copy positions the reader before each range.
enum class Positioning { rereadingFromTheStart, remembering };

// A reference, not the product: the save's copy by ranges (header, each
// listed range in list order, trailer) from `from` into a new file `to`, with
// fsync, written as a plain loop over TextReader and TextWriter so that the rereading
// SeekToLine can be put in place of the remembering one. It has no backup,
// no check of the file and none of the save's line-end mends (the generated
// forms need none). False on any failure.
bool ReferenceCopyByRanges(const Document& document, const std::filesystem::path& from,
                           const std::filesystem::path& to, Positioning positioning);

// Peak resident memory of this process so far in bytes (VmHWM), 0 if unknown.
std::int64_t PeakResidentBytes();

}  // namespace dravik::bench
