// SPDX-License-Identifier: BSD-2-Clause
#include "ConsoleHost.h"

#include "ConsoleIo.h"
#include "Messages.h"
#include "NameText.h"

#include <utility>

namespace dravik::cli {
namespace {

// The window's line breaks as one line: LF CR (before a file name) as ": ",
// or a blank after a text that already ends in a colon.
std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] != '\n' && text[index] != '\r') {
      line.push_back(text[index]);
      continue;
    }
    if (text[index] == '\n' && index + 1 < text.size() && text[index + 1] == '\r')
      ++index;
    line += line.ends_with(':') ? " " : ": ";
  }
  return ShownText(line);
}

}  // namespace

std::string ProblemLine(std::string_view file, std::string_view message, std::string_view reason) {
  // What follows a blank line is a note on what became of the file.
  const std::size_t noteStart = message.find("\n\n");
  const std::string_view head = message.substr(0, noteStart);
  std::string line = "dravik-cli: ";
  if (!file.empty())
    line += ShownPath(file) + ": ";
  line += OneLine(head);
  if (!reason.empty())
    line += ": " + ShownText(reason);
  if (noteStart != std::string_view::npos) {
    std::string note = OneLine(message.substr(noteStart + 2));
    line += line.ends_with('.') ? " " : ". ";
    line += note;
  }
  line += '\n';
  return line;
}

void ReportProblem(std::ostream& errors, std::string_view file, std::string_view message,
                   std::string_view reason) {
  errors << ProblemLine(file, message, reason);
  errors.flush();
}

ConsoleHost::ConsoleHost(std::ostream& errors, std::string file)
    : errors_(errors), file_(std::move(file)) {}

void ConsoleHost::ShowError(const std::string& message) {
  // Whether that is nothing to change or a failed read, the command knows.
  if (message == messages::noUserFunctions) {
    foundNoFunctions_ = true;
    return;
  }
  ReportProblem(errors_, file_, message);
}

void ConsoleHost::ReportNoFunctions() {
  ReportProblem(errors_, file_, messages::noUserFunctions);
}

void ConsoleHost::ShowNote(const std::string& note) {
  ReportProblem(errors_, file_, note);
}

void ConsoleHost::ShowFailure(const std::string& message, std::error_code reason) {
  ReportProblem(errors_, file_, message, ReasonText(reason));
}

}  // namespace dravik::cli
