// SPDX-License-Identifier: BSD-2-Clause
// Writes the shell completion of dravik-cli for one shell (bash, zsh or
// fish) to standard output; the build runs it to make the installed files.

#include "Completions.h"

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dravik-cli-completions bash|zsh|fish\n";
    return 2;
  }
  const auto script = dravik::cli::CompletionScript(argv[1]);
  if (!script) {
    std::cerr << "dravik-cli-completions: no completion for " << argv[1] << '\n';
    return 2;
  }
  std::cout << *script;
  return std::cout.good() ? 0 : 2;
}
