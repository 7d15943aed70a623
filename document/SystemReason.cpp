// SPDX-License-Identifier: BSD-2-Clause
#include "SystemReason.h"

namespace dravik {

// SystemErrorText is the platform's (posix/, windows/).
std::string ReasonText(std::error_code reason) {
  if (!reason)
    return {};
  if (reason.category() == std::system_category())
    return SystemErrorText(reason.value());
  return reason.message();
}

}  // namespace dravik
