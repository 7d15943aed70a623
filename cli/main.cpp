// SPDX-License-Identifier: BSD-2-Clause
// dravik-cli: lists and sorts the user functions of .wxf files from the
// command line, through the same document code as the window program.

#include "Commands.h"
#include "ConsoleIo.h"
#include "Terminal.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "WindowsConsole.h"
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  dravik::cli::KeepStandardInputClosed();
#ifdef _WIN32
  // argv holds the arguments in the ANSI code page, which loses every
  // character outside it; the UTF-16 command line holds them all.
  const dravik::cli::ConsoleStreams console;
  const std::vector<std::string> arguments = dravik::cli::CommandLineArguments();
#else
  const std::vector<std::string> arguments(argv + 1, argv + argc);
#endif
  try {
    return static_cast<int>(
        dravik::cli::RunCommandLine(arguments, dravik::RealFileSystem::Instance(), std::cout,
                                    std::cerr, dravik::cli::StandardOutputIsTerminal()));
  } catch (const std::exception& exception) {
    std::cerr << "dravik-cli: " << exception.what() << '\n';
    return static_cast<int>(dravik::cli::ExitStatus::failure);
  }
}
