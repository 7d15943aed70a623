#include "ConsoleHost.h"

#include <utility>

namespace dravik::cli {

void ReportProblem(std::ostream& errors, std::string_view file, std::string_view message) {
  std::string text;
  text.reserve(message.size());
  for (std::size_t index = 0; index < message.size(); ++index) {
    text.push_back(message[index]);
    if (message[index] == '\n' && index + 1 < message.size() && message[index + 1] == '\r') {
      ++index;
    }
  }
  errors << "dravik-cli: ";
  if (!file.empty()) {
    errors << file << ": ";
  }
  errors << text << '\n';
  errors.flush();
}

ConsoleHost::ConsoleHost(std::ostream& errors, std::string file)
    : errors_(errors), file_(std::move(file)) {}

void ConsoleHost::ShowError(const std::string& message) {
  ReportProblem(errors_, file_, message);
}

}  // namespace dravik::cli
