/*
 * Escapes bytes for failure messages: printable ASCII passes through, a backslash is doubled, and
 * bytes without a short form become two hex digits.
 */
#include "ScaleFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace dravik::scale {

std::string Visible(std::string_view bytes) {
  std::string shown;
  for (const char byte : bytes) {
    // Unsigned, so that 0xE9 prints as \xE9 and not sign-extended.
    const auto value = static_cast<unsigned char>(byte);
    if (byte == '\r') {
      shown += "\\r";
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\\') {
      shown += "\\\\";
    } else if (value < 0x20 || value >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
      shown += escaped;
    } else {
      shown.push_back(byte);
    }
  }
  return shown;
}

}  // namespace dravik::scale
