// SPDX-License-Identifier: BSD-2-Clause
// The numbers of the program's resources, shared by the resource script and
// the code. Plain #defines: the resource compiler reads this file too.
#pragma once

#define DRAVIK_ICON_PROGRAM 100
#define DRAVIK_ICON_UP_ARROW 102
#define DRAVIK_ICON_DOWN_ARROW 103

// The tool bar's image strip for 100 percent; the strips for 150 and 200
// percent follow it by number.
#define DRAVIK_BITMAP_TOOLBAR 200
#define DRAVIK_BITMAP_TOOLBAR_150 201
#define DRAVIK_BITMAP_TOOLBAR_200 202

// Strings: the tooltip of the first tool bar button.
#define DRAVIK_STRING_OPEN_TOOLTIP 100
