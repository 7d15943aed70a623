// SPDX-License-Identifier: BSD-2-Clause
#include "Toolkit.h"

#include <cstdio>

namespace dravik {
namespace {

// Writes by length, so text needs no final null, and flushes at once so that nothing waits in the
// stream's buffer.
void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void Toolkit::WriteOutput(std::string_view text) {
  Write(stdout, text);
}

void Toolkit::WriteError(std::string_view text) {
  Write(stderr, text);
}

}  // namespace dravik
