// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "CommandLine.h"
#include "Events.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace dravik {

class Form1;
class RegistryKeyStore;
class Toolkit;
class Window;

// Data of the start event: what the start handlers decide.
struct StartEventData final : EventData {
  bool abort = false;
  int exitCode = 0;
};

// The application layer over a toolkit: Run raises start, then (unless a
// start handler aborted) run, then end, and answers the exit code; the
// message loop; quitting with an exit code. At most one runs at a time.
class Application : public EventGenerator {
 public:
  ~Application() override;

  // Reads the command line (CommandLine.h): --help and --version print
  // and answer 0, with no window (2, and the reason said, when standard
  // output cannot be written); where the toolkit can show no window, one
  // line and -1; else the toolkit starts with argv's program name only and
  // the start event follows. Arguments(): what was asked.
  int Run(int argc, char** argv);
  // The same with the arguments after the program's name given apart (a
  // toolkit that reads them wider than argv's bytes).
  int Run(int argc, char** argv, const std::vector<std::filesystem::path>& arguments);
  const CommandLine& Arguments() const { return arguments_; }
  // Dispatches events until Quit; returns at once after a Quit.
  void RunMessageLoop();
  // Ends the message loop; Run then answers exitCode.
  void Quit(int exitCode);

  Toolkit& GetToolkit() const { return toolkit_; }
  // The application whose Run is running; null otherwise.
  static Application* Running();

 protected:
  explicit Application(Toolkit& toolkit) : toolkit_(toolkit) {}

 private:
  // What Run does once the command line asks for a window.
  int RunWindow(int argc, char** argv);
  // Prints text on standard output: 0, or 2 once the failure is said.
  int Print(std::string_view text);

  Toolkit& toolkit_;
  CommandLine arguments_;
  bool quitting_ = false;
  int exitCode_ = 0;
};

// The program's application object: its constructor registers the start,
// run and end handlers. Start creates the main window (exit code -1 and no
// window when that fails) and opens what the command line names, run runs
// the message loop, end deletes the window.
class ApplicationClass final : public Application {
 public:
  // registry is where the projects directory is looked up; the system's
  // (OpenSystemRegistry) when null. Both must outlive the object.
  explicit ApplicationClass(Toolkit& toolkit, RegistryKeyStore* registry = nullptr);
  ~ApplicationClass() override;

  // The new main window, also stored in mainForm; null when it could not be
  // created.
  Form1* CreateMainForm();
  void DeleteMainForm();

 private:
  bool StartHandler(EventGenerator& source, EventData& data);
  bool StartDefault(EventGenerator& source, EventData& data);
  bool RunHandler(EventGenerator& source, EventData& data);
  bool RunDefault(EventGenerator& source, EventData& data);
  bool EndHandler(EventGenerator& source, EventData& data);
  bool EndDefault(EventGenerator& source, EventData& data);

  RegistryKeyStore* registry_;
  std::unique_ptr<RegistryKeyStore> systemRegistry_;
};

// The main window while it exists; null before start-up, after a failed
// creation and after the end event.
extern Form1* mainForm;

// The close handler of every window base: destroys the window and, when it
// is the main window, quits the application with exit code 0. Always true.
bool BaseCloseHandler(Window& window);

}  // namespace dravik
