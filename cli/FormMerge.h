// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "CommandLine.h"
#include "Commands.h"
#include "FileSystem.h"

#include <ostream>

namespace dravik::cli {

// dravik-cli merge BASE OURS THEIRS, a git merge driver: each side read
// once, the merge (document/merge) put into OURS as a save replaces a file.
// success when clean; changesFound for conflicts (marked in OURS), a side
// that is binary (OURS left as it is) or both sides reordering differently
// (told); failure when a side cannot be read or OURS not replaced (OURS
// then as it was, byte for byte). Messages name the form by --path where
// it is given.
ExitStatus RunMerge(FileSystem& fileSystem, const Invocation& invocation, std::ostream& errors);

}  // namespace dravik::cli
