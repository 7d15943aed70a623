// SPDX-License-Identifier: BSD-2-Clause
// The system's text for an error code on POSIX: strerror.
#include "SystemReason.h"

#include <cstring>

namespace dravik {

std::string SystemErrorText(int code) {
  return std::strerror(code);
}

}  // namespace dravik
