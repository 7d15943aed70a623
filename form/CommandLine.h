// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dravik {

// What the window program's command line asks for. Files open as a drop
// of them would: one file loads, several give the drop's message.
struct CommandLine {
  enum class Request { window, help, version };
  Request request = Request::window;
  // As given, made absolute (a drop names full paths).
  std::vector<std::filesystem::path> files;
  // The first argument that looks like an option and is none; empty when
  // there is none. The window then starts empty and says so.
  std::string unknownOption;
};

// arguments: what follows the program's name. --help and --version win
// over everything else; "--" ends the options, so "-x.wxf" can be opened as
// "-- -x.wxf"; a lone "-" is a file name.
CommandLine ParseCommandLine(const std::vector<std::filesystem::path>& arguments);

// The arguments of argv after the program's name, as bytes.
std::vector<std::filesystem::path> ArgumentsOf(int argc, char** argv);

}  // namespace dravik
