// SPDX-License-Identifier: BSD-2-Clause
#include "DocumentDiff.h"

#include "save/MemorySink.h"

#include <utility>

namespace dravik {

SaveTexts ReadSaveTexts(Document& document) {
  SaveTexts texts;
  MemorySink before(diffSizeLimit);
  if (!document.CopyCurrentTo(before)) {
    if (before.Overflowed())
      texts.outcome = SaveTexts::Outcome::tooLarge;
    return texts;
  }
  // A save may add a line end at every seam, so the new text can be longer.
  MemorySink after(3 * diffSizeLimit);
  if (!document.WriteTo(after))
    return texts;
  texts.outcome = SaveTexts::Outcome::read;
  texts.before = before.Bytes();
  texts.after = after.Bytes();
  return texts;
}

}  // namespace dravik
