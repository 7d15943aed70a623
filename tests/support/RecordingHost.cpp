// SPDX-License-Identifier: BSD-2-Clause
#include "RecordingHost.h"

#include "Messages.h"

namespace dravik {

void RecordingHost::UpdateCommands() {
  if (!document_) {
    calls_.push_back("UpdateCommands");
    return;
  }
  // The flags are read through a plain pointer during the call, so a watched document must still
  // be alive here; a loaded one with no save offered gives "UpdateCommands loaded=1 save=0".
  calls_.push_back(std::string("UpdateCommands loaded=") + (document_->FileLoaded() ? "1" : "0") +
                   " save=" + (document_->SaveOffered() ? "1" : "0"));
}

void RecordingHost::SetCaption(const std::string& caption) {
  caption_ = caption;
  calls_.push_back("SetCaption " + caption);
}

void RecordingHost::ShowError(const Outcome& outcome) {
  lastOutcome_ = outcome;
  const std::string message = messages::MessageOf(outcome);
  errors_.push_back(message);
  calls_.push_back("ShowError " + message);
}

void RecordingHost::ShowNote(const Outcome& outcome) {
  notes_.push_back(messages::NoteOf(outcome));
}

// Keeps the caption, the last outcome and the watched document, so later UpdateCommands entries
// still carry the flags.
void RecordingHost::Clear() {
  calls_.clear();
  errors_.clear();
  notes_.clear();
}

}  // namespace dravik
