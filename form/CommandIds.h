// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// The ids of the main window's commands and controls, as its templates give
// them: the logic finds its controls by these, the key table names them.

namespace dravik {

enum MenuId {
  openId = 1001,
  saveId = 1002,
  sortId = 1003,
  exitId = 1005,
  aboutId = 1006,
  // The Edit menu, after File.
  undoId = 1010,
  redoId = 1011,
  showChangesId = 1012,
  // The recent files, above Exit: a separator, then up to eight entries.
  recentSeparatorId = 1100,
  recentFirstId = 1101,
};
inline constexpr int recentCount = 8;
enum ControlId { listId = 105, upButtonId = 106, downButtonId = 107 };

}  // namespace dravik
