// SPDX-License-Identifier: BSD-2-Clause
#include "Application.h"
#include "Win32Toolkit.h"

#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// Made before the entry point runs, in this order, as the program always
// made its application object.
dravik::win32::Win32Toolkit toolkit;
dravik::ApplicationClass application(toolkit);

// The arguments after the program's name, in UTF-16 as Windows passes them
// (a file opened from Explorer comes quoted, "%1"): __argv has them in the
// ANSI code page, which cannot hold every file name.
std::vector<std::filesystem::path> WideArguments() {
  std::vector<std::filesystem::path> arguments;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr)
    return arguments;
  for (int index = 1; index < count; ++index)
    arguments.emplace_back(words[index]);
  LocalFree(words);
  return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
  return application.Run(__argc, __argv, WideArguments());
}
