// SPDX-License-Identifier: BSD-2-Clause
#include "merge/ReplaceFile.h"

#include "save/SignalCleanup.h"
#include "save/TemporaryName.h"

#include <memory>
#include <vector>

namespace dravik::merge {
namespace {

using Step = ReplaceFailure::Step;

// The new file beside the old one, until it is renamed over it: removed
// when the replacement fails or a signal ends the program.
class NewFile {
 public:
  NewFile(FileSystem& fileSystem, Directory& directory)
      : fileSystem_(fileSystem), directory_(directory) {}
  ~NewFile() {
    if (file_)
      file_->Close();
    if (!name_.empty())
      (void)fileSystem_.Remove(directory_, name_);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Created exclusively, never through a link; a name someone else took is
  // tried again under another.
  std::error_code Create(const std::filesystem::path& beside) {
    const TemporaryName names(beside);
    Result<std::unique_ptr<File>> created = std::make_error_code(std::errc::file_exists);
    for (int attempt = 0; attempt < 8 && created.Error() == std::errc::file_exists; ++attempt) {
      const std::filesystem::path name = names.Fresh();
      created = fileSystem_.CreateExclusive(directory_, name);
      if (created)
        name_ = name;
    }
    if (!created)
      return created.Error();
    file_ = std::move(*created);
    removedOnSignal_.emplace(directory_, name_);
    return {};
  }

  File& Get() { return *file_; }
  const std::filesystem::path& Name() const { return name_; }
  // Closed, checked (a failed close is a failed write).
  bool Close() {
    const bool closed = file_->Close();
    return closed;
  }
  // Renamed over the name: no longer this object's to remove.
  void Renamed() {
    file_.reset();
    name_.clear();
    removedOnSignal_.reset();
  }

 private:
  FileSystem& fileSystem_;
  Directory& directory_;
  std::unique_ptr<File> file_;
  std::filesystem::path name_;
  std::optional<RemovedOnSignal> removedOnSignal_;
};

std::optional<ReplaceFailure> Failed(Step step, std::error_code reason) {
  return ReplaceFailure{step, reason};
}

std::optional<ReplaceFailure> Write(NewFile& file, std::span<const std::string_view> pieces) {
  std::vector<std::span<const char>> spans;
  spans.reserve(pieces.size());
  for (const std::string_view piece : pieces)
    spans.emplace_back(piece.data(), piece.size());
  File& written = file.Get();
  if (!written.WriteGathered(spans))
    return Failed(Step::write, written.Error());
  return std::nullopt;
}

}  // namespace

std::optional<ReplaceFailure> ReplaceFile(FileSystem& fileSystem, const std::filesystem::path& path,
                                          std::span<const std::string_view> pieces) {
  const std::filesystem::path target = fileSystem.ResolveLinks(path).ValueOr(path);
  const std::filesystem::path name = target.filename();
  Result<std::unique_ptr<Directory>> directory = fileSystem.OpenDirectory(target.parent_path());
  if (!directory)
    return Failed(Step::open, directory.Error());
  Result<std::unique_ptr<File>> original = fileSystem.OpenForSaving(**directory, name);
  if (!original)
    return Failed(Step::open, original.Error());
  NewFile file(fileSystem, **directory);
  if (const std::error_code error = file.Create(name))
    return Failed(Step::create, error);
  if (std::optional<ReplaceFailure> failure = Write(file, pieces))
    return failure;
  if (const std::error_code error = fileSystem.CopyAttributes(**original, file.Get()))
    return Failed(Step::attributes, error);
  // A write that fails only at the flush or the close is the classic
  // truncated file on a full disk: both count.
  if (!file.Get().Sync())
    return Failed(Step::write, file.Get().Error());
  if (!file.Close())
    return Failed(Step::write, file.Get().Error());
  // Windows renames no name that an open file holds.
  (*original)->Close();
  if (const std::error_code error = fileSystem.RenameReplacing(**directory, file.Name(), name))
    return Failed(Step::replace, error);
  file.Renamed();
  if (const std::error_code error = fileSystem.SyncDirectory(**directory))
    return Failed(Step::syncDirectory, error);
  return std::nullopt;
}

}  // namespace dravik::merge
