// SPDX-License-Identifier: BSD-2-Clause
#include "FormFiles.h"

#include "CommandLine.h"
#include "ConsoleIo.h"
#include "PathText.h"
#include "SystemReason.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace dravik::cli {
namespace {

// Turns a command's arguments into a flat list of files, and lets a file found in a directory be
// opened again by the route that led to it. FilesOf passes plain names through and gives each
// directory argument to a Walk, which descends through open Directory objects and records the
// chain of names down to each match. FoundFileSystem later enters the same chain from the top
// instead of resolving the joined path afresh.
std::string GenericUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// A folder that stopped being one, or became a link, after it was listed:
// it is not entered, as a link would not have been.
bool SwappedAway(std::error_code error) {
  return error == std::errc::too_many_symbolic_link_levels || error == std::errc::not_a_directory ||
         NamesNothing(error);
}

struct Found {
  std::string relative;  // the path under the argument, for the order
  std::vector<std::filesystem::path> below;
};

class Walk {
 public:
  Walk(FileSystem& fileSystem, const std::string& shownTop, const DirectoryProblem& problem)
      : fileSystem_(fileSystem), shownTop_(shownTop), problem_(problem) {}

  // Adds the forms in directory and below it, whose names from the top
  // are below.
  void Enter(Directory& directory, std::vector<std::filesystem::path>& below) {
    Result<std::vector<std::filesystem::path>> names = fileSystem_.Names(directory);
    if (!names) {
      Report(below, names.Error());
      return;
    }
    for (const std::filesystem::path& name : *names) {
      const Result<EntryKind> kind = fileSystem_.KindOf(directory, name);
      if (!kind)
        continue;
      // below is one vector shared by the whole recursion, pushed and popped around each entry.
      // Leaving the loop body between the two would put a stray name into the paths of later
      // files.
      below.push_back(name);
      // Only folders met on the way are tested for the dot: forms/.old is passed over, while .old
      // given as the argument itself is walked.
      if (*kind == EntryKind::directory && !Utf8(name).starts_with('.'))
        EnterBelow(directory, below);
      else if (*kind == EntryKind::file && IsFormFileName(Utf8(name)))
        found_.push_back(Found{GenericUtf8(Joined(below)), below});
      below.pop_back();
    }
  }

  std::vector<Found> Take() {
    // Whole relative paths are compared, not level by level, so a-b.wxf comes before a/b.wxf: '-'
    // is 0x2D and '/' is 0x2F.
    std::sort(found_.begin(), found_.end(),
              [](const Found& left, const Found& right) { return left.relative < right.relative; });
    return std::move(found_);
  }

 private:
  void EnterBelow(Directory& directory, std::vector<std::filesystem::path>& below) {
    // The folder stays open while everything below it is walked, so the walk holds one open
    // Directory for each level of depth.
    Result<std::unique_ptr<Directory>> folder =
        fileSystem_.OpenSubdirectory(directory, below.back());
    if (folder)
      Enter(**folder, below);
    else if (!SwappedAway(folder.Error()))
      Report(below, folder.Error());
  }

  static std::filesystem::path Joined(const std::vector<std::filesystem::path>& below) {
    std::filesystem::path joined;
    for (const std::filesystem::path& name : below)
      joined /= name;
    return joined;
  }

  void Report(const std::vector<std::filesystem::path>& below, std::error_code error) {
    problem_(below.empty() ? shownTop_ : shownTop_ + GenericUtf8(Joined(below)), ReasonText(error));
  }

  FileSystem& fileSystem_;
  const std::string& shownTop_;
  const DirectoryProblem& problem_;
  std::vector<Found> found_;
};

std::string UnderArgument(const std::string& argument) {
  if (argument.ends_with('/') || argument.ends_with('\\'))
    return argument;
  return argument + '/';
}

}  // namespace

std::vector<FormFile> FilesOf(FileSystem& fileSystem, const std::vector<std::string>& arguments,
                              const DirectoryProblem& problem) {
  std::vector<FormFile> files;
  for (const std::string& argument : arguments) {
    std::error_code error;
    const std::filesystem::path path = PathFromUtf8(argument);
    // error is not read: a path that is missing or cannot be examined counts as no directory and
    // stays in the list as a plain name, not dropped here.
    if (argument == standardInputName || !std::filesystem::is_directory(path, error)) {
      files.push_back(FormFile{argument, false});
      continue;
    }
    const std::string shownTop = UnderArgument(argument);
    Result<std::unique_ptr<Directory>> top = fileSystem.OpenDirectory(path);
    if (!top) {
      problem(argument, ReasonText(top.Error()));
      continue;
    }
    Walk walk(fileSystem, shownTop, [&](std::string_view shown, std::string_view reason) {
      problem(shown == shownTop ? std::string_view(argument) : shown, reason);
    });
    std::vector<std::filesystem::path> below;
    walk.Enter(**top, below);
    for (Found& found : walk.Take())
      files.push_back(FormFile{shownTop + found.relative, true, path, std::move(found.below)});
  }
  return files;
}

// file is kept by reference, so it must outlive this object.
FoundFileSystem::FoundFileSystem(FileSystem& inner, const FormFile& file)
    : ForwardingFileSystem(inner), file_(file), path_(PathFromUtf8(file.name)) {}

// The file's folder, entered from the argument down, never through a link.
Result<std::unique_ptr<Directory>> FoundFileSystem::Folder() {
  Result<std::unique_ptr<Directory>> folder = Inner().OpenDirectory(file_.top);
  // The last name in below is the file's own, so the loop stops before it: for a, b, x.wxf it
  // enters a, then b. A step that fails ends the loop, and its error is returned.
  for (std::size_t index = 0; folder && index + 1 < file_.below.size(); ++index)
    folder = Inner().OpenSubdirectory(**folder, file_.below[index]);
  return folder;
}

Result<std::unique_ptr<File>> FoundFileSystem::OpenForReading(const Path& path) {
  // Paths are compared as written, without asking the disk, so another spelling of the same file
  // goes to the inner file system.
  if (!file_.found || path != path_)
    return Inner().OpenForReading(path);
  Result<std::unique_ptr<Directory>> folder = Folder();
  if (!folder)
    return folder.Error();
  return Inner().OpenForSaving(**folder, file_.below.back());
}

// The walk found the file itself, no link to it.
Result<FileSystem::Path> FoundFileSystem::ResolveLinks(const Path& path) {
  if (!file_.found || path != path_)
    return Inner().ResolveLinks(path);
  return path;
}

Result<std::unique_ptr<Directory>> FoundFileSystem::OpenDirectory(const Path& path) {
  if (!file_.found || path != path_.parent_path())
    return Inner().OpenDirectory(path);
  return Folder();
}

}  // namespace dravik::cli
