// SPDX-License-Identifier: BSD-2-Clause
#include "Document.h"

#include "PathText.h"

#include <utility>

namespace dravik {

// A load puts its result in form_ and moves the functions on into list_, which the move commands
// then reorder; saving, previewing and comparing go through writer_. Failed outcomes reach the
// host through Told. Until a load succeeds, fileLoaded_ stays false and SaveFile, WriteTo and
// WouldChange give up without a message.
Document::Document(DocumentHost& host, FileSystem& fileSystem)
    : host_(host), fileSystem_(fileSystem) {}

Document::~Document() = default;

bool Document::LoadFile(std::filesystem::path path) {
  // The old state goes before the read, so a failed load leaves an empty list under the new path,
  // with Save not offered.
  ClearList();
  fileLoaded_ = false;
  form_ = LoadedForm();
  writer_.Reset();
  filePath_ = std::move(path);
  host_.UpdateCommands();
  host_.SetCaption(NamePart(filePath_));
  OutcomeOr<LoadedForm> loaded = Load(fileSystem_, filePath_, options_);
  if (!loaded)
    return Told(loaded.Failure());
  form_ = std::move(*loaded);
  // From here the entries live in list_ alone; form_ keeps the rest, such as the layout and the
  // held back count.
  list_.Assign(std::move(form_.functions));
  fileLoaded_ = true;
  host_.UpdateCommands();
  list_.SetSelected(0);
  return true;
}

void Document::ClearList() {
  list_.RemoveAll();
}

bool Document::Told(const Outcome& outcome) {
  if (outcome.step != Step::none)
    host_.ShowError(outcome);
  // Success is what Done() says, not whether an error was shown.
  return outcome.Done();
}

bool Document::SaveFile() {
  if (!fileLoaded_)
    return false;
  const Outcome saved = writer_.Save();
  if (saved.note != Step::none)
    host_.ShowNote(saved);
  const bool done = Told(saved);
  // These outcomes can change what SaveOffered answers, so the host must ask again.
  if (saved.step == Step::withdrawn || saved.left == Left::onlyInBackup)
    host_.UpdateCommands();
  return done;
}

bool Document::WriteTo(File& sink) {
  return fileLoaded_ && Told(writer_.WriteTo(sink));
}

std::optional<bool> Document::WouldChange() {
  if (!fileLoaded_)
    return std::nullopt;
  const OutcomeOr<bool> answer = writer_.WouldChange();
  if (!answer) {
    Told(answer.Failure());
    // Nullopt keeps a failure apart from false, which means unchanged.
    return std::nullopt;
  }
  return *answer;
}

bool Document::WouldDivideDifferently() const {
  return fileLoaded_ && writer_.WouldDivideDifferently();
}

bool Document::CopyCurrentTo(File& sink) {
  return Told(writer_.CopyCurrentTo(sink));
}

SaveTexts Document::ReadSaveTexts() {
  SaveTexts texts = dravik::ReadSaveTexts(writer_);
  if (texts.kind == SaveTexts::Kind::failed)
    Told(texts.failure);
  return texts;
}

// --- Reordering ----------------------------------------------------------------

void Document::MoveUp() {
  const int selected = list_.Selected();
  if (selected < 1)
    return;
  // Removing first leaves room for the insert, so it cannot fail and drop
  // the entry out of the list.
  FunctionEntry entry = list_.RemoveAt(selected);
  list_.InsertAt(selected - 1, std::move(entry));
  list_.SetSelected(selected - 1);
}

void Document::MoveDown() {
  const int selected = list_.Selected();
  if (selected < 0 || selected >= list_.Count() - 1)
    return;
  FunctionEntry entry = list_.RemoveAt(selected);
  // With three entries and index 1 selected, the removal leaves two, so inserting at 2 appends.
  list_.InsertAt(selected + 1, std::move(entry));
  list_.SetSelected(selected + 1);
}

void Document::MoveEntry(int from, int to) {
  const int count = list_.Count();
  if (from < 0 || from >= count || to < 0 || to >= count)
    return;
  list_.MoveEntry(from, to);
  list_.SetSelected(to);
}

}  // namespace dravik
