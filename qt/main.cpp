// SPDX-License-Identifier: BSD-2-Clause
// The Dravik window program on Qt.

#include "Application.h"
#include "QtToolkit.h"

// Constructed before main runs, as the application object must be.
static dravik::QtToolkit toolkit;
static dravik::ApplicationClass application(toolkit);

int main(int argc, char** argv) {
  return application.Run(argc, argv);
}
