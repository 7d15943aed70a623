// SPDX-License-Identifier: BSD-2-Clause
#include "DocumentOrder.h"

#include "save/UnifiedDiff.h"

#include <algorithm>
#include <unordered_map>

namespace dravik {

// Reduces the function list to the first line of each function, which stands for that function
// when orders are stored, restored and compared. A snapshot taken here is what ArrangeTo later
// turns back into list positions. The two save helpers ask the document first, so an unchanged
// file is not written and a diff is made only from texts that were read.
OrderSnapshot TakeSnapshot(const Document& document) {
  const FunctionList& list = document.List();
  OrderSnapshot snapshot;
  snapshot.lines.reserve(static_cast<std::size_t>(list.Count()));
  for (int index = 0; index < list.Count(); ++index)
    snapshot.lines.push_back(list.RangeAt(index).firstLine);
  if (list.Selected() >= 0)
    snapshot.selectedLine = list.RangeAt(list.Selected()).firstLine;
  return snapshot;
}

bool ArrangeTo(Document& document, const OrderSnapshot& snapshot) {
  FunctionList& list = document.List();
  if (static_cast<std::size_t>(list.Count()) != snapshot.lines.size())
    return false;
  std::unordered_map<std::int32_t, int> indexOfLine;
  indexOfLine.reserve(snapshot.lines.size());
  for (int index = 0; index < list.Count(); ++index)
    indexOfLine.emplace(list.RangeAt(index).firstLine, index);
  std::vector<int> order;
  order.reserve(snapshot.lines.size());
  int selected = -1;
  for (const std::int32_t line : snapshot.lines) {
    const auto found = indexOfLine.find(line);
    if (found == indexOfLine.end())
      return false;
    if (line == snapshot.selectedLine)
      selected = static_cast<int>(order.size());
    order.push_back(found->second);
  }
  list.Reorder(order);
  list.SetSelected(selected);
  return true;
}

bool SameFunctions(const OrderSnapshot& first, const OrderSnapshot& second) {
  if (first.lines.size() != second.lines.size())
    return false;
  std::vector<std::int32_t> a = first.lines;
  std::vector<std::int32_t> b = second.lines;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// One descending pair of neighbours settles it: 10, 50, 30 differs at 50 and 30, while an empty
// list or a single entry gives false.
bool OrderDiffersFromFile(const Document& document) {
  const FunctionList& list = document.List();
  for (int index = 1; index < list.Count(); ++index) {
    if (list.RangeAt(index - 1).firstLine > list.RangeAt(index).firstLine)
      return true;
  }
  return false;
}

SaveResult SaveIfChanged(Document& document) {
  const std::optional<bool> wouldChange = document.WouldChange();
  if (!wouldChange)
    return SaveResult::failed;
  if (!*wouldChange)
    return SaveResult::nothingToSave;
  return document.SaveFile() ? SaveResult::saved : SaveResult::failed;
}

SaveChanges ChangesOfSave(Document& document, const std::string& name) {
  const SaveTexts sides = document.ReadSaveTexts();
  // The kind starts as failed, so a read that is neither complete nor too large goes back as that.
  SaveChanges changes;
  if (sides.kind == SaveTexts::Kind::tooLarge)
    changes.kind = SaveChanges::Kind::tooLarge;
  if (sides.kind != SaveTexts::Kind::read)
    return changes;
  changes.diff = UnifiedDiff(name, sides.before, sides.after);
  changes.kind = changes.diff.empty() ? SaveChanges::Kind::none : SaveChanges::Kind::diff;
  return changes;
}

}  // namespace dravik
