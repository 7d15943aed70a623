// SPDX-License-Identifier: BSD-2-Clause
#include "Application.h"
#include "Win32Toolkit.h"

#include <cstdlib>

namespace {

// Made before the entry point runs, in this order, as the program always
// made its application object.
dravik::win32::Win32Toolkit toolkit;
dravik::ApplicationClass application(toolkit);

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
  // The command line is passed on unexamined.
  return application.Run(__argc, __argv);
}
