// SPDX-License-Identifier: BSD-2-Clause
#include "FormGenerator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace dravik::bench {
namespace {

// Makes synthetic form files and lists of function names from fixed word tables and seeded random
// numbers. GenerateForm drives a FormWriter, which picks names, body lengths and statements and
// passes each finished line to a Writer, which adds the line end and counts the bytes. The random
// choices in a form share one generator, so adding or removing a draw changes what follows it for
// the same seed. The header has to come first and the trailer last, because the trailer's final
// end line closes the form that the header begins.
constexpr std::array<std::string_view, 12> verbs{"Update", "Load",   "Save",  "Check",
                                                 "Draw",   "Handle", "Apply", "Reset",
                                                 "Find",   "Build",  "Close", "Open"};
constexpr std::array<std::string_view, 10> nouns{"Commands", "List",  "Caption", "Entry",
                                                 "Window",   "Order", "Button",  "Selection",
                                                 "File",     "Range"};
constexpr std::array<std::string_view, 4> parameters{"()", "(WObject* source, WEventData* event)",
                                                     "(int index)", "(const WString& text)"};
constexpr std::array<std::string_view, 10> statements{
    "if (source == NULL) return FALSE;",
    "WString text = lb_1->GetText(index);",
    "for (int index = 0; index < count; index++) {",
    "}",
    "UpdateCommands();",
    "result = WMessageBox::Messagef(this, WMsgBoxOK, \"Error\", \"%s\", text);",
    "// keep the selection where the user left it",
    "lineNumber++;",
    "return TRUE;",
    "pictbttn_Up->SetEnabled(lb_1->GetSelected() > 0);"};

// A file that did not open turns Line into a no-op and Finish into 0, so callers need to look for
// failure only once, at the end.
class Writer {
 public:
  explicit Writer(const std::filesystem::path& path)
      : file_(std::fopen(path.c_str(), "wb"), &std::fclose) {
    // The buffer size has to be set before the first write to the stream.
    if (file_)
      std::setvbuf(file_.get(), nullptr, _IOFBF, 1 << 16);
  }
  void Line(std::string_view text) {
    if (!file_)
      return;
    std::fwrite(text.data(), 1, text.size(), file_.get());
    std::fwrite("\r\n", 1, 2, file_.get());
    // The 2 is for CR LF: a line holding just "}" counts as 3 bytes.
    bytes_ += static_cast<std::int64_t>(text.size()) + 2;
  }
  // The count written, or 0 when anything failed.
  std::int64_t Finish() {
    if (!file_)
      return 0;
    // Asked before the close, since the stream must not be used after it.
    const bool failed = std::ferror(file_.get()) != 0;
    // release() gives up ownership so that the file is not closed twice. The close writes out what
    // is still buffered, so it can fail even when no earlier write did.
    const bool closed = std::fclose(file_.release()) == 0;
    return failed || !closed ? 0 : bytes_;
  }

 private:
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file_;
  std::int64_t bytes_ = 0;
};

class FormWriter {
 public:
  FormWriter(const std::filesystem::path& path, std::uint64_t seed, std::size_t longestName)
      : out_(path), random_(seed), longestName_(longestName) {}

  // Both ends are included, which is why picks from a table end at its size minus 1.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  void Header() {
    out_.Line("@begin Form Form1");
    out_.Line("   Caption = \"Function order\"");
    out_.Line("   Style = 0x14CF0000");
    out_.Line("   Position = 120, 80, 640, 480");
    for (int control = 0; control < 24; ++control)
      Control(control);
  }

  void Control(int index) {
    out_.Line("   @begin Object cb_Button" + std::to_string(index));
    out_.Line("      Caption = \"Button " + std::to_string(index) + "\"");
    out_.Line("      Position = " + std::to_string(8 + index * 4) + ", 8, 80, 24");
    out_.Line("      Event Click = cb_Button" + std::to_string(index) + "_Click");
    out_.Line("   @end;");
  }

  std::string Name(int index) {
    std::string name(verbs[Pick(0, verbs.size() - 1)]);
    name += nouns[Pick(0, nouns.size() - 1)];
    // The index keeps names within one form distinct even when verb and noun repeat.
    name += std::to_string(index);
    if (longestName_ == 0) {
      name += parameters[Pick(0, parameters.size() - 1)];
      return name;
    }
    // A longestName_ of 64 gives a length from 42 to 64.
    const auto length = static_cast<std::size_t>(
        Pick(static_cast<int>(longestName_ * 2 / 3), static_cast<int>(longestName_)));
    const std::size_t base = name.size() + 1;  // the name and its "("
    name += "(const WString& textOfTheEntry, int indexInTheList, WBool selectedNow, int more";
    // Leaves one byte for the closing parenthesis: for a length of 50, the text is cut to 49. The
    // max keeps the name and its opening parenthesis whole when the length drawn is too short for
    // them.
    name.resize(std::max(length, base + 1) - 1);
    name += ')';
    return name;
  }

  static std::string BeginLine(const std::string& name) {
    // Names with a space are quoted: SaveList7() stays bare, SaveList7(int index) does not.
    // Prototype names are quoted in every case, as their prefix contains spaces.
    if (name.find(' ') == std::string::npos)
      return "@begin UserFunction " + name;
    return "@begin UserFunction \"" + name + "\"";
  }

  // Mostly short handlers, some long ones, a few very long.
  int BodyLines() {
    // Of 100 equally likely values, 70 give 3 to 14 lines, 26 give 15 to 45 and 4 give 45 to 200.
    const int kind = Pick(1, 100);
    if (kind <= 70)
      return Pick(3, 14);
    if (kind <= 96)
      return Pick(15, 45);
    return Pick(45, 200);
  }

  void Function(const std::string& name, bool prototype) {
    out_.Line(BeginLine(name));
    out_.Line("{");
    for (int line = BodyLines(); line > 0; --line) {
      std::string text(static_cast<std::size_t>(Pick(1, 4)) * 4, ' ');
      text += statements[Pick(0, statements.size() - 1)];
      out_.Line(text);
    }
    out_.Line("}");
    out_.Line("@end;");
    if (prototype) {
      out_.Line(BeginLine("Prototype for " + name));
      out_.Line("    public:");
      out_.Line("    WBool " + name + ";");
      out_.Line("@end;");
    }
    if (Pick(1, 100) <= 20)
      out_.Line("");
  }

  void Trailer() {
    out_.Line("");
    out_.Line("@begin Object toolb_Main");
    out_.Line("   Buttons = 8");
    out_.Line("@end;");
    out_.Line("@end;");
  }

  Writer& Out() { return out_; }

 private:
  Writer out_;
  std::mt19937_64 random_;
  std::size_t longestName_;
};

}  // namespace

GeneratedForm GenerateForm(const std::filesystem::path& path, int functionCount, std::uint64_t seed,
                           std::size_t longestName) {
  FormWriter form(path, seed, longestName);
  form.Header();
  // The constructor and destructor take the places of two numbered functions, so the total stays
  // functionCount: for 10 they stand at 3 and 4, and 8 named functions remain. A count of 1 yields
  // the constructor alone.
  const int constructorAt = functionCount / 3;
  const int destructorAt = functionCount / 3 + 1;
  for (int index = 0; index < functionCount; ++index) {
    if (index == constructorAt) {
      form.Function("Form1()", false);
    } else if (index == destructorAt) {
      form.Function("~Form1()", false);
    } else {
      form.Function(form.Name(index), form.Pick(1, 100) <= 85);
    }
  }
  form.Trailer();
  // Finish closes the file, so nothing may be written after it.
  return GeneratedForm{form.Out().Finish(), functionCount};
}

// The fixed seed and the same draws per name make a shorter list the beginning of a longer one.
// Numbers are drawn, not counted up, so names can repeat.
std::vector<std::string> GenerateNames(int count) {
  std::mt19937_64 random(11);
  const char* const someVerbs[] = {"Update", "Load", "Save", "Check", "Draw", "Handle"};
  const char* const someNouns[] = {"Commands", "List", "Caption", "Entry", "Window", "Order"};
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    names.push_back(std::string(someVerbs[random() % 6]) + someNouns[random() % 6] +
                    std::to_string(random() % 1'000'000) + "(int index)");
  }
  return names;
}

}  // namespace dravik::bench
