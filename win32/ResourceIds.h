// SPDX-License-Identifier: BSD-2-Clause
// The numbers of the program's resources, shared by the resource script and
// the code. Plain #defines: the resource compiler reads this file too.
#pragma once

#define DRAVIK_ICON_PROGRAM 100
#define DRAVIK_ICON_UP_ARROW 102
#define DRAVIK_ICON_DOWN_ARROW 103

// The tool bar's image strip.
#define DRAVIK_BITMAP_TOOLBAR 200

// Strings: the tooltip of the first tool bar button.
#define DRAVIK_STRING_OPEN_TOOLTIP 100
