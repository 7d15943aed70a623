// SPDX-License-Identifier: BSD-2-Clause
#include "Application.h"

#include "Form1.h"
#include "ProjectsDirectory.h"
#include "SystemReason.h"
#include "Toolkit.h"
#include "WindowTexts.h"

#include <new>
#include <string>

namespace dravik {
namespace {

// Takes the program from its command line to its exit code. Help and version are printed and end
// it there; a request for a window starts the toolkit and raises start, run and end in turn.
// ApplicationClass answers these by creating the main window, running the message loop and
// deleting the window. The pointer below is set while RunWindow is under way; through it and
// mainForm the shared close handler finds whom to tell when the main window goes.
Application* runningApplication = nullptr;

}  // namespace

Form1* mainForm = nullptr;

// --- Application ---------------------------------------------------------------

Application::~Application() {
  if (runningApplication == this)
    runningApplication = nullptr;
}

int Application::Run(int argc, char** argv) {
  return Run(argc, argv, ArgumentsOf(argc, argv));
}

int Application::Run(int argc, char** argv, const std::vector<std::filesystem::path>& arguments) {
  arguments_ = ParseCommandLine(arguments);
  // Help and version are answered before the toolkit is asked about windows, so they also work
  // where none can be shown.
  switch (arguments_.request) {
    case CommandLine::Request::help:
      return Print(texts::helpText);
    case CommandLine::Request::version:
      return Print(texts::versionText);
    case CommandLine::Request::window:
      break;
  }
  const std::string whyNot = toolkit_.WhyNoWindows();
  if (!whyNot.empty()) {
    toolkit_.WriteError(std::string(texts::noDisplay) + whyNot + "\n");
    return -1;
  }
  return RunWindow(argc, argv);
}

int Application::Print(std::string_view text) {
  // A full disk or a closed pipe must not pass for a printed help.
  const std::error_code failure = toolkit_.WriteOutput(text);
  if (!failure)
    return 0;
  toolkit_.WriteError(std::string(texts::outputFailed) + ReasonText(failure) + "\n");
  return 2;
}

int Application::RunWindow(int argc, char** argv) {
  // The program's name only: the rest is ours, never the toolkit's options.
  char* programOnly[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  toolkit_.StartUp(programOnly[0] ? 1 : 0, programOnly);
  Application* outer = runningApplication;
  runningApplication = this;
  // Cleared for each run; otherwise a Quit from an earlier one would keep the message loop from
  // starting.
  quitting_ = false;
  exitCode_ = 0;

  StartEventData start;
  Raise(Event::start, start);
  if (!start.abort)
    Raise(Event::run);
  // Raised after an aborted start too, so whatever the start handlers made is still released
  // before the toolkit shuts down.
  Raise(Event::end);

  runningApplication = outer;
  toolkit_.ShutDown();
  return start.abort ? start.exitCode : exitCode_;
}

void Application::RunMessageLoop() {
  // Quit may come before the loop does, for example during the start event; the flag remembers it,
  // and the loop is then not entered.
  if (quitting_)
    return;
  toolkit_.RunMessageLoop();
}

void Application::Quit(int exitCode) {
  exitCode_ = exitCode;
  quitting_ = true;
  toolkit_.QuitMessageLoop();
}

Application* Application::Running() {
  return runningApplication;
}

// --- ApplicationClass --------------------------------------------------------------

ApplicationClass::ApplicationClass(Toolkit& toolkit, RegistryKeyStore* registry)
    : Application(toolkit), registry_(registry) {
  // Later handlers run first: each default runs, passes the event on, and
  // the handler ends it.
  const auto bind = [this](bool (ApplicationClass::*handler)(EventGenerator&, EventData&)) {
    return [this, handler](EventGenerator& source, EventData& data) {
      return (this->*handler)(source, data);
    };
  };
  SetEventHandler(Event::start, bind(&ApplicationClass::StartHandler));
  SetEventHandler(Event::start, bind(&ApplicationClass::StartDefault));
  SetEventHandler(Event::run, bind(&ApplicationClass::RunHandler));
  SetEventHandler(Event::run, bind(&ApplicationClass::RunDefault));
  SetEventHandler(Event::end, bind(&ApplicationClass::EndHandler));
  SetEventHandler(Event::end, bind(&ApplicationClass::EndDefault));
}

ApplicationClass::~ApplicationClass() = default;

Form1* ApplicationClass::CreateMainForm() {
  RegistryKeyStore* registry = registry_;
  if (!registry) {
    // Opened on first need and owned by the member, so it outlives this call and a later call uses
    // the same one.
    if (!systemRegistry_)
      systemRegistry_ = OpenSystemRegistry();
    registry = systemRegistry_.get();
  }
  mainForm = new (std::nothrow) Form1(GetToolkit(), *registry);
  if (!mainForm)
    return nullptr;
  // mainForm is already set while Create runs, so a failure has to clear it as well; StartHandler
  // tells success from failure by this pointer alone.
  if (!mainForm->Create()) {
    delete mainForm;
    mainForm = nullptr;
    return nullptr;
  }
  return mainForm;
}

void ApplicationClass::DeleteMainForm() {
  delete mainForm;
  mainForm = nullptr;
}

bool ApplicationClass::StartHandler(EventGenerator& /*source*/, EventData& data) {
  CreateMainForm();
  if (mainForm) {
    mainForm->OpenCommandLine(Arguments());
    return true;
  }
  // Overrides what StartDefault has just set: with no window, abort skips the run event and Run
  // answers -1.
  auto& start = static_cast<StartEventData&>(data);
  start.exitCode = -1;
  start.abort = true;
  return true;
}

bool ApplicationClass::StartDefault(EventGenerator& /*source*/, EventData& data) {
  auto& start = static_cast<StartEventData&>(data);
  start.exitCode = 0;
  start.abort = false;
  return false;
}

bool ApplicationClass::RunHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  RunMessageLoop();
  return true;
}

bool ApplicationClass::RunDefault(EventGenerator& /*source*/, EventData& /*data*/) {
  return false;
}

bool ApplicationClass::EndHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  // Also reached when no window was created; deleting null does nothing.
  DeleteMainForm();
  return true;
}

bool ApplicationClass::EndDefault(EventGenerator& /*source*/, EventData& /*data*/) {
  return false;
}

// --- The shared close handler ---------------------------------------------------------

bool BaseCloseHandler(Window& window) {
  const bool destroyed = window.Destroy();
  // Closing any other window, or a Destroy that fails, leaves the program running. Quit only ends
  // the loop; the main window's object is deleted later, by the end event.
  if (!destroyed || mainForm == nullptr || &window != static_cast<Window*>(mainForm))
    return true;
  if (Application* application = Application::Running())
    application->Quit(0);
  return true;
}

}  // namespace dravik
