// SPDX-License-Identifier: BSD-2-Clause
#include "Messages.h"

namespace dravik::messages {

std::string Format(std::string_view format, std::initializer_list<std::string_view> arguments) {
  std::string text;
  text.reserve(format.size() + 64);
  auto argument = arguments.begin();
  for (std::size_t index = 0; index < format.size(); ++index) {
    if (format[index] == '%' && index + 1 < format.size() && format[index + 1] == 's') {
      if (argument != arguments.end())
        text.append(*argument++);
      ++index;
      continue;
    }
    text.push_back(format[index]);
  }
  return text;
}

bool IsChangedOnDisk(std::string_view message) {
  return message.starts_with(changedOnDisk.substr(0, changedOnDisk.find("%s")));
}

}  // namespace dravik::messages
