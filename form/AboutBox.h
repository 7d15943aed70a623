// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "Toolkit.h"
#include "Window.h"

namespace dravik {

// The generated half of the about box: the pointer to its button and the
// base handler table (create, close, destroy), attached for the whole life
// of the object. The button exists from the create handler to the destroy
// handler. Its pictures and texts are the template's.
class __AboutBox_Base : public ModalDialog {
 public:
  explicit __AboutBox_Base(Toolkit& toolkit);
  ~__AboutBox_Base() override;

  Button* cb_OK = nullptr;

  // The base close handler of the base table.
  bool BaseClose(EventGenerator& source, EventData& data);

 protected:
  std::unique_ptr<DialogFace> MakeFace(WindowFace* parent) override;
};

// The modal about box: the program's picture, name, version and two lines
// of its makers, ended by OK, Escape (which presses OK) or the close box.
// It changes nothing else in the program.
class AboutBox final : public __AboutBox_Base {
 public:
  using __AboutBox_Base::__AboutBox_Base;
  ~AboutBox() override;

  bool CreateHandler(EventGenerator& source, EventData& data);
  bool DestroyHandler(EventGenerator& source, EventData& data);
  bool OkHandler(EventGenerator& source, EventData& data);
};

// The About command: a new about box, shown modally over parent until it
// ends, then deleted. Nothing is shown when its template cannot be loaded.
void RunAboutBox(Toolkit& toolkit, Window& parent);

}  // namespace dravik
