// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Events.h"
#include "Toolkit.h"

#include <memory>

namespace dravik {

// A top-level window of the logic, built by the toolkit from its template.
// The object outlives its window: Create (in the subclasses) makes the face
// and raises create, Destroy raises destroy and takes the face down, and
// the object can be deleted afterwards. The user closing the window raises
// close; what happens then is up to the close handlers.
//
// Events: create, close, destroy, and for the main window droppedFiles.
class Window : public EventGenerator {
 public:
  ~Window() override;

  // Whether the window exists (created and not yet destroyed).
  bool Exists() const { return face_ != nullptr; }
  // The toolkit's window; null when the window does not exist.
  WindowFace* Face() const { return face_.get(); }
  Toolkit& GetToolkit() const { return toolkit_; }

  // Raises close, as the close box does.
  void Close();
  // Raises destroy, then takes the window down; false when there was none.
  bool Destroy();

 protected:
  explicit Window(Toolkit& toolkit) : toolkit_(toolkit) {}

  // Takes face as this window's and raises create.
  void Adopt(std::unique_ptr<WindowFace> face);
  // Called by Destroy after the destroy event; deletes the face unless a
  // subclass must keep it a little longer (a modal run still on the stack).
  virtual void TakeDown(std::unique_ptr<WindowFace> face);

 private:
  Toolkit& toolkit_;
  std::unique_ptr<WindowFace> face_;
};

// The modeless main window from ID_Form1; it lives until Destroy.
class MainWindow : public Window {
 public:
  // False when the template cannot be loaded; create has then not been
  // raised.
  bool Create();
  MainWindowFace* MainFace() const { return static_cast<MainWindowFace*>(Face()); }

 protected:
  using Window::Window;
};

// A modal dialog. Create builds it, raises create (whose handler shows it)
// and runs it modally; it returns once the dialog was dismissed or
// destroyed.
class ModalDialog : public Window {
 public:
  // False when the template cannot be loaded; nothing was shown then.
  bool Create(Window* parent);
  // Ends the modal run with result.
  void Dismiss(int result);
  DialogFace* DialogFacePointer() const { return static_cast<DialogFace*>(Face()); }

 protected:
  using Window::Window;
  // The about box, or another dialog template.
  virtual std::unique_ptr<DialogFace> MakeFace(WindowFace* parent) = 0;
  void TakeDown(std::unique_ptr<WindowFace> face) override;

 private:
  bool running_ = false;
  // A face destroyed during its own modal run, deleted when the run ends.
  std::unique_ptr<WindowFace> retired_;
};

}  // namespace dravik
