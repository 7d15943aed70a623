// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// The ids of the main window's commands and controls, as its templates give
// them: the logic finds its controls by these, the key table names them.

namespace dravik {

enum MenuId { openId = 1001, saveId = 1002, sortId = 1003, exitId = 1005, aboutId = 1006 };
enum ControlId { listId = 105, upButtonId = 106, downButtonId = 107 };

}  // namespace dravik
