// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <ostream>

namespace dravik::testing {

// What the user sees of the commands, for whole comparison; the same
// for the fake toolkit and for the real windows.
struct CommandStates {
  bool saveEnabled;
  bool sortEnabled;
  bool saveButtonEnabled;
  bool sortButtonEnabled;
  bool sortChecked;
  bool sortButtonChecked;
  friend bool operator==(const CommandStates&, const CommandStates&) = default;
};
std::ostream& operator<<(std::ostream& stream, const CommandStates& states);

}  // namespace dravik::testing
