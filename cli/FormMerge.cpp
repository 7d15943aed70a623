// SPDX-License-Identifier: BSD-2-Clause
#include "FormMerge.h"

#include "AlignedBuffer.h"
#include "CliTexts.h"
#include "ConsoleIo.h"
#include "GitConfig.h"
#include "PathText.h"
#include "ProblemLine.h"
#include "merge/FormMerge.h"
#include "merge/ReplaceFile.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace dravik::cli {
namespace {

using merge::ConflictStyle;
using Step = merge::ReplaceFailure::Step;

// A side's bytes in memory: the file mapped, or read into a buffer.
struct SideBytes {
  std::unique_ptr<File> mappedFile;  // keeps its mapping
  std::span<const char> mapped;
  AlignedBuffer buffer;
  std::size_t size = 0;
  std::string_view View() const {
    return mapped.empty() ? std::string_view(buffer.data(), size)
                          : std::string_view(mapped.data(), mapped.size());
  }
};

// All of a side: the file mapped where the system maps it (its pages as
// they stand in the page cache: nothing to copy, no fresh memory to fill),
// else in one read into a buffer of its size (uninitialised, on huge pages
// where it is large), grown should the file have grown; or nullopt and the
// reason told.
std::optional<SideBytes> ReadSide(FileSystem& fileSystem, const std::string& name,
                                  std::string_view shown, std::ostream& errors) {
  Result<std::unique_ptr<File>> file = fileSystem.OpenForReading(PathFromUtf8(name));
  if (!file) {
    ReportProblem(errors, shown, texts::openFileFailed, ReasonText(file.Error()));
    return std::nullopt;
  }
  SideBytes side;
  side.mapped = (*file)->MapAll();
  if (!side.mapped.empty()) {
    side.mappedFile = std::move(*file);
    return side;
  }
  const Result<FileStatus> status = fileSystem.Status(**file);
  side.buffer = AlignedBuffer(status ? static_cast<std::size_t>(status->size) + 1 : 65536);
  for (;;) {
    if (side.size == side.buffer.size()) {
      AlignedBuffer larger(side.buffer.size() * 2);
      std::copy_n(side.buffer.data(), side.size, larger.data());
      side.buffer = std::move(larger);
    }
    const std::int64_t count = (*file)->Read(side.buffer.Span().subspan(side.size));
    if (count < 0) {
      ReportProblem(errors, shown, texts::readListFailed, ReasonText((*file)->Error()));
      return std::nullopt;
    }
    if (count == 0)
      return side;
    side.size += static_cast<std::size_t>(count);
  }
}

ConflictStyle StyleNamed(std::string_view name) {
  if (name == "diff3")
    return ConflictStyle::diff3;
  if (name == "zdiff3")
    return ConflictStyle::zdiff3;
  return ConflictStyle::merge;
}

ConflictStyle StyleOf(const Invocation::Merge& options) {
  if (options.style) {
    switch (*options.style) {
      case Invocation::ConflictStyle::diff3:
        return ConflictStyle::diff3;
      case Invocation::ConflictStyle::zdiff3:
        return ConflictStyle::zdiff3;
      case Invocation::ConflictStyle::merge:
        break;
    }
    return ConflictStyle::merge;
  }
  // git's own setting, as git merge-file would take it.
  const std::optional<std::string> configured = GitConflictStyle();
  return configured ? StyleNamed(*configured) : ConflictStyle::merge;
}

// -L in turn ours, base, theirs; else each side's word, with the form's
// path after it where git gave one.
merge::ConflictMarkers MarkersOf(const Invocation::Merge& options) {
  merge::ConflictMarkers markers;
  markers.size = options.markerSize;
  markers.style = StyleOf(options);
  std::array<std::string*, 3> labels{&markers.ours, &markers.base, &markers.theirs};
  for (std::size_t index = 0; index < labels.size(); ++index) {
    if (index < options.labels.size())
      *labels[index] = options.labels[index];
    else if (!options.path.empty())
      *labels[index] += ":" + options.path;
  }
  return markers;
}

std::string_view StepMessage(Step step) {
  switch (step) {
    case Step::open:
      return texts::openFileFailed;
    case Step::create:
      return texts::mergeCreateFailed;
    case Step::write:
      return texts::writeFileFailed;
    case Step::attributes:
      return texts::mergeAttributesFailed;
    case Step::replace:
      return texts::mergeReplaceFailed;
    case Step::syncDirectory:
      return texts::mergeSyncFailed;
  }
  return texts::writeFileFailed;
}

void ReportReplaceFailure(std::ostream& errors, std::string_view shown,
                          const merge::ReplaceFailure& failure) {
  std::string message(StepMessage(failure.step));
  if (failure.step != Step::syncDirectory)
    message += texts::oursLeft;
  ReportProblem(errors, shown, message, failure.reason ? ReasonText(failure.reason) : "");
}

}  // namespace

ExitStatus RunMerge(FileSystem& fileSystem, const Invocation& invocation, std::ostream& errors) {
  const std::vector<std::string>& files = invocation.files;
  const Invocation::Merge& options = invocation.merge;
  const std::string& ours = files[1];
  // A side is named by the form's path where git gave it; its own
  // temporary name says nothing to the user.
  const auto shown = [&](const std::string& name) -> std::string_view {
    return options.path.empty() ? std::string_view(name) : std::string_view(options.path);
  };
  std::array<std::optional<SideBytes>, 3> sides;
  for (std::size_t index = 0; index < sides.size(); ++index) {
    sides[index] = ReadSide(fileSystem, files[index], shown(files[index]), errors);
    if (!sides[index])
      return ExitStatus::failure;
  }
  const merge::MergeResult result =
      merge::Merge({sides[0]->View(), sides[1]->View(), sides[2]->View()}, MarkersOf(options));
  if (result.kind == merge::MergeResult::Kind::binary) {
    ReportProblem(errors, shown(ours), texts::mergeBinary);
    return ExitStatus::changesFound;
  }
  if (result.kind == merge::MergeResult::Kind::merged) {
    if (const std::optional<merge::ReplaceFailure> failure =
            merge::ReplaceFile(fileSystem, PathFromUtf8(ours), result.output.Pieces())) {
      ReportReplaceFailure(errors, shown(ours), *failure);
      return ExitStatus::failure;
    }
  }
  if (result.bothReordered)
    ReportProblem(errors, shown(ours), texts::bothReordered);
  return result.clean ? ExitStatus::success : ExitStatus::changesFound;
}

}  // namespace dravik::cli
