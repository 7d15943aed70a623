// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "merge/MergeOutput.h"

#include <string_view>
#include <vector>

namespace dravik::merge {

// The lines of bytes as views of them, each with its line end (up to and
// with its LF; the last line may have none). Every byte is in one line.
std::vector<std::string_view> SplitLines(std::string_view bytes);

// The three-way merge of texts line by line, as git merges a file: the
// changes from base to ours and from base to theirs both taken, where they
// overlap and differ a conflict between markers. Lines are compared with
// their line ends, and every line goes out with its own bytes. Where two
// of the texts are equal the answer is the third (or ours), byte for byte,
// whatever the bytes. Into output; true when clean.
bool MergeText(std::string_view base, std::string_view ours, std::string_view theirs,
               const ConflictMarkers& markers, MergeOutput& output);

}  // namespace dravik::merge
