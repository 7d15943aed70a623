// SPDX-License-Identifier: BSD-2-Clause
#include "AboutBox.h"

#include "Application.h"

#include <memory>
#include <new>

namespace dravik {
namespace {

// Shows the about box and ties its life to handler tables. The base constructor attaches the base
// table, the create handler finds the button, attaches the click table and shows the dialog, and a
// click dismisses it. The destroy handler undoes what the create handler attached, so it has to
// run while the AboutBox part of the object still exists.
constexpr HandlerTableEntry<AboutBox> baseTable[] = {
    {Event::create, &AboutBox::CreateHandler},
    {Event::close, &AboutBox::BaseClose},
    {Event::destroy, &AboutBox::DestroyHandler},
};

constexpr HandlerTableEntry<AboutBox> okButtonTable[] = {
    {Event::click, &AboutBox::OkHandler},
};

constexpr int okId = 105;

}  // namespace

__AboutBox_Base::__AboutBox_Base(Toolkit& toolkit) : ModalDialog(toolkit) {
  AttachHandlerTable(baseTable, *this);
}

__AboutBox_Base::~__AboutBox_Base() {
  // Detached before Destroy, because the AboutBox part is gone by now and its handlers must not be
  // called.
  DetachHandlerTable(baseTable);
  if (Exists())
    Destroy();
}

bool __AboutBox_Base::BaseClose(EventGenerator& /*source*/, EventData& /*data*/) {
  return BaseCloseHandler(*this);
}

std::unique_ptr<DialogFace> __AboutBox_Base::MakeFace(WindowFace* parent) {
  return GetToolkit().CreateAboutBox(*this, parent);
}

AboutBox::~AboutBox() {
  // While the handlers still exist, so the destroy handler runs.
  if (Exists())
    Destroy();
}

bool AboutBox::CreateHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  cb_OK = DialogFacePointer()->FindButton(okId);
  if (cb_OK)
    cb_OK->AttachHandlerTable(okButtonTable, *this);
  DialogFacePointer()->Show();
  return false;
}

bool AboutBox::DestroyHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  // Null when the create handler found no button with okId, or never ran.
  if (cb_OK)
    cb_OK->DetachHandlerTable(okButtonTable);
  cb_OK = nullptr;
  return false;
}

bool AboutBox::OkHandler(EventGenerator& /*source*/, EventData& /*data*/) {
  Dismiss(1);
  return false;
}

void RunAboutBox(Toolkit& toolkit, Window& parent) {
  std::unique_ptr<AboutBox> box(new (std::nothrow) AboutBox(toolkit));
  if (!box)
    return;
  // The box is deleted as soon as Create returns, so Create must last until the dialog has ended.
  box->Create(&parent);
}

}  // namespace dravik
