// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Commands.h"
#include "FileSystem.h"

#include <ostream>
#include <string>

namespace dravik::cli {

// dravik-cli merge BASE OURS THEIRS, a git merge driver: the merge of the
// three forms written into OURS; success when clean, changesFound when it
// holds conflicts (or both sides reordered differently, told), failure
// when a file cannot be read or OURS written (OURS then as it was, unless
// its write failed on the way). Functions are matched by name and
// occurrence, the order taken from the side that changed it, each
// function's lines and the text before and after them merged three ways;
// where neither side changed the order, or a file is no form, the files
// are merged as text, as git would.
ExitStatus RunMerge(FileSystem& fileSystem, const std::string& base, const std::string& ours,
                    const std::string& theirs, std::ostream& errors);

}  // namespace dravik::cli
