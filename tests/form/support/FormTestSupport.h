// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include "CommandStates.h"
#include "FakeRegistry.h"
#include "FakeToolkit.h"
#include "FaultyFileSystem.h"
#include "Form1.h"
#include "SampleForm.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dravik::testing {

enum MenuId { openId = 1001, saveId = 1002, sortId = 1003, exitId = 1005, aboutId = 1006 };
enum ControlId { upButtonId = 106, downButtonId = 107 };

// A main window made by the fake toolkit, created and shown.
struct TestForm {
  FakeRegistry registry;
  FakeToolkit toolkit;
  // The real file system until a test arms a fault.
  FaultyFileSystem fileSystem;
  std::unique_ptr<Form1> form;

  TestForm();
  Form1& operator*() { return *form; }
  Form1* operator->() { return form.get(); }
  FakeMainWindow& Face() { return *toolkit.mainWindow; }
  FakeListBox& List() { return Face().list; }

  // Open through the menu, the open dialog answering path.
  void Open(const std::filesystem::path& path);
  void Choose(int menuId) { Face().Item(menuId).Choose(); }
  void Press(int buttonId) { Face().ButtonWithId(buttonId).Press(); }
  // The bytes a save of the list would write now; empty when refused.
  std::string SavedBytes();
};

CommandStates StatesOf(FakeMainWindow& face);

// The names the document's list holds, in order.
std::vector<std::string> ListedNames(Form1& form);

// A form of count empty functions f0() ... with a header and a trailer.
std::string NumberedForm(int count);

}  // namespace dravik::testing
