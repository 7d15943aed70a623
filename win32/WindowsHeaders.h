// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// windows.h without the min and max macros and the rarely used parts, and
// the common controls.
#include "LeanWindows.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
