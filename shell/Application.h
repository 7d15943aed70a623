#pragma once

#include "Events.h"

#include <QString>

#include <memory>

class QEventLoop;

namespace dravik {

class Form1;
class ModalParts;
class RegistryKeyStore;
class Window;

// Data of the start event: what the start handlers decide.
struct StartEventData final : EventData {
  bool abort = false;
  int exitCode = 0;
};

// The application layer over QApplication: an entry point that raises
// start, then (unless a start handler aborted) run, then end, and answers
// the exit code; the event loop; quitting with an exit code. At most one is
// running at a time.
class Application : public EventGenerator {
 public:
  ~Application() override;

  // The command line goes to Qt unexamined. Uses the QApplication that
  // exists, else makes one for the length of the call.
  int EntryPoint(int argc, char** argv);
  // Runs the event loop until Quit.
  void ProcessMessages();
  // Ends the event loop; EntryPoint then answers exitCode.
  void Quit(int exitCode);

  // The application whose EntryPoint is running; null otherwise.
  static Application* GetApplicationObject();

 protected:
  Application() = default;

 private:
  QEventLoop* loop_ = nullptr;
  bool quitting_ = false;
  int exitCode_ = 0;
};

// What the main window is made of. The program takes the defaults; tests
// put in their own layout, registry or modal parts.
struct MainFormParts {
  // The main window's layout; the built-in ID_Form1 when empty.
  QString layout;
  // The registry the projects directory is looked up in; the system's when
  // null.
  RegistryKeyStore* registry = nullptr;
  // Message boxes, the open dialog and the about box; the real ones when
  // null.
  ModalParts* modalParts = nullptr;
};

// The program's application object: its constructor registers the start,
// run and end handlers. Start creates the main window (exit code -1 and no
// window when that fails), run runs the event loop, end deletes the window.
class ApplicationClass final : public Application {
 public:
  explicit ApplicationClass(MainFormParts parts = {});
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

  MainFormParts parts_;
  std::unique_ptr<RegistryKeyStore> systemRegistry_;
};

// The main window while it exists; null before start-up, after a failed
// creation and after the end event.
extern Form1* mainForm;

// The close handler of every window base: destroys the window and, when it
// is the main window, quits the application with exit code 0. Always true.
bool BaseCloseHandler(Window& window);

}  // namespace dravik
