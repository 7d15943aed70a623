// SPDX-License-Identifier: BSD-2-Clause
#include "FormTestSupport.h"

#include "MemoryFile.h"

namespace dravik::testing {

// The form is declared last in the struct, so the registry, toolkit and file system it receives
// are built before it and destroyed after it.
TestForm::TestForm() : form(std::make_unique<Form1>(toolkit, registry, fileSystem)) {
  form->Create();
}

void TestForm::Open(const std::filesystem::path& path) {
  // Queued before the menu choice, because the open dialog takes its answer while that command
  // runs.
  toolkit.openAnswers.push_back(path);
  Choose(openId);
}

std::string TestForm::SavedBytes() {
  MemoryFile sink;
  if (!form->document.WriteTo(sink))
    return {};
  return sink.Bytes();
}

CommandStates StatesOf(FakeMainWindow& face) {
  // Buttons go by position, menu items by id: a reordered toolbar needs new indices here.
  const FakeToolBarButton& saveButton = *face.toolBar.buttons[1];
  const FakeToolBarButton& sortButton = *face.toolBar.buttons[2];
  // Positional, so the order must match the members of CommandStates.
  return {face.Item(saveId).enabled, face.Item(sortId).enabled, saveButton.enabled,
          sortButton.enabled,        face.Item(sortId).checked, sortButton.checked};
}

std::vector<std::string> ListedNames(Form1& form) {
  std::vector<std::string> names;
  const FunctionList& list = form.document.List();
  for (int index = 0; index < list.Count(); ++index)
    names.emplace_back(list.NameAt(index));
  return names;
}

std::string NumberedForm(int count) {
  std::string text = "@begin Form Form1\r\n@end;\r\n";
  for (int index = 0; index < count; ++index) {
    text += "@begin UserFunction f" + std::to_string(index) + "()\r\n";
    text += "    body" + std::to_string(index) + "();\r\n@end;\r\n";
  }
  return text + "@end;\r\n";
}

}  // namespace dravik::testing
