// The Dravik window program.

#include "Application.h"

// Constructed before main runs, as the application object must be.
static dravik::ApplicationClass application;

int main(int argc, char** argv) {
  return application.EntryPoint(argc, argv);
}
