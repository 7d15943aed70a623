// SPDX-License-Identifier: BSD-2-Clause
#pragma once

namespace dravik::cli {

// Whether the program's standard output is a terminal (a console on
// Windows), where a diff may be coloured.
bool StandardOutputIsTerminal();

// Whether the user asked for no colours (NO_COLOR set, to anything).
bool NoColorAsked();

}  // namespace dravik::cli
