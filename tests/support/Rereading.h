#pragma once

#include "TextReader.h"

#include <cstdint>
#include <string>

namespace dravik {

// SeekToLine as the plain rereading from the start: the reference the
// remembering one is proven against (and measured against in the benchmarks).
inline void SeekToLineByRereading(TextReader& reader, std::int32_t n) {
  reader.Seek(0);
  std::string line;
  for (std::int32_t read = 1; read < n; ++read) {
    if (!reader.GetLine(line))
      return;
  }
}

}  // namespace dravik
