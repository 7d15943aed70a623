// SPDX-License-Identifier: BSD-2-Clause
#pragma once

namespace dravik::cli {

// Whether the program's standard output is a terminal (a console on
// Windows), where a diff may be coloured.
bool StandardOutputIsTerminal();

// Whether the automatic choice is no colours: NO_COLOR set to anything but
// the empty text, or TERM=dumb.
bool NoColorAsked();

}  // namespace dravik::cli
