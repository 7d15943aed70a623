// SPDX-License-Identifier: BSD-2-Clause
#include "TextMerge.h"

#include <git2.h>

namespace dravik::cli {
namespace {

git_merge_file_input Input(std::string_view text) {
  // The init calls rather than the INIT macros, whose partial braces
  // clang warns of.
  git_merge_file_input input{};
  git_merge_file_input_init(&input, GIT_MERGE_FILE_INPUT_VERSION);
  input.ptr = text.data();
  input.size = text.size();
  return input;
}

// libgit2 is set up once and kept for the life of the program.
bool LibraryReady() {
  static const bool ready = git_libgit2_init() > 0;
  return ready;
}

}  // namespace

std::optional<MergedText> MergeText(std::string_view base, std::string_view ours,
                                    std::string_view theirs) {
  if (!LibraryReady())
    return std::nullopt;
  const git_merge_file_input baseInput = Input(base);
  const git_merge_file_input oursInput = Input(ours);
  const git_merge_file_input theirsInput = Input(theirs);
  git_merge_file_options options{};
  git_merge_file_options_init(&options, GIT_MERGE_FILE_OPTIONS_VERSION);
  options.our_label = "ours";
  options.their_label = "theirs";
  git_merge_file_result result{};
  if (git_merge_file(&result, &baseInput, &oursInput, &theirsInput, &options) != 0)
    return std::nullopt;
  MergedText merged{std::string(result.ptr == nullptr ? "" : result.ptr, result.len),
                    result.automergeable != 0};
  git_merge_file_result_free(&result);
  return merged;
}

}  // namespace dravik::cli
