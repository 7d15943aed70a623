// SPDX-License-Identifier: BSD-2-Clause
#include "ProblemLine.h"

#include "CliTexts.h"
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

std::string OutcomeLine(std::string_view file, const Outcome& outcome) {
  switch (outcome.step) {
    case Step::dividesDifferently:
      return ProblemLine(file, texts::dividesDifferently);
    case Step::noUserFunctions:
      // A read that failed is why; the line says what it means.
      return ProblemLine(file, messages::MessageOf(outcome));
    default:
      return ProblemLine(file, messages::MessageOf(outcome), ReasonText(outcome.reason));
  }
}

void ReportOutcome(std::ostream& errors, std::string_view file, const Outcome& outcome) {
  if (outcome.note != Step::none)
    errors << ProblemLine(file, messages::NoteOf(outcome));
  if (outcome.step != Step::none)
    errors << OutcomeLine(file, outcome);
  errors.flush();
}

}  // namespace dravik::cli
