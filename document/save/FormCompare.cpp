// SPDX-License-Identifier: BSD-2-Clause
// Comparing what a save would write with the file as it stands, without
// writing anything: the answer for callers that must leave an unchanged file
// alone, or only report what a save would do.
#include "save/FormWriter.h"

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
  std::int64_t ReadOriginal(std::span<char> buffer) { return ReadFull(*original_, buffer); }

  std::unique_ptr<File> original_;
  std::vector<char> chunk_;
  bool different_ = false;
  bool readFailed_ = false;
};

}  // namespace

OutcomeOr<std::unique_ptr<File>> FormWriter::OpenCurrent(const std::filesystem::path& target) {
  Result<std::unique_ptr<File>> original = fileSystem_.OpenForReading(target);
  if (!original)
    return Outcome::Failed(Step::openCurrent, form_.path, original.Error());
  return std::move(*original);
}

// A save in the list's order would write the loaded bytes as they are: the
// list in file order with no gaps, every part of the file copying as it
// stands.
bool FormWriter::SavesTheLoadedBytes() const {
  if (!form_.layout.copiesAsItStands || saveWithdrawn_ ||
      static_cast<std::size_t>(list_.Count()) != form_.layout.rangeBytes.size())
    return false;
  for (int index = 0; index < list_.Count(); ++index) {
    if (list_.LoadedIndexOf(list_.RangeAt(index)) != index)
      return false;
  }
  return true;
}

// The copy of a save, into a sink that compares: the same path as Save and
// WriteTo, so the answer is about the bytes a save would write.
OutcomeOr<bool> FormWriter::WouldChange() {
  const OutcomeOr<std::filesystem::path> resolved = Target();
  const std::filesystem::path target = resolved ? *resolved : form_.path;
  if (SavesTheLoadedBytes())
    return CheckedUnchanged(target);
  if (const std::optional<bool> known = ChangeFromOrder(target))
    return *known;
  if (!resolved)
    return resolved.Failure();
  OutcomeOr<std::unique_ptr<File>> original = OpenCurrent(target);
  if (!original)
    return original.Failure();
  ComparingFile compared(std::move(*original));
  const OutcomeOr<RangeCopy::Result> result = CopyTo(compared, target);
  if (!result)
    return result.Failure();
  if (*result != RangeCopy::Result::readFailed) {
    compared.Finish();
    if (!compared.ReadFailed())
      return compared.Different();
  }
  return Outcome::Failed(Step::compareRead, form_.path,
                         compared.ReadFailed() ? compared.ReadError() : std::error_code());
}

// A save would write the bytes that were loaded: the file is unchanged
// exactly when it is still those bytes, which one read of it shows.
OutcomeOr<bool> FormWriter::CheckedUnchanged(const std::filesystem::path& target) {
  if (std::optional<Outcome> refusal = Refusal(target))
    return *refusal;
  OutcomeOr<std::unique_ptr<File>> original = OpenCurrent(target);
  if (!original)
    return original.Failure();
  RunningFingerprint fingerprint;
  TextReader reader(**original, TextFormat::defaultBlockSize, TextReader::Parts{&fingerprint});
  const std::optional<FileFingerprint> current = CompleteFingerprint(reader, fingerprint);
  if (!current)
    return Outcome::Failed(Step::compareRead, form_.path, (*original)->Error());
  if (!form_.fingerprint || *current != *form_.fingerprint)
    return Outcome::Failed(Step::changed, form_.path);
  return false;
}

namespace {

// Whether the bytes at two places of a file are the same, up to the
// shorter's length; nullopt when a read fails.
std::optional<bool> SamePrefix(File& file, const ScatteredCopy::Piece& left,
                               const ScatteredCopy::Piece& right) {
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

// The parts in written order against the parts the file holds at the same
// places, as long as those places agree.
std::optional<bool> PartsDiffer(File& file, const std::vector<ScatteredCopy::Piece>& written) {
  std::vector<ScatteredCopy::Piece> inFile = written;
  std::stable_sort(inFile.begin(), inFile.end(),
                   [](const ScatteredCopy::Piece& left, const ScatteredCopy::Piece& right) {
                     return left.offset < right.offset;
                   });
  for (std::size_t index = 0; index < inFile.size(); ++index) {
    const ScatteredCopy::Piece& put = written[index];
    const ScatteredCopy::Piece& there = inFile[index];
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

}  // namespace

// Every part copies as it stands, so the written file is the parts in list
// order: bytes between ranges in the file are dropped, which changes it;
// else it changes exactly where a part stands in place of another that is
// not alike. Only parts out of file order are read, and only until the
// first difference. The file must still be the one loaded (which file, its
// size and time), or only the copy can tell.
std::optional<bool> FormWriter::ChangeFromOrder(const std::filesystem::path& target) {
  const std::optional<std::vector<ScatteredCopy::Piece>> written = CopiedPieces();
  if (!written)
    return std::nullopt;
  const std::unique_ptr<File> file = OpenAsLoaded(target);
  if (!file)
    return std::nullopt;
  std::int64_t total = 0;
  for (const ScatteredCopy::Piece& piece : *written)
    total += piece.length;
  if (total != form_.fingerprint->size)
    return true;
  return PartsDiffer(*file, *written);
}

// The file at the path the load read, when it is still the one loaded:
// the same file, size and modification time; null where it may not be, or
// a save would refuse it (the copy then tells why).
std::unique_ptr<File> FormWriter::OpenAsLoaded(const std::filesystem::path& target) {
  const std::optional<FileStatus>& loaded = form_.identity;
  if (!loaded || !form_.fingerprint || Refusal(target))
    return nullptr;
  Result<std::unique_ptr<File>> file = fileSystem_.OpenForReading(target);
  if (!file)
    return nullptr;
  const Result<FileStatus> status = fileSystem_.Status(**file);
  if (!status || !status->SameFileAs(*loaded) || status->size != loaded->size ||
      status->modified != loaded->modified || status->size != form_.fingerprint->size)
    return nullptr;
  return std::move(*file);
}

SavePlan FormWriter::Plan(bool mustKnowUnchanged) {
  const bool dividesDifferently = WouldDivideDifferently();
  if (!mustKnowUnchanged && !dividesDifferently)
    return {SavePlan::Kind::writes, {}};
  const OutcomeOr<bool> wouldChange = WouldChange();
  if (!wouldChange)
    return {SavePlan::Kind::refused, wouldChange.Failure()};
  if (!*wouldChange)
    return {SavePlan::Kind::unchanged, {}};
  if (dividesDifferently)
    return {SavePlan::Kind::refused, Outcome::Refused(Step::dividesDifferently, form_.path)};
  return {SavePlan::Kind::writes, {}};
}

Outcome FormWriter::CopyCurrentTo(File& sink) {
  const std::filesystem::path target = fileSystem_.ResolveLinks(form_.path).ValueOr(form_.path);
  OutcomeOr<std::unique_ptr<File>> original = OpenCurrent(target);
  if (!original)
    return original.Failure();
  std::vector<char> block(TextFormat::defaultBlockSize);
  for (;;) {
    const std::int64_t count = (*original)->Read(block);
    if (count < 0)
      return Outcome::Failed(Step::compareRead, form_.path, (*original)->Error());
    if (count == 0)
      return Outcome::Success();
    if (!sink.Write(std::span<const char>(block.data(), static_cast<std::size_t>(count))))
      return Outcome::Failed(Step::none, form_.path);
  }
}

}  // namespace dravik
