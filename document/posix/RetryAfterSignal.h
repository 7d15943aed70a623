// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cerrno>

namespace dravik {

// Calls call with arguments again for as long as a signal interrupts it
// (it answers failed with errno EINTR), as LLVM's sys::RetryAfterSignal;
// the first other answer, errno as the call left it. Never for close: a
// descriptor is gone after an interrupted close, and a retry could close
// one that another thread just opened.
template <typename Failed, typename Call, typename... Arguments>
auto RetryAfterSignal(const Failed& failed, const Call& call, const Arguments&... arguments)
    -> decltype(call(arguments...)) {
  decltype(call(arguments...)) result;
  do {
    errno = 0;
    result = call(arguments...);
  } while (result == failed && errno == EINTR);
  return result;
}

}  // namespace dravik
