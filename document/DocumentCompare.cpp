// SPDX-License-Identifier: BSD-2-Clause
// Comparing what a save would write with the file as it stands, without
// writing anything: the answer for callers that must leave an unchanged file
// alone, or only report what a save would do.
#include "Document.h"

#include "Messages.h"
#include "PathText.h"

#include <algorithm>
#include <vector>

namespace dravik {
namespace {

// Takes what the copy writes and compares it with the bytes of the file as
// they arrive, keeping neither. The first difference fails the write, which
// ends the copy there: the rest cannot make the bytes equal again.
class ComparingFile final : public File {
 public:
  explicit ComparingFile(std::unique_ptr<File> original) : original_(std::move(original)) {}

  std::int64_t Read(std::span<char> /*buffer*/) override { return -1; }
  bool Write(std::span<const char> data) override {
    if (different_ || readFailed_)
      return false;
    chunk_.resize(data.size());
    const std::int64_t count = ReadOriginal(chunk_);
    if (count < 0) {
      readFailed_ = true;
      return false;
    }
    if (static_cast<std::size_t>(count) != data.size() ||
        !std::equal(data.begin(), data.end(), chunk_.begin())) {
      different_ = true;
      return false;
    }
    return true;
  }
  bool SeekTo(std::int64_t /*offset*/) override { return false; }
  bool Sync() override { return true; }
  bool Close() override { return true; }

  // Once everything was written: the original must end there too.
  void Finish() {
    if (different_ || readFailed_)
      return;
    char extra = 0;
    const std::int64_t count = ReadOriginal(std::span<char>(&extra, 1));
    readFailed_ = count < 0;
    different_ = count > 0;
  }
  bool Different() const { return different_; }
  bool ReadFailed() const { return readFailed_; }
  std::error_code ReadError() const { return original_->Error(); }

 private:
  // Exactly buffer.size() bytes unless the original ends first; -1 on error.
  std::int64_t ReadOriginal(std::span<char> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      const std::int64_t count = original_->Read(buffer.subspan(filled));
      if (count < 0)
        return -1;
      if (count == 0)
        break;
      filled += static_cast<std::size_t>(count);
    }
    return static_cast<std::int64_t>(filled);
  }

  std::unique_ptr<File> original_;
  std::vector<char> chunk_;
  bool different_ = false;
  bool readFailed_ = false;
};

}  // namespace

std::unique_ptr<File> Document::OpenCurrentForReading() {
  const std::filesystem::path target = fileSystem_.ResolveLinks(filePath).ValueOr(filePath);
  Result<std::unique_ptr<File>> original = fileSystem_.OpenForReading(target);
  if (!original) {
    host_.ShowFailure(
        messages::Format(messages::openFailedOnSave, {NamePart(filePath), ExtensionPart(filePath)}),
        original.Error());
    return nullptr;
  }
  return std::move(*original);
}

// The copy of a save, into a sink that compares: the same path as SaveFile
// and WriteTo, so the answer is about the bytes a save would write.
std::optional<bool> Document::WouldChange() {
  if (!fileLoaded)
    return std::nullopt;
  if (SavesTheLoadedBytes())
    return CheckedUnchanged();
  if (const std::optional<bool> known = ChangeFromOrder())
    return known;
  std::unique_ptr<File> original = OpenCurrentForReading();
  if (!original)
    return std::nullopt;
  ComparingFile compared(std::move(original));
  const std::optional<RangeCopy::Result> result = CopyTo(compared);
  if (!result)
    return std::nullopt;
  std::optional<bool> answer;
  if (*result != RangeCopy::Result::readFailed) {
    compared.Finish();
    if (!compared.ReadFailed())
      answer = compared.Different();
  }
  if (!answer) {
    host_.ShowFailure(messages::Format(messages::compareReadFailed,
                                       {NamePart(filePath), ExtensionPart(filePath)}),
                      compared.ReadFailed() ? compared.ReadError() : std::error_code());
  }
  return answer;
}

// A save would write the bytes that were loaded: the file is unchanged
// exactly when it is still those bytes, which one read of it shows.
std::optional<bool> Document::CheckedUnchanged() {
  const std::filesystem::path target = fileSystem_.ResolveLinks(filePath).ValueOr(filePath);
  if (std::optional<std::string> refusal = Refusal(target)) {
    host_.ShowError(*refusal);
    return std::nullopt;
  }
  std::unique_ptr<File> original = OpenCurrentForReading();
  if (!original)
    return std::nullopt;
  RunningFingerprint fingerprint;
  TextReader reader(*original, TextFormat::defaultBlockSize, TextReader::Parts{&fingerprint});
  const std::optional<FileFingerprint> current = CompleteFingerprint(reader, fingerprint);
  if (!current) {
    host_.ShowFailure(messages::Format(messages::compareReadFailed,
                                       {NamePart(filePath), ExtensionPart(filePath)}),
                      original->Error());
    return std::nullopt;
  }
  if (!loadedFingerprint_ || *current != *loadedFingerprint_) {
    host_.ShowError(
        messages::Format(messages::changedOnDisk, {NamePart(filePath), ExtensionPart(filePath)}));
    return std::nullopt;
  }
  return false;
}

namespace {

// Whether the bytes at two places of a file are the same, up to the
// shorter's length; nullopt when a read fails.
std::optional<bool> SamePrefix(File& file, const RangeGather::Piece& left,
                               const RangeGather::Piece& right) {
  constexpr std::int64_t block = 64 * 1024;
  std::vector<char> leftBytes(static_cast<std::size_t>(block));
  std::vector<char> rightBytes(static_cast<std::size_t>(block));
  const std::int64_t length = std::min(left.length, right.length);
  for (std::int64_t done = 0; done < length; done += block) {
    const auto count = static_cast<std::size_t>(std::min(block, length - done));
    const std::span<char> leftSpan(leftBytes.data(), count);
    const std::span<char> rightSpan(rightBytes.data(), count);
    if (file.ReadScatteredAt(left.offset + done, std::span(&leftSpan, 1)) !=
            static_cast<std::int64_t>(count) ||
        file.ReadScatteredAt(right.offset + done, std::span(&rightSpan, 1)) !=
            static_cast<std::int64_t>(count))
      return std::nullopt;
    if (!std::equal(leftSpan.begin(), leftSpan.end(), rightSpan.begin()))
      return false;
  }
  return true;
}

}  // namespace

// Every part copies as it stands, so the written file is the parts in list
// order: bytes between ranges in the file are dropped, which changes it;
// else it changes exactly where a part stands in place of another that is
// not alike. Only parts out of file order are read, and only until the
// first difference. The file must still be the one loaded (which file, its
// size and time), or only the copy can tell.
std::optional<bool> Document::ChangeFromOrder() {
  const std::optional<std::vector<RangeGather::Piece>> written = CopiedPieces();
  if (!written)
    return std::nullopt;
  const std::unique_ptr<File> file = OpenAsLoaded();
  if (!file)
    return std::nullopt;
  std::int64_t total = 0;
  for (const RangeGather::Piece& piece : *written)
    total += piece.length;
  if (total != loadedFingerprint_->size)
    return true;
  return PartsDiffer(*file, *written);
}

// The file at the path the load read, when it is still the one loaded:
// the same file, size and modification time; null where it may not be, or
// a save would refuse it (the copy then tells the user).
std::unique_ptr<File> Document::OpenAsLoaded() {
  const std::filesystem::path target = fileSystem_.ResolveLinks(filePath).ValueOr(filePath);
  if (!loadedStatus_ || !loadedFingerprint_ || Refusal(target))
    return nullptr;
  Result<std::unique_ptr<File>> file = fileSystem_.OpenForReading(target);
  if (!file)
    return nullptr;
  const Result<FileStatus> status = fileSystem_.Status(**file);
  if (!status || !status->SameFileAs(*loadedStatus_) || status->size != loadedStatus_->size ||
      status->modified != loadedStatus_->modified || status->size != loadedFingerprint_->size)
    return nullptr;
  return std::move(*file);
}

// The parts in written order against the parts the file holds at the same
// places, as long as those places agree.
std::optional<bool> Document::PartsDiffer(File& file,
                                          const std::vector<RangeGather::Piece>& written) {
  std::vector<RangeGather::Piece> inFile = written;
  std::stable_sort(inFile.begin(), inFile.end(),
                   [](const RangeGather::Piece& left, const RangeGather::Piece& right) {
                     return left.offset < right.offset;
                   });
  for (std::size_t index = 0; index < inFile.size(); ++index) {
    const RangeGather::Piece& put = written[index];
    const RangeGather::Piece& there = inFile[index];
    if (put.offset == there.offset)
      continue;
    const std::optional<bool> alike = SamePrefix(file, put, there);
    if (!alike)
      return std::nullopt;
    if (!*alike)
      return true;
    if (put.length != there.length)
      return std::nullopt;  // one begins like the other: the copy tells
  }
  return false;
}

bool Document::WouldDivideDifferently() const {
  return fileLoaded && !ListDescribesWrittenOrder();
}

bool Document::CopyCurrentTo(File& sink) {
  std::unique_ptr<File> original = OpenCurrentForReading();
  if (!original)
    return false;
  std::vector<char> block(TextFormat::defaultBlockSize);
  for (;;) {
    const std::int64_t count = original->Read(block);
    if (count < 0) {
      host_.ShowFailure(messages::Format(messages::compareReadFailed,
                                         {NamePart(filePath), ExtensionPart(filePath)}),
                        original->Error());
      return false;
    }
    if (count == 0)
      return true;
    if (!sink.Write(std::span<const char>(block.data(), static_cast<std::size_t>(count))))
      return false;
  }
}

}  // namespace dravik
