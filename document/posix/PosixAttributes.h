// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <system_error>

namespace dravik::posix {

// Gives the open file `to` what the open file `from` has beside its bytes:
// owner and group as far as the saver may give them, extended attributes
// and access lists, then the mode.
std::error_code CopyAttributes(int from, int to);

}  // namespace dravik::posix
