#pragma once

#include "Document.h"

#include <ostream>
#include <string>
#include <string_view>

namespace dravik::cli {

// Writes one message to the error stream: "dravik-cli: ", the file as the
// user named it (unless empty), then the text. The document's messages put
// LF CR before a file name; that pair becomes a single line end here.
void ReportProblem(std::ostream& errors, std::string_view file, std::string_view message);

// The document's owner on the command line: there are no commands to offer
// and no caption, so only the error box is kept, and it goes to the error
// stream through ReportProblem.
class ConsoleHost final : public DocumentHost {
 public:
  ConsoleHost(std::ostream& errors, std::string file);

  void UpdateCommands() override {}
  void SetCaption(const std::string& /*caption*/) override {}
  void ShowError(const std::string& message) override;

 private:
  std::ostream& errors_;
  std::string file_;
};

}  // namespace dravik::cli
