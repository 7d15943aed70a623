// SPDX-License-Identifier: BSD-2-Clause
#include "Toolkit.h"

#include <cerrno>
#include <cstdio>

namespace dravik {
namespace {

// Writes and flushes in one call, so that an error held back by buffering still reaches
// WriteOutput's caller; WriteError drops it.
std::error_code Write(std::FILE* stream, std::string_view text) {
  errno = 0;
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), stream);
  const bool flushed = std::fflush(stream) == 0;
  if (written == text.size() && flushed)
    return {};
  // A failure may leave errno at 0, which would read as success.
  const int code = errno != 0 ? errno : EIO;
  std::clearerr(stream);
  return {code, std::generic_category()};
}

}  // namespace

std::error_code Toolkit::WriteOutput(std::string_view text) {
  return Write(stdout, text);
}

void Toolkit::WriteError(std::string_view text) {
  Write(stderr, text);
}

}  // namespace dravik
