// SPDX-License-Identifier: BSD-2-Clause
#include "RecordingHost.h"

namespace dravik {

void RecordingHost::UpdateCommands() {
  if (!document_) {
    calls_.push_back("UpdateCommands");
    return;
  }
  calls_.push_back(std::string("UpdateCommands loaded=") + (document_->fileLoaded ? "1" : "0") +
                   " save=" + (document_->SaveOffered() ? "1" : "0"));
}

void RecordingHost::SetCaption(const std::string& caption) {
  caption_ = caption;
  calls_.push_back("SetCaption " + caption);
}

void RecordingHost::ShowError(const std::string& message) {
  errors_.push_back(message);
  calls_.push_back("ShowError " + message);
}

// Not among the calls: a note is no part of the conversation the window
// tests compare.
void RecordingHost::ShowNote(const std::string& note) {
  notes_.push_back(note);
}

void RecordingHost::Clear() {
  calls_.clear();
  errors_.clear();
  notes_.clear();
}

}  // namespace dravik
