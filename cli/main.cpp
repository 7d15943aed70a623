// dravik-cli: lists and sorts the user functions of .wxf files from the
// command line, through the same document code as the window program.

#include "Commands.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // sort --stdout prints the exact bytes of a save; no LF may become CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return static_cast<int>(dravik::cli::RunCommandLine(
        arguments, dravik::RealFileSystem::Instance(), std::cout, std::cerr));
  } catch (const std::exception& exception) {
    std::cerr << "dravik-cli: " << exception.what() << '\n';
    return static_cast<int>(dravik::cli::ExitStatus::failure);
  }
}
