// SPDX-License-Identifier: BSD-2-Clause
#include "CommandStates.h"

namespace dravik::testing {

// Prints the six flags on one line as name=value pairs, so two states can be told apart by eye; a
// bool prints as 0 or 1 unless the stream has boolalpha set.
std::ostream& operator<<(std::ostream& stream, const CommandStates& states) {
  return stream << "save=" << states.saveEnabled << " sort=" << states.sortEnabled
                << " saveButton=" << states.saveButtonEnabled
                << " sortButton=" << states.sortButtonEnabled
                << " sortChecked=" << states.sortChecked
                << " sortButtonChecked=" << states.sortButtonChecked;
}

}  // namespace dravik::testing
