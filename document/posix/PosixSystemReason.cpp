// SPDX-License-Identifier: BSD-2-Clause
// The system's text for an error code on POSIX: strerror_r, since strerror
// may share one buffer between threads (files worked on at once report
// their reasons from several).
#include "SystemReason.h"

#include <array>
#include <cstring>

namespace dravik {
namespace {

// strerror_r in either of its forms (GNU's answers the text, POSIX's fills
// the buffer).
[[maybe_unused]] const char* ErrorText(int answer, const char* buffer) {
  return answer == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* ErrorText(const char* answer, const char* /*buffer*/) {
  return answer;
}

}  // namespace

std::string SystemErrorText(int code) {
  std::array<char, 256> buffer{};
  return ErrorText(strerror_r(code, buffer.data(), buffer.size()), buffer.data());
}

}  // namespace dravik
