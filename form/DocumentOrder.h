// SPDX-License-Identifier: BSD-2-Clause
#pragma once

// What the window asks of the document about its order, in one place: the
// order as a snapshot and back, whether it differs from the file, a save
// only where the bytes would change, and the changes a save would make.

#include "Document.h"
#include "OrderHistory.h"

#include <string>

namespace dravik {

OrderSnapshot TakeSnapshot(const Document& document);
// Puts the list in the snapshot's order and selects its entry; false (and
// nothing changed) when the list no longer holds those functions.
bool ArrangeTo(Document& document, const OrderSnapshot& snapshot);
// Whether two snapshots hold the same functions, in any order.
bool SameFunctions(const OrderSnapshot& first, const OrderSnapshot& second);

// Whether the list's order is other than the file's: a save would move
// functions. A load, and a save, leave the list in the file's order.
bool OrderDiffersFromFile(const Document& document);

// Save where the bytes would change: nothingToSave writes nothing and
// keeps the backup; failed was told through the document's host.
enum class SaveResult { saved, nothingToSave, failed };
SaveResult SaveIfChanged(Document& document);

// The changes a save would make, as dravik-cli's --diff prints them for
// name: the diff, none, or why not (failed was told).
struct SaveChanges {
  enum class Kind { diff, none, tooLarge, failed };
  Kind kind = Kind::failed;
  std::string diff;
};
SaveChanges ChangesOfSave(Document& document, const std::string& name);

}  // namespace dravik
