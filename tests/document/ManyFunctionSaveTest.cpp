// SPDX-License-Identifier: BSD-2-Clause
// Saves of generated forms with many functions in a random order, against a
// reference the test builds from the generated lines alone: the header, each
// listed function's lines in list order, the trailer, every line ending in
// CR LF. The save goes through the line memory of SeekToLine for every
// function, so a wrong remembered line start shows as a wrong file.
#include "Bytes.h"
#include "Document.h"
#include "Listing.h"
#include "Messages.h"
#include "RandomPicks.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace dravik {
namespace {

class SilentHost final : public DocumentHost {
 public:
  void UpdateCommands() override {}
  void SetCaption(const std::string&) override {}
  void ShowError(const Outcome& outcome) override {
    errors.push_back(messages::MessageOf(outcome));
  }
  // A note (a file system without locks) is no failure of the run.
  void ShowNote(const Outcome& /*outcome*/) override {}
  std::vector<std::string> errors;
};

// A form as lines without their line ends. Each function's lines are its
// block and, where one follows, the empty lines and its prototype block.
struct GeneratedForm {
  struct Function {
    std::string name;
    std::vector<std::string> lines;
  };
  std::vector<std::string> header;
  std::vector<Function> functions;
  std::vector<int> gapAfter;  // empty lines after each function
  std::vector<std::string> trailer;
  bool finalLineEnd = true;

  // The file's bytes, each line ending in LF or CR LF at random.
  std::string Bytes(std::mt19937& random) const {
    std::vector<const std::string*> lines;
    for (const std::string& line : header)
      lines.push_back(&line);
    static const std::string empty;
    for (std::size_t index = 0; index < functions.size(); ++index) {
      for (const std::string& line : functions[index].lines)
        lines.push_back(&line);
      for (int gap = 0; gap < gapAfter[index]; ++gap)
        lines.push_back(&empty);
    }
    for (const std::string& line : trailer)
      lines.push_back(&line);
    std::string bytes;
    for (std::size_t index = 0; index < lines.size(); ++index) {
      bytes += *lines[index];
      if (index + 1 < lines.size() || finalLineEnd)
        bytes += Chance(random, 50) ? "\r\n" : "\n";
    }
    return bytes;
  }

  // What a save in the order of names must write.
  std::string Expected(const std::vector<std::string>& order) const {
    std::map<std::string, const Function*> byName;
    for (const Function& function : functions)
      byName[function.name] = &function;
    std::vector<std::string> lines = header;
    for (const std::string& name : order) {
      const auto found = byName.find(name);
      if (found == byName.end())
        return "no generated function named " + name;
      lines.insert(lines.end(), found->second->lines.begin(), found->second->lines.end());
    }
    // The empty lines after the last function are the trailer's first.
    lines.insert(lines.end(), gapAfter.back(), std::string());
    lines.insert(lines.end(), trailer.begin(), trailer.end());
    // The file's last line keeps its missing line end only where it is
    // written last: the trailer's end, or the last function's end line when
    // there is no trailer and that function is listed last. Anywhere else a
    // line end keeps it from merging with the next line written.
    const bool lastStaysOpen =
        !finalLineEnd &&
        (!trailer.empty() || (!order.empty() && order.back() == functions.back().name));
    std::string bytes;
    for (const std::string& line : lines)
      bytes += line + "\r\n";
    if (lastStaysOpen)
      bytes.resize(bytes.size() - 2);
    return bytes;
  }
};

std::string CodeLine(std::mt19937& random) {
  static const std::vector<int> lengths{0, 12, 40, 80, 254, 255, 256, 300, 510, 600};
  const int length =
      Chance(random, 15) ? lengths[Pick(random, 0, lengths.size() - 1)] : Pick(random, 1, 70);
  std::string line = Chance(random, 50) ? "\t" : "    ";
  while (static_cast<int>(line.size()) < length) {
    const int kind = Pick(random, 1, 100);
    if (kind <= 2) {
      line.push_back('\0');
    } else if (kind <= 15) {
      line.push_back(' ');
    } else {
      line.push_back(static_cast<char>('a' + Pick(random, 0, 25)));
    }
  }
  return line;
}

std::string BeginLine(const std::string& name) {
  if (name.find(' ') == std::string::npos)
    return "@begin UserFunction " + name;
  return "@begin UserFunction \"" + name + "\"";
}

GeneratedForm GenerateForm(std::mt19937& random, int functionCount) {
  GeneratedForm form;
  if (Chance(random, 80)) {
    form.header = {"@begin Form Form1", "   Caption = \"Form1\"", "   Width = 400"};
    for (int index = Pick(random, 0, 20); index > 0; --index)
      form.header.push_back("   Property" + std::to_string(index) + " = " + CodeLine(random));
    form.header.push_back("");
  }
  const int constructorAt = Pick(random, 0, functionCount - 1);
  const int destructorAt = Pick(random, 0, functionCount - 1);
  for (int index = 0; index < functionCount; ++index) {
    GeneratedForm::Function function;
    bool prototype = Chance(random, 80);
    if (index == constructorAt) {
      function.name = "Form1()";
      prototype = false;
    } else if (index == destructorAt) {
      function.name = "~Form1()";
      prototype = false;
    } else {
      function.name = "handler" + std::to_string(index) + "_" +
                      std::string(1, static_cast<char>('a' + Pick(random, 0, 25))) +
                      (Chance(random, 30) ? "(WObject* source, WEventData* event)" : "()");
    }
    function.lines.push_back(BeginLine(function.name));
    for (int line = Pick(random, 0, 12); line > 0; --line) {
      function.lines.push_back(Chance(random, 3) ? "@begin UserFunction inner()"
                                                 : CodeLine(random));
    }
    function.lines.push_back(Chance(random, 80) ? "@end;" : "\t@end;  ");
    if (prototype) {
      for (int line = Pick(random, 0, 2); line > 0 && Chance(random, 30); --line)
        function.lines.push_back("");
      function.lines.push_back(BeginLine("Prototype for " + function.name));
      function.lines.push_back("    void " + function.name + ";");
      function.lines.push_back("@end;");
    }
    form.functions.push_back(std::move(function));
    form.gapAfter.push_back(Chance(random, 70) ? 0 : Pick(random, 1, 3));
  }
  if (Chance(random, 75)) {
    form.trailer = {"@begin Object Button1", "   Caption = \"OK\"", "@end;", "", "@end;"};
    if (Chance(random, 50))
      form.trailer.push_back(CodeLine(random) + "x");
  }
  form.finalLineEnd = Chance(random, 70);
  if (!form.finalLineEnd && form.trailer.empty())
    form.gapAfter.back() = 0;  // the file then ends in the last end line
  return form;
}

// The bytes around the first place where text and other differ, spelled
// out, so that a failure shows the difference and not megabytes.
std::string Around(const std::string& text, const std::string& other) {
  const auto difference = std::mismatch(text.begin(), text.end(), other.begin(), other.end());
  if (difference.first == text.end() && difference.second == other.end())
    return "the same";
  const std::size_t at = static_cast<std::size_t>(difference.first - text.begin());
  const std::size_t from = at < 120 ? 0 : at - 120;
  return "at byte " + std::to_string(at) + ": ..." + Escaped(std::string(text.substr(from, 240))) +
         "...";
}

std::vector<std::string> Names(const FunctionList& list) {
  std::vector<std::string> names;
  for (int index = 0; index < list.Count(); ++index)
    names.emplace_back(list.NameAt(index));
  return names;
}

std::vector<std::string> FileOrder(const GeneratedForm& form) {
  std::vector<std::string> names;
  for (const GeneratedForm::Function& function : form.functions)
    names.push_back(function.name);
  return names;
}

struct SaveCase {
  unsigned seed;
  int functionCount;
  bool sorted;
};

void PrintTo(const SaveCase& row, std::ostream* stream) {
  *stream << "seed " << row.seed << ", " << row.functionCount << " functions"
          << (row.sorted ? ", sorted" : ", moved");
}

class ManyFunctionSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(ManyFunctionSave, WritesHeaderRangesInListOrderAndTrailer) {
  const SaveCase& saveCase = GetParam();
  SCOPED_TRACE("seed " + std::to_string(saveCase.seed));
  std::mt19937 random(saveCase.seed);
  const GeneratedForm form = GenerateForm(random, saveCase.functionCount);
  const std::string original = form.Bytes(random);
  if (saveCase.functionCount >= 70000) {
    ASSERT_GT(original.size(), std::size_t{16} << 20) << "meant to take several copy buffers";
  }

  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Path() / "Form1.wxf";
  WriteFileBytes(path, original);
  SilentHost host;
  Document document(host);
  document.SetSortMode(saveCase.sorted);
  ASSERT_TRUE(document.LoadFile(path)) << testing::PrintToString(host.errors);
  ASSERT_EQ(document.List().Count(), saveCase.functionCount);
  if (!saveCase.sorted) {
    ASSERT_EQ(Names(document.List()), FileOrder(form));
    // A random order, built by moving entries as the list allows.
    FunctionList& list = document.List();
    for (int index = list.Count() - 1; index > 0; --index) {
      const int other = Pick(random, 0, index);
      FunctionEntry entry = list.RemoveAt(other);
      list.InsertAt(index, std::move(entry));
    }
  }
  const std::vector<std::string> order = Names(document.List());

  ASSERT_TRUE(document.SaveFile()) << testing::PrintToString(host.errors);
  EXPECT_EQ(host.errors, std::vector<std::string>{});
  const std::string expected = form.Expected(order);
  const std::string written = ReadFileBytes(path).value_or("");
  EXPECT_EQ(written.size(), expected.size());
  if (written != expected) {
    EXPECT_EQ(Around(written, expected), Around(expected, written));
  }
  EXPECT_TRUE(ReadFileBytes(BackupPathFor(path)).value_or("") == original);

  // The list now describes the written file: saving again changes nothing.
  ASSERT_TRUE(document.SaveFile()) << testing::PrintToString(host.errors);
  for (const std::filesystem::path& saved : {path, BackupPathFor(path)}) {
    const std::string bytes = ReadFileBytes(saved).value_or("");
    if (bytes != expected) {
      EXPECT_EQ(Around(bytes, expected), "the same") << saved.filename();
    }
  }
}

std::vector<SaveCase> SaveCases() {
  std::vector<SaveCase> cases;
  for (unsigned seed = 1; seed <= 12; ++seed)
    cases.push_back({seed, seed % 3 == 0 ? 1000 : 1 + static_cast<int>(seed) * 37, seed % 4 == 0});
  // Several times what the save's copy buffer holds (about 20 MB): the
  // ranges are read in several buffers.
  cases.push_back({13, 70000, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Generated, ManyFunctionSave, ::testing::ValuesIn(SaveCases()),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                           return "seed" + std::to_string(info.param.seed) + "_" +
                                  std::to_string(info.param.functionCount) +
                                  (info.param.sorted ? "_sorted" : "_moved");
                         });

}  // namespace
}  // namespace dravik
