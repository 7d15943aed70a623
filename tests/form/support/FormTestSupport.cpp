#include "FormTestSupport.h"

#include "MemoryFile.h"

namespace dravik::testing {

TestForm::TestForm() : form(std::make_unique<Form1>(toolkit, registry)) {
  form->Create();
}

void TestForm::Open(const std::filesystem::path& path) {
  toolkit.openAnswers.push_back(path);
  Choose(openId);
}

std::string TestForm::SavedBytes() {
  MemoryFile sink;
  if (!form->document.WriteTo(sink))
    return {};
  return sink.Bytes();
}

std::ostream& operator<<(std::ostream& stream, const CommandStates& states) {
  return stream << "save=" << states.saveEnabled << " sort=" << states.sortEnabled
                << " saveButton=" << states.saveButtonEnabled
                << " sortButton=" << states.sortButtonEnabled
                << " sortChecked=" << states.sortChecked
                << " sortButtonChecked=" << states.sortButtonChecked;
}

CommandStates StatesOf(FakeMainWindow& face) {
  const FakeToolBarButton& saveButton = *face.toolBar.buttons[1];
  const FakeToolBarButton& sortButton = *face.toolBar.buttons[2];
  return {face.Item(saveId).enabled, face.Item(sortId).enabled, saveButton.enabled,
          sortButton.enabled,        face.Item(sortId).checked, sortButton.checked};
}

std::vector<std::string> ListedNames(Form1& form) {
  std::vector<std::string> names;
  const FunctionList& list = form.document.List();
  for (int index = 0; index < list.Count(); ++index)
    names.push_back(list.NameAt(index));
  return names;
}

std::string SampleForm() {
  return "@begin Form Form1\r\n"
         "@end;\r\n"
         "@begin UserFunction Form1()\r\n"
         "    construct();\r\n"
         "@end;\r\n"
         "@begin UserFunction zeta()\r\n"
         "@end;\r\n"
         "@begin UserFunction \"Prototype for zeta()\"\r\n"
         "@end;\r\n"
         "@begin UserFunction ~Form1()\r\n"
         "@end;\r\n"
         "@begin UserFunction Beta()\r\n"
         "@end;\r\n"
         "@begin UserFunction \"Prototype for Beta()\"\r\n"
         "@end;\r\n";
}

std::vector<std::string> SampleFileOrder() {
  return {"Form1()", "zeta()", "~Form1()", "Beta()"};
}

std::vector<std::string> SampleSortedOrder() {
  return {"Form1()", "~Form1()", "Beta()", "zeta()"};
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
