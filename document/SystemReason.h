// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <string>
#include <system_error>

namespace dravik {

// The system's own text for an error code (strerror; FormatMessageW on
// Windows), one line, UTF-8: the reason every program of the project shows
// under or after its message.
std::string SystemErrorText(int code);
// The text for a reason: the system's own for its codes, else the code's;
// empty for no error.
std::string ReasonText(std::error_code reason);

}  // namespace dravik
