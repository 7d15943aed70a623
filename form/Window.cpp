// SPDX-License-Identifier: BSD-2-Clause
#include "Window.h"

#include <utility>

namespace dravik {

// Ties a logic window to its toolkit face. Adopt stores the face before raising create and Destroy
// raises destroy before giving it up, so handlers of both can still use it. A modal dialog also
// runs inside Create, which therefore blocks until the run ends.
Window::~Window() = default;

void Window::Close() {
  Raise(Event::close);
}

bool Window::Destroy() {
  if (!face_)
    return false;
  Raise(Event::destroy);
  // Checked again, since a destroy handler may already have taken the face down.
  if (face_)
    TakeDown(std::move(face_));
  return true;
}

void Window::Adopt(std::unique_ptr<WindowFace> face) {
  face_ = std::move(face);
  Raise(Event::create);
}

void Window::TakeDown(std::unique_ptr<WindowFace> face) {
  face.reset();
}

bool MainWindow::Create() {
  std::unique_ptr<MainWindowFace> face = GetToolkit().CreateMainWindow(*this);
  if (!face)
    return false;
  Adopt(std::move(face));
  return true;
}

bool ModalDialog::Create(Window* parent) {
  std::unique_ptr<DialogFace> face = MakeFace(parent ? parent->Face() : nullptr);
  if (!face)
    return false;
  Adopt(std::move(face));
  // Asked anew, because a create handler may have destroyed the dialog; then there is nothing to
  // run.
  if (DialogFace* running = DialogFacePointer()) {
    running_ = true;
    running->RunModal();
    running_ = false;
  }
  retired_.reset();
  return true;
}

void ModalDialog::Dismiss(int result) {
  if (DialogFace* face = DialogFacePointer())
    face->End(result);
}

void ModalDialog::TakeDown(std::unique_ptr<WindowFace> face) {
  if (!running_) {
    face.reset();
    return;
  }
  // RunModal of this face is still on the stack: end it, delete it after.
  static_cast<DialogFace&>(*face).End(0);
  retired_ = std::move(face);
}

}  // namespace dravik
