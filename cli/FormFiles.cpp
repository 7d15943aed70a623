// SPDX-License-Identifier: BSD-2-Clause
#include "FormFiles.h"

#include "CommandLine.h"
#include "PathText.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace dravik::cli {
namespace {

std::string GenericUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// Adds the forms below directory, as paths relative to top, to found.
void Walk(const std::filesystem::path& top, const std::filesystem::path& relative,
          std::vector<std::string>& found, const std::string& shownTop,
          const DirectoryProblem& problem) {
  std::error_code error;
  std::filesystem::directory_iterator entries(top / relative, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::directory_entry& entry = *entries;
    const std::string name = Utf8(entry.path().filename());
    std::error_code statusError;
    const std::filesystem::file_status status = entry.symlink_status(statusError);
    if (std::filesystem::is_directory(status)) {
      if (!name.starts_with('.'))
        Walk(top, relative / entry.path().filename(), found, shownTop, problem);
      continue;
    }
    // A link to a directory is not followed.
    if (std::filesystem::is_symlink(status) && entry.is_directory(statusError))
      continue;
    if (IsFormFileName(name))
      found.push_back(GenericUtf8(relative / entry.path().filename()));
  }
  if (error) {
    const std::string shown = shownTop + GenericUtf8(relative);
    problem(shown, error.message());
  }
}

std::string UnderArgument(const std::string& argument) {
  if (argument.ends_with('/') || argument.ends_with('\\'))
    return argument;
  return argument + '/';
}

}  // namespace

std::vector<FormFile> FilesOf(const std::vector<std::string>& arguments,
                              const DirectoryProblem& problem) {
  std::vector<FormFile> files;
  for (const std::string& argument : arguments) {
    std::error_code error;
    const std::filesystem::path path = PathFromUtf8(argument);
    if (argument == standardInputName || !std::filesystem::is_directory(path, error)) {
      files.push_back(FormFile{argument, false});
      continue;
    }
    std::vector<std::string> found;
    const std::string shownTop = UnderArgument(argument);
    Walk(path, {}, found, shownTop, [&](std::string_view shown, std::string_view reason) {
      problem(shown == shownTop ? std::string_view(argument) : shown, reason);
    });
    std::sort(found.begin(), found.end());
    for (const std::string& relative : found)
      files.push_back(FormFile{shownTop + relative, true});
  }
  return files;
}

}  // namespace dravik::cli
