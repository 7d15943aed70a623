// SPDX-License-Identifier: BSD-2-Clause
// The merge driver's merge (document/merge): the text merge line by line,
// the merge of forms function by function, the division of a side as the
// load divides it, and random three-way inputs for what must always hold.

#include "Bytes.h"
#include "RandomPicks.h"
#include "load/Grammar.h"
#include "load/Load.h"
#include "merge/FormMerge.h"
#include "merge/FormParts.h"
#include "merge/LineMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace dravik::merge {
namespace {

// Runs merges on in-memory strings and compares the resulting bytes, first for hand-written texts
// and forms, then for seeded random models; form files from the fixtures check the division
// against the load. Merged reduces a merge to its kind, clean flag and bytes, while TextMerged
// runs the text merge alone and supplies the expected bytes where a form has to fall back to text.
// The random tests derive two changed sides from one base Model and turn them into bytes. Function
// ids stay in the models, out of the bytes, and from them Kept works out what a clean merge has to
// hold.
struct Answer {
  MergeResult::Kind kind;
  bool clean;
  std::string bytes;  // OURS where it is kept
};

Answer Merged(std::string_view base, std::string_view ours, std::string_view theirs,
              const ConflictMarkers& markers = {}) {
  const MergeResult result = Merge({base, ours, theirs}, markers);
  // The output is read for the kind merged alone. For a binary or oursKept result the bytes are
  // the caller's own ours, so comparing them says nothing about output.
  return {result.kind, result.clean,
          result.kind == MergeResult::Kind::merged ? result.output.Joined() : std::string(ours)};
}

// Goes straight to the text merge, without the choice Merge makes between functions and text. Form
// tests that expect the fall back compare with this instead of a literal, so they hold whatever
// conflict the text merge writes.
std::string TextMerged(std::string_view base, std::string_view ours, std::string_view theirs,
                       const ConflictMarkers& markers = {}) {
  MergeOutput output(LineEndOf(ours, theirs, base));
  MergeText(base, ours, theirs, markers, output);
  return output.Joined();
}

// --- Text ------------------------------------------------------------------

struct TextCase {
  // Becomes part of the gtest test name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  std::string name;
  std::string base, ours, theirs;
  std::string result;
  bool clean = true;
  ConflictMarkers markers = {};
};

// gtest finds this by the namespace of TextCase. Without it a failing case would be described by a
// dump of the struct's raw bytes.
void PrintTo(const TextCase& textCase, std::ostream* stream) {
  *stream << textCase.name;
}

ConflictMarkers Style(ConflictStyle style) {
  ConflictMarkers markers;
  markers.style = style;
  return markers;
}

// Literals with \x1A before an f are split in two, because a hex escape takes every hex digit that
// follows and \x1Af would be read as one escape.
std::vector<TextCase> TextCases() {
  ConflictMarkers labelled;
  labelled.size = 10;
  labelled.ours = "mine";
  // An empty label leaves the marker bare: the expected closing line is ten > signs and the line
  // end, with no space between.
  labelled.theirs = "";
  return {
      {.name = "LfStaysLf",
       .base = "a\nb\nc\nd\ne\n",
       .ours = "a\nB\nc\nd\ne\n",
       .theirs = "a\nb\nc\nd\nE\n",
       .result = "a\nB\nc\nd\nE\n"},
      {.name = "CrLfStaysCrLf",
       .base = "a\r\nb\r\nc\r\nd\r\ne\r\n",
       .ours = "a\r\nB\r\nc\r\nd\r\ne\r\n",
       .theirs = "a\r\nb\r\nc\r\nd\r\nE\r\n",
       .result = "a\r\nB\r\nc\r\nd\r\nE\r\n"},
      {.name = "EachLineKeepsItsOwnLineEnd",
       .base = "a\r\nb\nc\r\nd\ne\r\n",
       .ours = "a\r\nB\nc\r\nd\ne\r\n",
       .theirs = "a\r\nb\nc\r\nd\ne\n",
       .result = "a\r\nB\nc\r\nd\ne\n"},
      {.name = "LoneCrAndMarkInsideALineKept",
       .base = "a\rb\nc\nd\ne\x1A"
               "f\n",
       .ours = "a\rb\nc\nD\ne\x1A"
               "f\n",
       .theirs = "a\rB\nc\nd\ne\x1A"
                 "f\n",
       .result = "a\rB\nc\nD\ne\x1A"
                 "f\n"},
      {.name = "NoLineEndAtTheEndStaysSo",
       .base = "a\nb\nc\nd",
       .ours = "A\nb\nc\nd",
       .theirs = "a\nb\nc\nD",
       .result = "A\nb\nc\nD"},
      {.name = "ConflictMarkersEndAsTheFileLines",
       .base = "a\r\nx\r\nb\r\n",
       .ours = "a\r\ny\r\nb\r\n",
       .theirs = "a\r\nz\r\nb\r\n",
       .result = "a\r\n<<<<<<< ours\r\ny\r\n=======\r\nz\r\n>>>>>>> theirs\r\nb\r\n",
       .clean = false},
      {.name = "ConflictedLastLineGetsALineEnd",
       .base = "a\nx",
       .ours = "a\ny",
       .theirs = "a\nz",
       .result = "a\n<<<<<<< ours\ny\n=======\nz\n>>>>>>> theirs\n",
       .clean = false},
      {.name = "Diff3ShowsTheBase",
       .base = "a\nx\nb\n",
       .ours = "a\ny\nb\n",
       .theirs = "a\nz\nb\n",
       .result = "a\n<<<<<<< ours\ny\n||||||| base\nx\n=======\nz\n>>>>>>> theirs\nb\n",
       .clean = false,
       .markers = Style(ConflictStyle::diff3)},
      {.name = "Zdiff3TakesSharedLinesOut",
       .base = "a\nx\n",
       .ours = "a\nsame\nO\n",
       .theirs = "a\nsame\nT\n",
       .result = "a\nsame\n<<<<<<< ours\nO\n||||||| base\nx\n=======\nT\n>>>>>>> theirs\n",
       .clean = false,
       .markers = Style(ConflictStyle::zdiff3)},
      {.name = "MergeNarrowsAConflictToTheLinesThatDiffer",
       .base = "a\nx\n",
       .ours = "a\nsame\nO\nend\n",
       .theirs = "a\nsame\nT\nend\n",
       .result = "a\nsame\n<<<<<<< ours\nO\n=======\nT\n>>>>>>> theirs\nend\n",
       .clean = false},
      {.name = "MarkerSizeAndLabels",
       .base = "x\n",
       .ours = "y\n",
       .theirs = "z\n",
       .result = "<<<<<<<<<< mine\ny\n==========\nz\n>>>>>>>>>>\n",
       .clean = false,
       .markers = labelled},
      {.name = "SameChangeOnBothSidesIsClean",
       .base = "a\nx\nb\nc\n",
       .ours = "a\ny\nb\nC\n",
       .theirs = "a\ny\nb\nc\n",
       .result = "a\ny\nb\nC\n"},
      {.name = "AdjacentChangesConflictAsInGit",
       .base = "a\nb\nc\n",
       .ours = "A\nb\nc\n",
       .theirs = "a\nB\nc\n",
       .result = "<<<<<<< ours\nA\nb\n=======\na\nB\n>>>>>>> theirs\nc\n",
       .clean = false},
  };
}

class TextMergeTest : public ::testing::TestWithParam<TextCase> {};

// Goes through Merged although the cases are plain text. None of them has a begin line, so this
// also covers that Merge hands input without functions to the text merge.
TEST_P(TextMergeTest, KeepsEveryByte) {
  const TextCase& textCase = GetParam();
  const Answer answer = Merged(textCase.base, textCase.ours, textCase.theirs, textCase.markers);
  EXPECT_EQ(answer.bytes, textCase.result);
  EXPECT_EQ(answer.clean, textCase.clean);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextMergeTest, ::testing::ValuesIn(TextCases()),
                         [](const auto& info) { return info.param.name; });

TEST(BinaryMergeTest, ANulByteLeavesOursAndIsAConflict) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after the NUL. As a plain literal the view would be measured up
  // to the NUL and hold just a, a line feed and B, and nothing binary would reach the merge.
  const Answer answer = Merged("a\nb\n", "a\nB\0\n"s, "A\nb\n");
  EXPECT_EQ(answer.kind, MergeResult::Kind::binary);
  EXPECT_FALSE(answer.clean);
}

// --- Forms -----------------------------------------------------------------

struct Function {
  std::string name;
  // Whole lines with their line ends already on. Left empty, Form writes one comment line holding
  // the name, so functions of different names differ in their bodies too.
  std::string body = {};
  bool prototype = true;
};

// The end argument applies to the lines built here, while a given body is copied as it stands. A
// caller that passes LF therefore has to end its body lines in LF as well, or the form comes out
// mixed.
std::string Form(const std::vector<Function>& functions, std::string_view end = "\r\n") {
  const auto line = [&](std::string_view text) { return std::string(text) + std::string(end); };
  std::string text = line("Save Format v2.0(1)") + line("@begin Form Form1") + line("@end;");
  for (const Function& function : functions) {
    text += line("@begin UserFunction " + function.name);
    text += function.body.empty() ? line("    // " + function.name) : function.body;
    text += line("@end;");
    if (function.prototype)
      text += line("@begin UserFunction \"Prototype for " + function.name + "\"") +
              line("    void " + function.name + "();") + line("@end;");
  }
  return text + line("@begin Menu ID_Form1_menuMain") + line("@end;");
}

TEST(FormMergeTest, SortAgainstEditOfAnLfFormStaysLf) {
  const std::string edited = "    // c, edited\n";
  // Base lists c, a, b and ours sorts them to a, b, c while theirs edits c in its old place. Line
  // by line, the removal of c at the top would meet that edit; by function, the result has the
  // order of ours and the body of theirs.
  const Answer answer = Merged(Form({{"c"}, {"a"}, {"b"}}, "\n"), Form({{"a"}, {"b"}, {"c"}}, "\n"),
                               Form({{"c", edited}, {"a"}, {"b"}}, "\n"));
  EXPECT_TRUE(answer.clean);
  EXPECT_EQ(answer.bytes, Form({{"a"}, {"b"}, {"c", edited}}, "\n"));
}

TEST(FormMergeTest, AddedOnBothSidesWithTheSameBytesIsKeptOnce) {
  // Ours also swaps c and a, since it is a changed order that sends a form through the function
  // merge. Without the swap this would test the text merge.
  const Answer answer =
      Merged(Form({{"c"}, {"a"}}), Form({{"a"}, {"c"}, {"d"}}), Form({{"c"}, {"a"}, {"d"}}));
  EXPECT_TRUE(answer.clean);
  EXPECT_EQ(answer.bytes, Form({{"a"}, {"c"}, {"d"}}));
}

TEST(FormMergeTest, AddedOnBothSidesWithOtherBytesIsAConflictInPlace) {
  const Answer answer = Merged(Form({{"c"}, {"a"}}), Form({{"a"}, {"c"}, {"d", "    // ours\r\n"}}),
                               Form({{"c"}, {"a"}, {"d", "    // theirs\r\n"}}));
  EXPECT_FALSE(answer.clean);
  const std::string conflict =
      "<<<<<<< ours\r\n    // ours\r\n=======\r\n    // theirs\r\n>>>>>>> theirs\r\n";
  // The expected bytes are the form of a and c cut before its trailer, then d, then the trailer
  // again. The markers stand inside the block of d, because its begin line, end line and prototype
  // are the same on both sides and are written once.
  const std::string before = Form({{"a"}, {"c"}});
  EXPECT_EQ(answer.bytes, before.substr(0, before.rfind("@begin Menu")) +
                              "@begin UserFunction d\r\n" + conflict +
                              "@end;\r\n@begin UserFunction \"Prototype for d\"\r\n    void d();"
                              "\r\n@end;\r\n@begin Menu ID_Form1_menuMain\r\n@end;\r\n");
}

// A name that occurs twice on one side and once on another does not pair
// by occurrence: which of the two is gone cannot be told, so the files are
// merged as text (where the old pairing moved the edit into the wrong one).
TEST(FormMergeTest, RepeatedNameThatDoesNotPairIsMergedAsText) {
  const std::string base = Form({{"f", "    // first\r\n"}, {"b"}, {"f", "    // second\r\n"}});
  // The one f left here is the first by count but holds the body of the second in base, so pairing
  // by occurrence would match it with the wrong function.
  const std::string ours = Form({{"b"}, {"f", "    // second\r\n"}});
  const std::string theirs =
      Form({{"f", "    // first\r\n"}, {"b"}, {"f", "    // second, edited\r\n"}});
  const Answer answer = Merged(base, ours, theirs);
  EXPECT_EQ(answer.bytes, TextMerged(base, ours, theirs));
}

TEST(FormMergeTest, MarkInsideALineMergesAsTextKeepingIt) {
  const std::string base = Form({{"c", "    x = \"\x1A\";\r\n"}, {"a"}, {"b"}});
  // Moving c to the end is what would otherwise choose the function merge; the mark inside the
  // line has to override that.
  const std::string ours = Form({{"a"}, {"b"}, {"c", "    x = \"\x1A\";\r\n"}});
  const std::string theirs =
      Form({{"c", "    x = \"\x1A\";\r\n"}, {"a", "    // edited\r\n"}, {"b"}});
  const Answer answer = Merged(base, ours, theirs);
  EXPECT_EQ(answer.bytes, TextMerged(base, ours, theirs));
  // The comparison above would also pass if both merges dropped the mark, so its presence is
  // checked on its own.
  EXPECT_NE(answer.bytes.find('\x1A'), std::string::npos);
}

// A last function without a line end that a sort moves up gets one, so
// that the next begin line stays a line of its own.
TEST(FormMergeTest, PartWithoutLineEndGetsOneWhereMoreFollows) {
  const std::string base =
      "Save\r\n@begin UserFunction b\r\n@end;\r\n@begin UserFunction a\r\n@end;";
  const std::string ours =
      "Save\r\n@begin UserFunction a\r\n@end;\r\n@begin UserFunction b\r\n@end;";
  const std::string theirs =
      "Save\r\n@begin UserFunction b\r\n    // b\r\n@end;\r\n@begin UserFunction a\r\n@end;";
  const Answer answer = Merged(base, ours, theirs);
  EXPECT_TRUE(answer.clean);
  // The body of b comes from theirs, its place and its open end from ours. In theirs b had a CR LF
  // after its end line, which is not carried over now that b is last.
  EXPECT_EQ(answer.bytes,
            "Save\r\n@begin UserFunction a\r\n@end;\r\n@begin UserFunction b\r\n    // b\r\n@end;");
}

// A listed prototype block that the merge would put right after a function
// without one would become that function's when loaded again: the files
// are merged as text instead.
TEST(FormMergeTest, ListedPrototypeAfterAFunctionWithoutOneIsMergedAsText) {
  const std::string head = "Save\r\n@begin Form Form1\r\n@end;\r\n";
  const std::string a =
      "@begin UserFunction a\r\n@end;\r\n@begin UserFunction \"Prototype for a\"\r\n@end;\r\n";
  const std::string z = "@begin UserFunction \"Prototype for z\"\r\n    void z();\r\n@end;\r\n";
  const std::string b = "@begin UserFunction b\r\n    // b\r\n@end;\r\n";
  const std::string base = head + a + z + b;
  // Theirs removes a, so the order of ours without it would be b and then the prototype block for
  // z. As b has no prototype of its own, the next load would take that block for the one of b.
  const std::string ours = head + b + a + z;
  const std::string theirs = head + z + b;
  const std::string_view inOurs = ours;
  // The three parts are b, a with its prototype, and the block for z. That block is a part of its
  // own because a already has its prototype; a count of 2 would mean the case no longer sets up
  // what it is meant to test.
  ASSERT_EQ(DivideForm(std::span(&inOurs, 1))->Count(), 3U);
  const Answer answer = Merged(base, ours, theirs);
  EXPECT_EQ(answer.bytes, TextMerged(base, ours, theirs));
}

// --- The division --------------------------------------------------------

std::vector<std::filesystem::path> FixtureForms() {
  std::vector<std::filesystem::path> forms;
  const std::filesystem::path fixtures = DRAVIK_FIXTURES_DIR;
  // A directory iterator does not descend, so the cli folder is named separately. A folder that
  // does not exist throws.
  for (const auto& folder : {fixtures, fixtures / "cli", fixtures.parent_path() / "fuzz/corpus"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".wxf")
        forms.push_back(entry.path());
    }
  }
  // Directory order is unspecified; sorting makes the forms come up in the same order on each run.
  std::ranges::sort(forms);
  return forms;
}

// Every fixture divides as the document's own load of the file lists it:
// the same names, each part starting at that function's begin line, the
// same whether the bytes come in one piece or several.
TEST(FormPartsTest, DividesAsTheLoadOfTheFile) {
  for (const std::filesystem::path& path : FixtureForms()) {
    SCOPED_TRACE(path.filename().string());
    const std::string bytes = *ReadFileBytes(path);
    const std::string_view whole = bytes;
    const std::optional<FormParts> parts = DivideForm(std::span(&whole, 1));
    const OutcomeOr<LoadedForm> form = Load(RealFileSystem::Instance(), path);
    const bool loads = static_cast<bool>(form);
    if (!parts) {
      // Only where the load finds nothing or stops before the end.
      EXPECT_TRUE(!loads || bytes.find('\x1A') != std::string::npos);
      continue;
    }
    ASSERT_TRUE(loads);
    const LoadedFunctions& functions = form->functions;
    ASSERT_EQ(parts->Count(), functions.ranges.size());
    for (std::size_t index = 0; index < parts->Count(); ++index) {
      EXPECT_EQ(parts->Name(index), functions.NameOf(index));
      const auto begin = static_cast<std::size_t>(parts->begins[index]);
      std::string name;
      const std::size_t lineEnd = bytes.find('\n', begin);
      // In a last line without a line feed lineEnd is npos, and the substring then runs to the end
      // of the file.
      std::string line = bytes.substr(begin, lineEnd - begin);
      if (line.ends_with('\r'))
        line.pop_back();
      EXPECT_TRUE(BeginLineName(line, name)) << line;
      EXPECT_EQ(name, parts->Name(index));
    }
    // The cuts ignore line bounds: 100 bytes become pieces of 33, 33 and 34, and a cut may fall
    // inside a begin line or between CR and LF. The offsets still have to count from the start of
    // the whole file, not of a piece.
    const std::size_t third = bytes.size() / 3;
    const std::vector<std::string_view> pieces{whole.substr(0, third), whole.substr(third, third),
                                               whole.substr(2 * third)};
    const std::optional<FormParts> fromPieces = DivideForm(pieces);
    ASSERT_TRUE(fromPieces);
    EXPECT_EQ(fromPieces->begins, parts->begins);
    EXPECT_EQ(fromPieces->names, parts->names);
    EXPECT_EQ(fromPieces->trailerBegin, parts->trailerBegin);
  }
}

// --- Random three-way inputs --------------------------------------------

struct ModelFunction {
  // Tells which function this is across models. Copies made by Changed keep it and inserted
  // functions get a new one, so equal ids mean the same function of base even after a move or an
  // edit.
  int id;
  std::string name;
  std::vector<std::string> body;
  bool prototype;
};

struct Model {
  // Lines in a model carry their line ends, so Bytes joins them without adding any.
  std::vector<std::string> header;
  std::vector<ModelFunction> functions;
  std::vector<std::string> trailer;
};

// One random stream feeds all calls, so an added, removed or reordered draw changes every later
// input of the test, and with it the counts that the last test sets floors for.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::string Line(std::string_view text) {
    const int pick = Pick(random_, 1, 100);
    // Of 100 picks, 80 give CR LF, 15 give LF and 5 give CR CR LF, where the first CR belongs to
    // the line's content.
    const std::string_view end = pick <= 80 ? "\r\n" : pick <= 95 ? "\n" : "\r\r\n";
    return std::string(text) + std::string(end);
  }
  std::string BodyLine() {
    // None of these starts with an @, so a body cannot end its function early or open another. The
    // index range below has to follow the length of the list.
    static const std::vector<std::string> lines{"    x = 1;",        "    // note", "",
                                                "    y = \"a\rb\";", "    return;", "\t}"};
    return Line(lines[static_cast<std::size_t>(Pick(random_, 0, 5))]);
  }
  std::string Name() {
    // With eight names and up to six functions in a base, repeated names are common, which
    // exercises the pairing of names that do not pair one to one.
    static const std::vector<std::string> names{"a", "b", "c", "d", "e", "f", "Form1", "~Form1"};
    return names[static_cast<std::size_t>(Pick(random_, 0, 7))];
  }
  ModelFunction NewFunction() {
    // Braces evaluate from left to right, so the name is drawn before the prototype chance and the
    // stream stays defined.
    ModelFunction function{nextId_++, Name(), {}, Chance(random_, 70)};
    for (int count = Pick(random_, 0, 3); count > 0; --count)
      function.body.push_back(BodyLine());
    return function;
  }
  Model Base() {
    Model model;
    model.header = {Line("Save Format v2.0(1)"), Line("@begin Form Form1"), Line("@end;")};
    for (int count = Pick(random_, 1, 6); count > 0; --count)
      model.functions.push_back(NewFunction());
    if (Chance(random_, 70))
      model.trailer = {Line("@begin Menu M"), Line("@end;")};
    return model;
  }
  // Works on its own copy, so one base can give both sides. The steps run in the order move, edit,
  // remove, add, which means that a new function is never edited or removed in the same call.
  Model Changed(Model model) {
    std::vector<ModelFunction>& functions = model.functions;
    if (Chance(random_, 50))
      std::ranges::shuffle(functions, random_);
    for (int edits = Pick(random_, 0, 2); edits > 0 && !functions.empty(); --edits) {
      ModelFunction& function = functions[static_cast<std::size_t>(
          Pick(random_, 0, static_cast<int>(functions.size()) - 1))];
      if (function.body.empty() || Chance(random_, 50))
        function.body.push_back(BodyLine());
      else
        function.body[0] = BodyLine();
    }
    // Base makes at least one function and this removes one only where another remains, so a side
    // is never without functions.
    if (Chance(random_, 20) && functions.size() > 1)
      functions.erase(functions.begin() + Pick(random_, 0, static_cast<int>(functions.size()) - 1));
    if (Chance(random_, 20))
      functions.insert(functions.begin() + Pick(random_, 0, static_cast<int>(functions.size())),
                       NewFunction());
    // Index 2 lies between the begin and end lines of the form, which relies on the three header
    // lines that Base writes.
    if (Chance(random_, 10))
      model.header.insert(model.header.begin() + 2, Line("    Caption = 1"));
    return model;
  }
  static std::string Bytes(const Model& model) {
    std::string text;
    for (const std::string& line : model.header)
      text += line;
    for (const ModelFunction& function : model.functions) {
      text += "@begin UserFunction " + function.name + "\r\n";
      for (const std::string& line : function.body)
        text += line;
      text += "@end;\r\n";
      if (function.prototype)
        text += "@begin UserFunction \"Prototype for " + function.name + "\"\r\n@end;\r\n";
    }
    for (const std::string& line : model.trailer)
      text += line;
    return text;
  }
  // Zero to 40 bytes of any value, so empty input, NUL bytes and broken line ends all can occur.
  std::string RandomBytes() {
    std::string bytes(static_cast<std::size_t>(Pick(random_, 0, 40)), '\0');
    for (char& byte : bytes)
      byte = static_cast<char>(Pick(random_, 0, 255));
    return bytes;
  }

 private:
  std::mt19937 random_;
  // Runs on across models and is not reset, so an id cannot belong to two unrelated functions of
  // one generator.
  int nextId_ = 0;
};

// The functions a clean merge must hold, by name: each of ours that theirs
// did not remove, and each of theirs that ours did not remove; a name that
// both sides hold (added on both with the same bytes, or kept) once.
std::multiset<std::string> Kept(const Model& base, const Model& ours, const Model& theirs) {
  std::set<int> inBase;
  for (const ModelFunction& function : base.functions)
    inBase.insert(function.id);
  const auto keptOf = [&](const Model& side, const Model& other) {
    std::set<int> inOther;
    for (const ModelFunction& function : other.functions)
      inOther.insert(function.id);
    std::map<std::string, int> counts;
    for (const ModelFunction& function : side.functions) {
      // A function missing from base was added by this side and counts. One from base counts only
      // if the other side still has it, so a removal on either side takes it out.
      if (!inBase.contains(function.id) || inOther.contains(function.id))
        ++counts[function.name];
    }
    return counts;
  };
  std::map<std::string, int> counts = keptOf(ours, theirs);
  // The larger count is taken, not the sum. A function d added on both sides has two ids and is
  // counted once by each, and max(1, 1) leaves the single d that the merge writes.
  for (const auto& [name, count] : keptOf(theirs, ours))
    counts[name] = std::max(counts[name], count);
  std::multiset<std::string> kept;
  for (const auto& [name, count] : counts) {
    for (int time = 0; time < count; ++time)
      kept.insert(name);
  }
  return kept;
}

bool NamesRepeat(const Model& model) {
  std::set<std::string> names;
  for (const ModelFunction& function : model.functions) {
    if (!names.insert(function.name).second)
      return true;
  }
  return false;
}

// Gives the ids shared with other in the order of model, which makes orders comparable despite
// additions and removals. For base 0, 1, 2 and a side 2, 0, 5 the two calls give 0, 2 and 2, 0:
// moved. For a side 0, 5, 2 both give 0, 2: not moved.
std::vector<int> Ids(const Model& model, const Model& other) {
  std::set<int> inOther;
  for (const ModelFunction& function : other.functions)
    inOther.insert(function.id);
  std::vector<int> ids;
  for (const ModelFunction& function : model.functions) {
    if (inOther.contains(function.id))
      ids.push_back(function.id);
  }
  return ids;
}

// A side that added a function under a name base has: paired by name, it
// is base's function, which the model does not know.
bool NameTakenOver(const Model& base, const Model& side) {
  // Holds one id a name, the last one seen, so it needs a base without repeated names. ByFunctions
  // checks that first. A hit arises when Changed removes a function and then inserts a new one
  // that draws the same name.
  std::map<std::string, int> baseIds;
  for (const ModelFunction& function : base.functions)
    baseIds[function.name] = function.id;
  for (const ModelFunction& function : side.functions) {
    const auto found = baseIds.find(function.name);
    if (found != baseIds.end() && found->second != function.id)
      return true;
  }
  return false;
}

// Whether the merge goes function by function, each paired as the model
// pairs them: every name once a side, no name taken over, and a side that
// put the functions it shares with base in another order.
bool ByFunctions(const Model& base, const Model& ours, const Model& theirs) {
  if (NamesRepeat(base) || NamesRepeat(ours) || NamesRepeat(theirs) || NameTakenOver(base, ours) ||
      NameTakenOver(base, theirs))
    return false;
  return Ids(base, ours) != Ids(ours, base) || Ids(base, theirs) != Ids(theirs, base);
}

// A multiset, because Kept predicts which functions remain and how often, not their order.
std::multiset<std::string> Listed(const FormParts& parts) {
  std::multiset<std::string> names;
  for (std::size_t index = 0; index < parts.Count(); ++index)
    names.insert(std::string(parts.Name(index)));
  return names;
}

TEST(MergePropertyTest, IdentitiesHoldForAnyBytes) {
  Generator generator(7);
  for (int round = 0; round < 500; ++round) {
    const bool forms = round % 2 == 0;
    const Model model = generator.Base();
    const std::string base = forms ? Generator::Bytes(model) : generator.RandomBytes();
    const std::string other =
        forms ? Generator::Bytes(generator.Changed(model)) : generator.RandomBytes();
    SCOPED_TRACE(::testing::PrintToString(base) + " / " + ::testing::PrintToString(other));
    // Random bytes may hold a NUL, and oursKept is expected even then: a side equal to base, or
    // two equal sides, has to be settled before the binary answer.
    EXPECT_EQ(Merged(base, other, base).kind, MergeResult::Kind::oursKept);
    EXPECT_EQ(Merged(base, other, other).kind, MergeResult::Kind::oursKept);
    // The kind is left unchecked because Changed may change nothing; base, ours and theirs are
    // then equal, and only the bytes and the clean flag are the same in both situations.
    const Answer theirs = Merged(base, base, other);
    EXPECT_EQ(theirs.bytes, other);
    EXPECT_TRUE(theirs.clean);
  }
}

TEST(MergePropertyTest, CleanMergeLoadsHoldingEveryFunctionNeitherRemoved) {
  Generator generator(11);
  int clean = 0;
  int byFunctions = 0;
  for (int round = 0; round < 1500; ++round) {
    const Model base = generator.Base();
    const Model ours = generator.Changed(base);
    const Model theirs = generator.Changed(base);
    const std::string baseBytes = Generator::Bytes(base);
    const std::string oursBytes = Generator::Bytes(ours);
    const std::string theirsBytes = Generator::Bytes(theirs);
    const Answer answer = Merged(baseBytes, oursBytes, theirsBytes);
    if (!answer.clean)
      continue;
    ++clean;
    SCOPED_TRACE(::testing::PrintToString(baseBytes) + "\nours " +
                 ::testing::PrintToString(oursBytes) + "\ntheirs " +
                 ::testing::PrintToString(theirsBytes) + "\nmerged " +
                 ::testing::PrintToString(answer.bytes));
    // Merged function by function (names that pair, an order changed), it
    // loads and holds exactly those; merged as text, it is git's answer
    // (which may drop both of two functions of one name that each side
    // removed one of).
    if (!ByFunctions(base, ours, theirs))
      continue;
    ++byFunctions;
    const std::string_view merged = answer.bytes;
    const std::optional<FormParts> parts = DivideForm(std::span(&merged, 1));
    ASSERT_TRUE(parts);
    EXPECT_EQ(Listed(*parts), Kept(base, ours, theirs));
  }
  // Rounds that conflict or merge as text skip the checks above, so these floors keep the test
  // from passing with hardly anything compared.
  EXPECT_GT(clean, 300);
  EXPECT_GT(byFunctions, 100);
}

}  // namespace
}  // namespace dravik::merge
