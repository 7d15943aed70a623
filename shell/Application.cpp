/*
 * Runs the program from start to exit code and owns the main window's lifetime. EntryPoint raises
 * start, run and end in turn; ApplicationClass answers them by creating the form, running the
 * event loop and deleting the form. Closing the main window reaches BaseCloseHandler, which calls
 * Quit, and that ends the loop so that EntryPoint can go on to the end event. The handlers share
 * mainForm, and the close handler finds the application through runningApplication.
 */
#include "Application.h"

#include "Form1.h"
#include "ModalParts.h"
#include "ProjectsDirectory.h"
#include "Resources.h"

#include <QApplication>
#include <QEventLoop>

#include <new>

namespace dravik {
namespace {

Application* runningApplication = nullptr;

}  // namespace

Form1* mainForm = nullptr;

// --- Application ---------------------------------------------------------------

Application::~Application() {
  // Another application may be the running one, so only this object's own entry is cleared.
  if (runningApplication == this)
    runningApplication = nullptr;
}

int Application::EntryPoint(int argc, char** argv) {
  // Declared before everything else in the call, so it is destroyed last, after the end event has
  // deleted the window. QApplication keeps a reference to argc, which lives as long as this call.
  std::unique_ptr<QApplication> ownApplication;
  if (!QApplication::instance())
    ownApplication = std::make_unique<QApplication>(argc, argv);
  resources::Initialise();
  QApplication::setApplicationName(QStringLiteral("Dravik"));
  QApplication::setWindowIcon(resources::Icon(100));
  // Only closing the main window ends the program, never the last dialog.
  QApplication::setQuitOnLastWindowClosed(false);

  // Remembered so that a nested EntryPoint gives the outer application its place back.
  Application* outer = runningApplication;
  runningApplication = this;
  // Cleared for each run; a flag left from an earlier run would make ProcessMessages return at
  // once.
  quitting_ = false;
  exitCode_ = 0;

  StartEventData start;
  Raise(Event::start, start);
  if (!start.abort)
    Raise(Event::run);
  // Raised after an aborted start too, so its handlers must cope with a null mainForm.
  Raise(Event::end);

  runningApplication = outer;
  return start.abort ? start.exitCode : exitCode_;
}

void Application::ProcessMessages() {
  // Quit may have been called before the loop existed, for instance by a start handler; a loop
  // begun now would have nothing left to end it.
  if (quitting_)
    return;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
}

// Records the code and the flag first, so the request also holds when no loop is running yet.
void Application::Quit(int exitCode) {
  exitCode_ = exitCode;
  quitting_ = true;
  if (loop_)
    loop_->exit(exitCode);
}

Application* Application::GetApplicationObject() {
  return runningApplication;
}

// --- ApplicationClass --------------------------------------------------------------

ApplicationClass::ApplicationClass(MainFormParts parts) : parts_(std::move(parts)) {
  // Later handlers run first: each default runs, passes the event on, and
  // the handler ends it.
  const auto bind = [this](bool (ApplicationClass::*handler)(EventGenerator&, EventData&)) {
    return [this, handler](EventGenerator& source, EventData& data) {
      return (this->*handler)(source, data);
    };
  };
  // For start this order matters: StartDefault first sets exit code 0 and no abort, then
  // StartHandler may turn them into -1 and abort. Registered the other way round, the default
  // would wipe out a failure.
  SetEventHandler(Event::start, bind(&ApplicationClass::StartHandler));
  SetEventHandler(Event::start, bind(&ApplicationClass::StartDefault));
  SetEventHandler(Event::run, bind(&ApplicationClass::RunHandler));
  SetEventHandler(Event::run, bind(&ApplicationClass::RunDefault));
  SetEventHandler(Event::end, bind(&ApplicationClass::EndHandler));
  SetEventHandler(Event::end, bind(&ApplicationClass::EndDefault));
}

ApplicationClass::~ApplicationClass() = default;

Form1* ApplicationClass::CreateMainForm() {
  RegistryKeyStore* registry = parts_.registry;
  if (!registry) {
    // Opened at first need and kept in the member, so a form created later uses the same one.
    if (!systemRegistry_)
      systemRegistry_ = OpenSystemRegistry();
    registry = systemRegistry_.get();
  }
  ModalParts& modalParts = parts_.modalParts ? *parts_.modalParts : SystemModalParts::Instance();
  // Stored before Create runs, so code called during creation already finds the form; a failed
  // Create deletes it and resets the pointer to null.
  mainForm = new (std::nothrow) Form1(*registry, modalParts);
  if (!mainForm)
    return nullptr;
  const QString layout = parts_.layout.isEmpty() ? resources::Layout(u"ID_Form1") : parts_.layout;
  if (!mainForm->Create(layout)) {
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
  if (mainForm)
    return true;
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
  ProcessMessages();
  return true;
}

bool ApplicationClass::RunDefault(EventGenerator& /*source*/, EventData& /*data*/) {
  return false;
}

bool ApplicationClass::EndHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  DeleteMainForm();
  mainForm = nullptr;
  return true;
}

bool ApplicationClass::EndDefault(EventGenerator& /*source*/, EventData& /*data*/) {
  return false;
}

// --- The shared close handler ---------------------------------------------------------

bool BaseCloseHandler(Window& window) {
  const bool destroyed = window.Destroy();
  // Other windows, such as the about box, stop here, as does a window that refused to be
  // destroyed. The form object itself stays until the end event.
  if (!destroyed || mainForm == nullptr || &window != static_cast<Window*>(mainForm))
    return true;
  if (Application* application = Application::GetApplicationObject())
    application->Quit(0);
  return true;
}

}  // namespace dravik
