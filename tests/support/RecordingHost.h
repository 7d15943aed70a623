// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Document.h"

#include <string>
#include <vector>

namespace dravik {

// A DocumentHost that records every call in order, so a test can compare
// the whole conversation between the document and its owner. Once it
// watches a document, each UpdateCommands also notes what that document
// offered at that moment.
class RecordingHost final : public DocumentHost {
 public:
  void Watch(const Document& document) { document_ = &document; }

  void UpdateCommands() override;
  void SetCaption(const std::string& caption) override;
  // Records the message the window would show.
  void ShowError(const Outcome& outcome) override;
  // The last outcome shown, for tests of its step and reason.
  const Outcome& LastOutcome() const { return lastOutcome_; }
  // Not among the calls: a note is no part of the conversation the window
  // tests compare.
  void ShowNote(const Outcome& outcome) override;

  // "UpdateCommands loaded=0 save=0", "SetCaption form1", "ShowError <text>".
  const std::vector<std::string>& Calls() const { return calls_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  const std::vector<std::string>& Notes() const { return notes_; }
  const std::string& Caption() const { return caption_; }
  void Clear();

 private:
  const Document* document_ = nullptr;
  std::vector<std::string> calls_;
  std::vector<std::string> errors_;
  std::vector<std::string> notes_;
  std::string caption_;
  Outcome lastOutcome_;
};

}  // namespace dravik
