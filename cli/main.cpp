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
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef __GLIBC__
  // glibc raises the size from which a block is mapped on its own to that
  // of each large block freed, so once the check before a save has freed
  // its copy's buffers, the save's come from the heap, whose freed holes
  // stay resident (12 MB more at a million functions). A fixed size keeps
  // every large block mapped alone and given back when it is freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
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
