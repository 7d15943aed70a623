// SPDX-License-Identifier: BSD-2-Clause
#include "DocumentDiff.h"

#include "save/MemorySink.h"

#include <utility>

namespace dravik {

SaveTexts ReadSaveTexts(FormWriter& writer) {
  SaveTexts texts;
  MemorySink before(diffSizeLimit);
  texts.failure = writer.CopyCurrentTo(before);
  if (!texts.failure.Done()) {
    if (before.Overflowed())
      texts.kind = SaveTexts::Kind::tooLarge;
    return texts;
  }
  // A save may add a line end at every seam, so the new text can be longer.
  MemorySink after(3 * diffSizeLimit);
  texts.failure = writer.WriteTo(after);
  if (!texts.failure.Done())
    return texts;
  texts.kind = SaveTexts::Kind::read;
  texts.before = before.Bytes();
  texts.after = after.Bytes();
  return texts;
}

}  // namespace dravik
