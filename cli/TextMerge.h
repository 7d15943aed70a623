// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravik::cli {

struct MergedText {
  std::string text;
  // No conflict: text holds no conflict markers.
  bool clean = false;
};

// The three-way merge of texts, line by line, as git merges a file (with
// libgit2's git_merge_file): the changes from base to theirs put into
// ours, conflicts marked "<<<<<<< ours", "=======" and ">>>>>>> theirs".
// Nullopt when the library fails.
std::optional<MergedText> MergeText(std::string_view base, std::string_view ours,
                                    std::string_view theirs);

}  // namespace dravik::cli
