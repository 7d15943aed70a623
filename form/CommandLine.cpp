// SPDX-License-Identifier: BSD-2-Clause
#include "CommandLine.h"

#include <system_error>

namespace dravik {
namespace {

// The size test leaves a lone "-" and an empty argument to be taken as file names.
bool LooksLikeOption(const std::filesystem::path::string_type& text) {
  return text.size() > 1 && text.front() == '-';
}

// Uses the error_code form, so a path that cannot be resolved is kept as given and does not throw.
std::filesystem::path Absolute(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::filesystem::path>& arguments) {
  CommandLine result;
  bool optionsEnded = false;
  for (const std::filesystem::path& argument : arguments) {
    const std::filesystem::path::string_type& text = argument.native();
    // Once "--" has been seen, even "--help" lands here and is taken as a file name.
    if (optionsEnded || !LooksLikeOption(text)) {
      result.files.push_back(Absolute(argument));
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help") {
      // Returning at once ends the parse: files or an unknown option met earlier stay in the
      // result, and request tells the caller to pass over them.
      result.request = CommandLine::Request::help;
      return result;
    } else if (argument == "--version") {
      result.request = CommandLine::Request::version;
      return result;
    } else if (result.unknownOption.empty()) {
      // u8string yields char8_t, which std::string does not take directly, so the UTF-8 bytes are
      // copied one by one.
      const std::u8string name = argument.u8string();
      result.unknownOption.assign(name.begin(), name.end());
    }
  }
  return result;
}

std::vector<std::filesystem::path> ArgumentsOf(int argc, char** argv) {
  std::vector<std::filesystem::path> arguments;
  // Stops at a null entry too; with argc 0 or 1 the list is empty.
  for (int index = 1; index < argc && argv[index]; ++index)
    arguments.emplace_back(argv[index]);
  return arguments;
}

}  // namespace dravik
