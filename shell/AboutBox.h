#pragma once

#include "Controls.h"
#include "Windows.h"

#include <QString>

#include <memory>

namespace dravik {

// The generated half of the about box: the pointers to its controls and the
// base handler table (create, close, destroy), attached for the whole life
// of the object. The controls exist from the create handler to the destroy
// handler.
class __AboutBox_Base : public ModalDialog {
 public:
  __AboutBox_Base();
  ~__AboutBox_Base() override;

  std::unique_ptr<PictureBox> pictb_Product;
  std::unique_ptr<TextLabel> label_ProductName;
  std::unique_ptr<TextLabel> label_Version;
  std::unique_ptr<TextLabel> label_Comments;
  std::unique_ptr<PushButton> cb_OK;
  std::unique_ptr<TextLabel> label_1;

  // The base close handler of the base table.
  bool BaseClose(EventGenerator& source, EventData& data);
};

// The modal about box: the program's picture, name, version and two lines
// of its makers, ended by OK, Escape or the close box. It changes nothing
// else in the program.
class AboutBox final : public __AboutBox_Base {
 public:
  ~AboutBox() override;

  bool CreateHandler(EventGenerator& source, EventData& data);
  bool DestroyHandler(EventGenerator& source, EventData& data);
  bool OkHandler(EventGenerator& source, EventData& data);
};

// The About command: a new about box, shown modally over parent until it
// ends, then deleted. Nothing is shown when its layout cannot be loaded.
void RunAboutBox(Window& parent);

}  // namespace dravik
