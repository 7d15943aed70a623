// SPDX-License-Identifier: BSD-2-Clause
// Saving: the bytes written for each kind of file and move, the backup, and
// what every failure leaves on disk.

#include "Bytes.h"
#include "Document.h"
#include "DocumentParts.h"
#include "FaultyFileSystem.h"
#include "Listing.h"
#include "MemoryFile.h"
#include "Messages.h"
#include "RecordingHost.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace dravik {
namespace {

const std::filesystem::path fixtures = DRAVIK_FIXTURES_DIR;

struct Move {
  int select;
  char direction;  // 'U' or 'D'
};

void Apply(Document& document, const std::vector<Move>& moves) {
  for (const Move& move : moves) {
    document.List().SetSelected(move.select);
    if (move.direction == 'U')
      document.MoveUp();
    if (move.direction == 'D')
      document.MoveDown();
  }
}

std::string Message(std::string_view format, std::string_view name, std::string_view extension) {
  return messages::Format(format, {name, extension});
}

// A document over a file in a fresh directory, read and written through a
// file system that fails on demand.
class SaveTest : public ::testing::Test, protected DocumentParts {
 protected:
  void SetUp() override { host.Watch(document); }

  std::filesystem::path Load(const std::string& bytes, bool sortMode = false,
                             const std::string& name = "form.wxf") {
    const std::filesystem::path path = directory.Write(name, bytes);
    document.SetSortMode(sortMode);
    EXPECT_TRUE(document.LoadFile(path));
    host.Clear();
    return path;
  }

  std::filesystem::path Backup() const { return directory / "form.bak"; }
};

// --- What a save writes --------------------------------------------------------

struct SaveCase {
  const char* name;
  std::string input;
  bool sortMode;
  std::vector<Move> moves;
  std::string output;
  std::optional<std::string> olderBackup;
};

void PrintTo(const SaveCase& row, std::ostream* stream) {
  *stream << row.name;
}

SaveCase Case(const char* name, std::string input, bool sortMode, std::vector<Move> moves,
              std::string output, std::optional<std::string> olderBackup = std::nullopt) {
  return {name,
          std::move(input),
          sortMode,
          std::move(moves),
          std::move(output),
          std::move(olderBackup)};
}

class SaveCases : public SaveTest, public ::testing::WithParamInterface<SaveCase> {};

// The written bytes, the backup, the list describing the written file, and
// a second save that changes nothing but the backup.
TEST_P(SaveCases, WritesTheExpectedBytes) {
  const SaveCase& row = GetParam();
  if (row.olderBackup)
    directory.Write("form.bak", *row.olderBackup);
  const std::filesystem::path path = Load(row.input, row.sortMode);
  Apply(document, row.moves);
  const std::vector<std::string> order = NamesOf(document.List());

  MemoryFile sink;
  EXPECT_TRUE(document.WriteTo(sink));
  EXPECT_EQ(sink.Bytes(), row.output) << "WriteTo";
  EXPECT_EQ(ReadFileBytes(path), row.input) << "WriteTo touched the file";

  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(ReadFileBytes(path), row.output);
  EXPECT_EQ(ReadFileBytes(Backup()), row.input);
  EXPECT_EQ(DirectoryListing(directory.Path()), (std::vector<std::string>{"form.bak", "form.wxf"}));
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_TRUE(document.SaveOffered());
  EXPECT_EQ(NamesOf(document.List()), order);

  // The list now describes the written file exactly as loading it would.
  RecordingHost otherHost;
  Document reloaded(otherHost);
  ASSERT_TRUE(reloaded.LoadFile(path));
  EXPECT_EQ(ListingOf(document.List()), ListingOf(reloaded.List()));
  EXPECT_EQ(document.FirstFunctionLine(), reloaded.FirstFunctionLine());
  EXPECT_EQ(document.LastFunctionLine(), reloaded.LastFunctionLine());

  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(ReadFileBytes(path), row.output) << "second save";
  EXPECT_EQ(ReadFileBytes(Backup()), row.output) << "backup after the second save";
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
}

const std::string header = CrLf({"@begin Form Form1", "   Caption = \"x\"", "@end;"});
const std::string functionF = CrLf({"@begin UserFunction f()", "f body", "@end;"});
const std::string functionG = CrLf({"@begin UserFunction g()", "g body", "@end;"});
const std::string prototypeG = CrLf({"@begin UserFunction \"Prototype for g()\"", "@end;"});
const std::string functionH = CrLf({"@begin UserFunction h()", "@end;"});
const std::string trailer = CrLf({"@begin Object Button1", "@end;"});
const std::string long300(300, 'L');
// A function of more than a quarter of a MiB, every line plain.
const std::string functionLarge = [] {
  std::string large = "@begin UserFunction large()\r\n";
  for (int line = 0; line < 3000; ++line)
    large += std::string(98, 'b') + "\r\n";
  return large + "@end;\r\n";
}();

INSTANTIATE_TEST_SUITE_P(
    Save, SaveCases,
    ::testing::Values(
        Case("FirstFunctionOnLineOne", functionF + functionG, false, {{1, 'U'}},
             functionG + functionF),
        Case("FileOrderWithoutGapsIsTheSameFile",
             header + functionF + functionG + prototypeG + functionH + trailer, false, {},
             header + functionF + functionG + prototypeG + functionH + trailer),
        Case("GapsDroppedOtherEmptyLinesKept",
             CrLf({""}) + header + CrLf({""}) + functionF + CrLf({"", ""}) + functionG +
                 CrLf({"", ""}) + prototypeG + CrLf({""}) + functionH + CrLf({"", ""}) + trailer +
                 CrLf({""}),
             false, {{2, 'U'}},
             CrLf({""}) + header + CrLf({""}) + functionF + functionH + functionG + CrLf({"", ""}) +
                 prototypeG + CrLf({"", ""}) + trailer + CrLf({""})),
        Case("LongLineComesBackAsOne",
             CrLf({"@begin UserFunction f()", long300, "@end;"}) + functionG, false, {{1, 'U'}},
             functionG + CrLf({"@begin UserFunction f()", long300, "@end;"})),
        Case("NoFinalLineEndStaysWithout", functionF + functionG + "@begin Object x\r\n@end;",
             false, {{0, 'D'}}, functionG + functionF + "@begin Object x\r\n@end;"),
        Case("LineFeedOnlyComesBackCrLf",
             Lf({"@begin Form x", "@end;", "@begin UserFunction f()", "@end;", "",
                 "@begin UserFunction g()", "@end;", "trailer"}),
             false, {{1, 'U'}},
             CrLf({"@begin Form x", "@end;", "@begin UserFunction g()", "@end;",
                   "@begin UserFunction f()", "@end;", "trailer"})),
        Case("OlderBackupReplaced", functionF + functionG, false, {{0, 'D'}}, functionG + functionF,
             std::string("an older backup\r\n")),
        // The last function has no final line end: moved up, its end line
        // must not run into the next begin line.
        Case("SeamAfterLastLineWithoutLineEnd", functionF + "@begin UserFunction g()\r\n@end;",
             false, {{1, 'U'}}, "@begin UserFunction g()\r\n@end;\r\n" + functionF),
        // A last line ending in a CR (from CR CR) and no LF, moved up: before
        // the added line end its CR is written once, as it reads back, so a
        // second save writes the same bytes.
        Case("SeamAfterLastLineEndingInCarriageReturn",
             functionF + "@begin UserFunction g()\r\n@end;\r\r", false, {{1, 'U'}},
             "@begin UserFunction g()\r\n@end;\r\r\n" + functionF),
        // The same CR at the end of the file stays doubled.
        Case("LastLineEndingInCarriageReturnStaysLast",
             functionF + "@begin UserFunction g()\r\n@end;\r\r", false, {},
             functionF + "@begin UserFunction g()\r\n@end;\r\r"),
        // A last line that is only that CR: the written range must take in
        // its bytes, written after the range's other lines, or a second
        // save would leave them out.
        Case("LastLineOnlyACarriageReturnStaysLast", functionF + "@begin UserFunction g()\r\n\r\r",
             false, {}, functionF + "@begin UserFunction g()\r\n\r\r"),
        // A range ending in a 255-character piece whose LF is a gap: the seam
        // gets its line end back, so the file comes back unchanged.
        Case("SeamAfterA255CharacterPiece",
             CrLf({"@begin UserFunction f()", "@end;" + std::string(250, ' ')}) + functionG, false,
             {}, CrLf({"@begin UserFunction f()", "@end;" + std::string(250, ' ')}) + functionG),
        // A function without an end line runs to the end of the file, whose
        // end-of-file marks its range must not take in: they are not written.
        Case("RangeWithoutEndLineBeforeEndOfFileMarks",
             functionF + "@begin UserFunction g()\r\nbody\r\n\x1A\x1A", false, {},
             functionF + "@begin UserFunction g()\r\nbody\r\n"),
        // In sort mode the destructor moved below the next entry stays there.
        Case("SortModeDestructorMovedDown",
             CrLf({"@begin UserFunction ~Form1()", "@end;", "@begin UserFunction b()", "@end;",
                   "@begin UserFunction \"Prototype for b()\"", "@end;",
                   "@begin UserFunction Form1()", "@end;", "@begin UserFunction a()", "@end;",
                   "@begin UserFunction \"Prototype for a()\"", "@end;"}),
             true, {{1, 'D'}},
             CrLf({"@begin UserFunction Form1()", "@end;", "@begin UserFunction a()", "@end;",
                   "@begin UserFunction \"Prototype for a()\"", "@end;",
                   "@begin UserFunction ~Form1()", "@end;", "@begin UserFunction b()", "@end;",
                   "@begin UserFunction \"Prototype for b()\"", "@end;"})),
        Case("SameNamesKeepTheirOwnLines",
             CrLf({"@begin UserFunction f", "first", "@end;", "@begin UserFunction f", "second",
                   "@end;"}),
             false, {{1, 'U'}},
             CrLf({"@begin UserFunction f", "second", "@end;", "@begin UserFunction f", "first",
                   "@end;"})),
        // A CR the read delivers is written so that it is delivered again.
        Case("CarriageReturnPairRoundTrips",
             "@begin\r\rUserFunction f\r\nx\r\r\n@end;\r\n" + functionG, false, {},
             "@begin\r\rUserFunction f\r\nx\r\r\n@end;\r\n" + functionG),
        Case("CarriageReturnPairMoved",
             "@begin\r\rUserFunction f\r\na\r\rb\r\n@end;\r\n" + functionG, false, {{1, 'U'}},
             functionG + "@begin\r\rUserFunction f\r\na\r\rb\r\n@end;\r\n"),
        Case("LoneCarriageReturnVanishes", "@begin UserFunction f\r\nx\ry\r\n@end;\r\n" + functionG,
             false, {{1, 'U'}}, functionG + "@begin UserFunction f\r\nxy\r\n@end;\r\n"),
        // Beside a function copied line by line, one too large to be read in
        // one piece is copied line by line too.
        Case("LargeFunctionBesideALineCopiedOne",
             functionLarge + "@begin UserFunction f\r\nx\ry\r\n@end;\r\n", false, {{1, 'U'}},
             "@begin UserFunction f\r\nxy\r\n@end;\r\n" + functionLarge),
        Case("EndOfFileMarkAsLastByteDropped", functionF + functionG + "\x1A", false, {{1, 'U'}},
             functionG + functionF),
        Case("NulBytesKept",
             std::string("@begin UserFunction f\r\na\0b\r\n@end;\r\n", 35) + functionG, false,
             {{0, 'D'}}, functionG + std::string("@begin UserFunction f\r\na\0b\r\n@end;\r\n", 35)),
        // A CR delivered as the 255th character of a piece comes back as one.
        Case("CarriageReturnAtAPieceBoundary",
             "@begin UserFunction f\r\n" + std::string(254, 'x') + "\r\r\r\n@end;\r\n" + functionG,
             false, {},
             "@begin UserFunction f\r\n" + std::string(254, 'x') + "\r\r\r\n@end;\r\n" + functionG),
        Case("CarriageReturnPairAtTheEnd", functionF + functionG + "x\r\r", false, {{1, 'U'}},
             functionG + functionF + "x\r\r"),
        // The header's last piece has no line end; the moved block after it
        // gets one.
        Case("SeamAfterAHeaderPiece",
             std::string(255, 'x') + "@begin UserFunction f\r\n@end;\r\n" + functionG, false,
             {{1, 'U'}},
             std::string(255, 'x') + "\r\n" + functionG + "@begin UserFunction f\r\n@end;\r\n"),
        // A prototype block attached across empty lines moves with them.
        Case("PrototypeMovesWithItsEmptyLines",
             functionG + CrLf({"", ""}) + prototypeG + CrLf({""}) + functionF, false, {{1, 'U'}},
             functionF + functionG + CrLf({"", ""}) + prototypeG),
        // Functions after the first line that is not a begin line are
        // trailer, written unchanged after the moved ones.
        Case("UnlistedFunctionsStayInTheTrailer", functionF + functionG + CrLf({"   "}) + functionH,
             false, {{1, 'U'}}, functionG + functionF + CrLf({"   "}) + functionH)),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

// The backup takes the name part with ".bak" in place of the extension.
TEST(SaveBackupPath, ReplacesTheExtension) {
  EXPECT_EQ(BackupPathFor("/forms/FORM1.wxf"), std::filesystem::path("/forms/FORM1.bak"));
  EXPECT_EQ(BackupPathFor("/forms/my.form.wxf"), std::filesystem::path("/forms/my.form.bak"));
  EXPECT_EQ(BackupPathFor("/forms/noextension"), std::filesystem::path("/forms/noextension.bak"));
}

// --- Failures: one row per failing operation --------------------------------------

// What a failed save leaves on disk. No row leaves the new file behind.
enum class Left {
  untouched,     // the file as loaded; an older backup as it was
  onlyInBackup,  // the content whole under the backup name only
};

struct Paths {
  std::filesystem::path file;
  std::filesystem::path backup;
};

struct FaultCase {
  const char* name;
  std::function<void(FaultyFileSystem&, const Paths&)> arm;
  bool olderBackup;
  std::string message;
  Left left;
  // The form has a line the copy rewrites (an LF without CR), so the save
  // copies it line by line, reading the file again after the check.
  bool copiedByLines = false;
};

void PrintTo(const FaultCase& row, std::ostream* stream) {
  *stream << row.name;
}

// Sections large enough that the 64 KiB write buffer goes out inside each:
// header 200 000 bytes, the moved block of b() 200 000, trailer 200 000.
std::string Lines(const std::string& text, int count) {
  std::string bytes;
  for (int index = 0; index < count; ++index)
    bytes += text + "\r\n";
  return bytes;
}

const std::string bigHeader = Lines(std::string(98, 'h'), 2000);
const std::string bigInput =
    bigHeader + CrLf({"@begin UserFunction a()", "@end;", "@begin UserFunction b()"}) +
    Lines(std::string(98, 'b'), 2000) +
    CrLf({"@end;", "@begin UserFunction c()", "@end;", "@begin Object trailer"}) +
    Lines(std::string(98, 't'), 2000) + CrLf({"@end;"});
const std::vector<Move> bigMoves = {{2, 'U'}, {1, 'U'}};  // c() first
// Written CR LF like every other line, so the output is bigOutput too.
const std::string bigInputByLines = [] {
  std::string bytes = bigInput;
  const std::size_t line = bytes.find(std::string(98, 'b') + "\r\n");
  bytes.erase(line + 98, 1);
  return bytes;
}();
const std::string bigOutput = bigHeader +
                              CrLf({"@begin UserFunction c()", "@end;", "@begin UserFunction a()",
                                    "@end;", "@begin UserFunction b()"}) +
                              Lines(std::string(98, 'b'), 2000) +
                              CrLf({"@end;", "@begin Object trailer"}) +
                              Lines(std::string(98, 't'), 2000) + CrLf({"@end;"});
const std::string olderBackupBytes = "the older backup\r\n";

using Arm = std::function<void(FaultyFileSystem&, const Paths&)>;

// The call's path: the file, its backup, or any (the new file's name is
// not known beforehand).
enum class At { file, backup, any };

Arm FailCall(FileOperation operation, At at, int nth = 1) {
  return [=](FaultyFileSystem& fileSystem, const Paths& paths) {
    const std::filesystem::path path = at == At::file     ? paths.file
                                       : at == At::backup ? paths.backup
                                                          : std::filesystem::path();
    fileSystem.Fail(FaultyFileSystem::CallFault{operation, path, nth});
  };
}

Arm FailWriter(std::optional<std::int64_t> after, bool sync = false, bool close = false) {
  return [=](FaultyFileSystem& fileSystem, const Paths&) {
    FaultyFileSystem::FileFault fault;
    fault.opening = FileOperation::createExclusive;
    fault.writeFailsAfter = after;
    fault.syncFails = sync;
    fault.closeFails = close;
    fileSystem.Fail(fault);
  };
}

// The save reads the file through one open: the check and the copy in one
// pass where every line copies as it stands, else the check, then the copy.
Arm FailReader(std::int64_t after) {
  return [=](FaultyFileSystem& fileSystem, const Paths& paths) {
    FaultyFileSystem::FileFault fault;
    fault.opening = FileOperation::openForSaving;
    fault.path = paths.file;
    fault.readFailsAfter = after;
    fileSystem.Fail(fault);
  };
}

// The way of links and renames, where ReplaceFile would do it in one call.
Arm WithoutReplaceFile() {
  return [](FaultyFileSystem& fileSystem, const Paths&) { fileSystem.WithoutReplaceFile(); };
}

// The check that the file is still the open one, once it has its backup
// name (a link, or on Windows a copy): by its own name.
Arm FailSameFileAfterTheBackupName() {
  return FailCall(FileOperation::sameFile, At::file, 3);
}

// ReplaceFile without a backup name may fail after it took the old file
// away from the name (Windows documents it): the name empty, or taken by
// another program meanwhile.
Arm ReplaceFileTakesTheName(std::optional<std::string> planted) {
  return [=](FaultyFileSystem& fileSystem, const Paths& paths) {
    fileSystem.Fail(FaultyFileSystem::CallFault{FileOperation::replaceKeepingAttributes, {}});
    auto done = std::make_shared<bool>(false);
    fileSystem.BeforeEachCall([=](int, FileOperation operation, const std::filesystem::path&,
                                  const std::filesystem::path&) {
      if (operation != FileOperation::replaceKeepingAttributes || *done)
        return;
      *done = true;
      std::filesystem::remove(paths.file);
      if (planted)
        WriteFileBytes(paths.file, *planted);
    });
  };
}

Arm All(std::vector<Arm> arms) {
  return [=](FaultyFileSystem& fileSystem, const Paths& paths) {
    for (const Arm& arm : arms)
      arm(fileSystem, paths);
  };
}

const std::string restored(messages::fileRestored);
const std::string notRestored = messages::Format(messages::fileNotRestored, {"form", ".bak"});
const std::string writeFailed = Message(messages::writeFailed, "form", ".wxf");
const std::string changed = Message(messages::changedOnDisk, "form", ".wxf");
const std::string replaceFailed = Message(messages::replaceFailed, "form", ".wxf");

// No new file stays beside the file after a failed save.
bool NoNewFileLeft(const std::filesystem::path& directory) {
  for (const std::string& name : DirectoryListing(directory)) {
    if (name != "form.wxf" && name != "form.bak")
      return false;
  }
  return true;
}

class SaveFaults : public SaveTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SaveFaults, LoseNothingAndTellTheUser) {
  const FaultCase& row = GetParam();
  if (row.olderBackup)
    directory.Write("form.bak", olderBackupBytes);
  const std::string& input = row.copiedByLines ? bigInputByLines : bigInput;
  const std::filesystem::path path = Load(input);
  Apply(document, bigMoves);
  const std::vector<ListedFunction> listing = ListingOf(document.List());
  row.arm(fileSystem, Paths{path, Backup()});

  EXPECT_FALSE(document.SaveFile());
  EXPECT_TRUE(fileSystem.AnyFaultFired()) << "the fault was armed on a call the save never made";
  // Where the content lies in the backup alone, Save is withdrawn at once.
  std::vector<std::string> calls = {"ShowError " + row.message};
  if (row.left == Left::onlyInBackup)
    calls.push_back("UpdateCommands loaded=1 save=0");
  EXPECT_EQ(host.Calls(), calls);
  EXPECT_EQ(ListingOf(document.List()), listing);
  EXPECT_TRUE(document.FileLoaded());
  EXPECT_TRUE(NoNewFileLeft(directory.Path()))
      << testing::PrintToString(DirectoryListing(directory.Path()));
  switch (row.left) {
    case Left::untouched:
      EXPECT_EQ(ReadFileBytes(path), input);
      EXPECT_EQ(ReadFileBytes(Backup()),
                row.olderBackup ? std::optional<std::string>(olderBackupBytes) : std::nullopt);
      break;
    case Left::onlyInBackup:
      EXPECT_EQ(ReadFileBytes(Backup()), input);
      break;
  }

  // Without the fault a save goes through, unless the content lies in the
  // backup alone: then no save may touch that backup.
  fileSystem.Disarm();
  host.Clear();
  if (row.left == Left::onlyInBackup) {
    EXPECT_FALSE(document.SaveFile());
    EXPECT_EQ(ReadFileBytes(Backup()), input);
    EXPECT_FALSE(document.SaveOffered());
    return;
  }
  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(path), bigOutput);
  EXPECT_EQ(ReadFileBytes(Backup()), input);
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveFaults,
    ::testing::Values(
        FaultCase{"LinkCannotBeFollowed", FailCall(FileOperation::resolveLinks, At::file), false,
                  Message(messages::linkNotFollowed, "form", ".wxf"), Left::untouched},
        FaultCase{"CheckCannotOpenTheFile", FailCall(FileOperation::openForSaving, At::file), false,
                  Message(messages::cannotCheck, "form", ".wxf"), Left::untouched},
        FaultCase{"CheckCannotReadTheFile", FailReader(1000), false,
                  Message(messages::cannotCheck, "form", ".wxf"), Left::untouched},
        FaultCase{"AnotherSaveHoldsTheFile", FailCall(FileOperation::lock, At::file), true,
                  Message(messages::saveInProgress, "form", ".wxf"), Left::untouched},
        FaultCase{"NameNoLongerTheOpenFile", FailCall(FileOperation::sameFile, At::file), true,
                  changed, Left::untouched},
        FaultCase{"NewFileCannotBeCreated", FailCall(FileOperation::createExclusive, At::any), true,
                  Message(messages::createFailed, "form", ".wxf"), Left::untouched},
        FaultCase{"WriteFailsInTheHeader", FailWriter(100000), true, writeFailed + restored,
                  Left::untouched},
        FaultCase{"WriteFailsInABlock", FailWriter(300000), false, writeFailed + restored,
                  Left::untouched},
        FaultCase{"WriteFailsInTheTrailer", FailWriter(500000), false, writeFailed + restored,
                  Left::untouched},
        FaultCase{"WriteFailsInTheLastBuffer", FailWriter(bigOutput.size() - 10), false,
                  writeFailed + restored, Left::untouched},
        FaultCase{"FlushToDiskFails", FailWriter(std::nullopt, true), false, writeFailed + restored,
                  Left::untouched},
        FaultCase{"CloseFails", FailWriter(std::nullopt, false, true), true, writeFailed + restored,
                  Left::untouched},
        FaultCase{"ReadingTheFileFailsInTheCopy",
                  FailReader(static_cast<std::int64_t>(bigInput.size()) + 300000), true,
                  Message(messages::readFailed, "form", ".wxf") + restored, Left::untouched, true},
        FaultCase{"AttributesCannotBeGiven", FailCall(FileOperation::copyAttributes, At::file),
                  true, Message(messages::attributesFailed, "form", ".wxf") + restored,
                  Left::untouched},
        FaultCase{"OlderBackupCannotBeSetAside",
                  FailCall(FileOperation::renameNoReplace, At::backup), true,
                  Message(messages::deleteBackupFailed, "form", ".bak") + restored,
                  Left::untouched},
        // Even told that no backup exists, neither the link nor the rename
        // replaces it.
        FaultCase{"OlderBackupUnseenIsNotReplaced",
                  All({WithoutReplaceFile(), FailCall(FileOperation::kindOf, At::backup)}), true,
                  Message(messages::renameToBackupFailed, "form", ".wxf") + restored,
                  Left::untouched},
        FaultCase{"NameChangedBeforeTheSwitch", FailCall(FileOperation::sameFile, At::file, 2),
                  true, changed + restored, Left::untouched},
        FaultCase{"ReplacingCallFails", FailCall(FileOperation::replaceKeepingAttributes, At::any),
                  true, replaceFailed + restored, Left::untouched},
        // The backup name holds the file then: it goes back to its name.
        FaultCase{"ReplacingCallTakesTheNameAndFails", ReplaceFileTakesTheName(std::nullopt), true,
                  replaceFailed + restored, Left::untouched},
        FaultCase{"ReplacingCallFailsAndAnotherFileTakesTheName",
                  ReplaceFileTakesTheName("another program's\r\n"), false,
                  replaceFailed + notRestored, Left::onlyInBackup},
        // Without the link, the backup is a copy renamed to its name.
        // The first rename sets the older backup aside, the second names
        // the copy: it fails, and the older backup comes back.
        FaultCase{"BackupNameCannotBeGiven",
                  All({WithoutReplaceFile(), FailCall(FileOperation::link, At::file),
                       FailCall(FileOperation::renameNoReplace, At::any, 2)}),
                  true, Message(messages::renameToBackupFailed, "form", ".wxf") + restored,
                  Left::untouched},
        FaultCase{"NameChangedAfterTheBackupLink",
                  All({WithoutReplaceFile(), FailSameFileAfterTheBackupName()}), true,
                  changed + restored, Left::untouched},
        FaultCase{"SwitchFails",
                  All({WithoutReplaceFile(), FailCall(FileOperation::renameReplacing, At::any)}),
                  true, replaceFailed + restored, Left::untouched},
        FaultCase{"WithoutHardLinksSwitchFails",
                  All({WithoutReplaceFile(), FailCall(FileOperation::link, At::file),
                       FailCall(FileOperation::renameReplacing, At::any)}),
                  false, replaceFailed + restored, Left::untouched},
        FaultCase{"DirectoryFlushFailsSwitchesBack",
                  FailCall(FileOperation::syncDirectory, At::any), true,
                  Message(messages::syncDirectoryFailed, "form", ".wxf") + restored,
                  Left::untouched},
        // The backup being a copy, the file never leaves its name: nothing
        // needs putting back.
        FaultCase{"WithoutHardLinksTheFileKeepsItsName",
                  All({WithoutReplaceFile(), FailCall(FileOperation::link, At::file),
                       FailCall(FileOperation::renameReplacing, At::any),
                       FailCall(FileOperation::renameNoReplace, At::backup)}),
                  false, replaceFailed + restored, Left::untouched},
        FaultCase{"DirectoryFlushFailsAndSwitchingBackFails",
                  All({FailCall(FileOperation::syncDirectory, At::any),
                       FailCall(FileOperation::renameReplacing, At::backup)}),
                  false, Message(messages::syncDirectoryFailed, "form", ".wxf") + notRestored,
                  Left::onlyInBackup}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Without hard links a failed switch leaves the file at its name, whole,
// and nothing beside it: no new file, no backup copy.
TEST_F(SaveTest, WithoutHardLinksAFailedSwitchLeavesTheFileAtItsName) {
  const std::filesystem::path path = Load(bigInput);
  Apply(document, bigMoves);
  All({WithoutReplaceFile(), FailCall(FileOperation::link, At::file),
       FailCall(FileOperation::renameReplacing, At::any),
       FailCall(FileOperation::renameNoReplace, At::backup)})(fileSystem, Paths{path, Backup()});
  EXPECT_FALSE(document.SaveFile());
  EXPECT_EQ(ReadFileBytes(path), bigInput);
  EXPECT_EQ(DirectoryListing(directory.Path()), std::vector<std::string>{"form.wxf"});
}

// The save after a save reads the new file, and a load that finds no
// function after them leaves nothing running.
TEST_F(SaveTest, ASecondSaveCopiesTheFileTheFirstWrote) {
  const std::filesystem::path path = Load(bigInput);
  Apply(document, bigMoves);
  ASSERT_TRUE(document.SaveFile());
  EXPECT_EQ(ReadFileBytes(path), bigOutput);
  EXPECT_EQ(ReadFileBytes(Backup()), bigInput);
  Apply(document, {{0, 'D'}});
  ASSERT_TRUE(document.SaveFile());
  EXPECT_EQ(ReadFileBytes(Backup()), bigOutput);
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});

  EXPECT_FALSE(document.LoadFile(directory.Write("none.wxf", bigHeader)));
}

// A form copied line by line is written so that it copies as it stands:
// the next save copies the new file's parts, not the old file's.
TEST_F(SaveTest, ASaveAfterALineCopiedSaveCopiesTheNewFile) {
  const std::string input = "@begin UserFunction f()\n@end;\r\n" + functionG + functionH;
  const std::filesystem::path path = Load(input);
  Apply(document, {{2, 'U'}});
  ASSERT_TRUE(document.SaveFile());
  EXPECT_EQ(ReadFileBytes(path),
            CrLf({"@begin UserFunction f()", "@end;"}) + functionH + functionG);
  Apply(document, {{1, 'D'}});
  ASSERT_TRUE(document.SaveFile());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(path),
            CrLf({"@begin UserFunction f()", "@end;"}) + functionG + functionH);
}

// Where the file system has no hard links the backup is a copy of the file
// instead: the end state is the same.
TEST_F(SaveTest, WithoutHardLinksTheFileIsRenamedToItsBackup) {
  const std::filesystem::path path = Load(bigInput);
  Apply(document, bigMoves);
  All({WithoutReplaceFile(), FailCall(FileOperation::link, At::any, 0)})(fileSystem,
                                                                         Paths{path, Backup()});
  EXPECT_TRUE(document.SaveFile());
  EXPECT_TRUE(fileSystem.AnyFaultFired());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(path), bigOutput);
  EXPECT_EQ(ReadFileBytes(Backup()), bigInput);
}

// --- Refusals: nothing is touched --------------------------------------------------

struct ChangeCase {
  const char* name;
  std::function<std::string(const std::string&)> change;
  bool keepModificationTime;
};

void PrintTo(const ChangeCase& row, std::ostream* stream) {
  *stream << row.name;
}

// A change of the same size: the first byte of the first `text` made `to`.
std::function<std::string(const std::string&)> FirstByteOf(std::string text, char to) {
  return [text = std::move(text), to](const std::string& bytes) {
    std::string changed = bytes;
    changed[bytes.find(text)] = to;
    return changed;
  };
}

// Each change once refused by a save first and then by a copy into a sink,
// once the other way round.
class ChangedOnDisk : public SaveTest,
                      public ::testing::WithParamInterface<std::tuple<ChangeCase, bool>> {};

TEST_P(ChangedOnDisk, IsNotSaved) {
  const ChangeCase& row = std::get<0>(GetParam());
  const bool savedFirst = std::get<1>(GetParam());
  directory.Write("form.bak", olderBackupBytes);
  const std::string input = header + functionF + CrLf({""}) + functionG + functionH + trailer;
  const std::filesystem::path path = Load(input);
  Apply(document, {{2, 'U'}});
  const auto loadedTime = std::filesystem::last_write_time(path);
  const std::string changed = row.change(input);
  WriteFileBytes(path, changed);
  if (row.keepModificationTime) {
    std::filesystem::last_write_time(path, loadedTime);
  } else {
    std::filesystem::last_write_time(path, loadedTime + std::chrono::seconds(10));
  }

  MemoryFile sink;
  if (savedFirst) {
    EXPECT_FALSE(document.SaveFile());
  }
  EXPECT_FALSE(document.WriteTo(sink));
  if (!savedFirst) {
    EXPECT_FALSE(document.SaveFile());
  }
  EXPECT_EQ(host.Errors(),
            std::vector<std::string>(2, Message(messages::changedOnDisk, "form", ".wxf")));
  EXPECT_EQ(ReadFileBytes(path), changed);
  EXPECT_EQ(ReadFileBytes(Backup()), olderBackupBytes);
  EXPECT_EQ(DirectoryListing(directory.Path()), (std::vector<std::string>{"form.bak", "form.wxf"}));
}

INSTANTIATE_TEST_SUITE_P(
    Save, ChangedOnDisk,
    ::testing::Combine(
        ::testing::Values(
            ChangeCase{"Shorter",
                       [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 12); },
                       false},
            ChangeCase{"Longer", [](const std::string& bytes) { return bytes + "more\r\n"; },
                       false},
            ChangeCase{"SameSizeNewTime", FirstByteOf("f body", 'F'), false},
            // A same-size edit within one timestamp tick: only the bytes tell.
            ChangeCase{"SameSizeOldTime", FirstByteOf("g body", 'G'), true}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ChangeCase, bool>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "SavedFirst" : "");
    });

TEST_F(SaveTest, ChangedAfterASuccessfulSaveIsNotSaved) {
  const std::filesystem::path path = Load(functionF + functionG);
  Apply(document, {{1, 'U'}});
  ASSERT_TRUE(document.SaveFile());
  WriteFileBytes(path, functionF + functionH);
  EXPECT_FALSE(document.SaveFile());
  EXPECT_EQ(host.Errors(),
            std::vector<std::string>{Message(messages::changedOnDisk, "form", ".wxf")});
  EXPECT_EQ(ReadFileBytes(path), functionF + functionH);
  EXPECT_EQ(ReadFileBytes(Backup()), functionF + functionG);
}

// An end-of-file mark before the end makes line numbers and positioning
// disagree: such a file is listed but never saved.
TEST_F(SaveTest, EndOfFileMarkInsideTheFileIsNotSaved) {
  const std::string input =
      "@begin UserFunction f()\r\nf\x1A"
      "body\r\n@end;\r\n" +
      functionG;
  const std::filesystem::path path = Load(input);
  ASSERT_EQ(document.List().Count(), 2);
  Apply(document, {{1, 'U'}});
  MemoryFile sink;
  EXPECT_FALSE(document.WriteTo(sink));
  EXPECT_FALSE(document.SaveFile());
  EXPECT_EQ(host.Errors(),
            std::vector<std::string>(2, Message(messages::endOfFileMarkRefused, "form", ".wxf")));
  EXPECT_EQ(ReadFileBytes(path), input);
  EXPECT_EQ(DirectoryListing(directory.Path()), std::vector<std::string>{"form.wxf"});
}

class BackupExtension : public SaveTest, public ::testing::WithParamInterface<const char*> {};

// A ".bak" file would be its own backup: it is not saved, in any letter case.
TEST_P(BackupExtension, IsNotSaved) {
  const std::string name = GetParam();
  const std::string input = functionF + functionG;
  const std::filesystem::path path = Load(input, false, name);
  Apply(document, {{1, 'U'}});
  EXPECT_FALSE(document.SaveFile());
  EXPECT_EQ(host.Errors(),
            std::vector<std::string>{Message(messages::backupFileRefused, path.stem().string(),
                                             path.extension().string())});
  EXPECT_EQ(ReadFileBytes(path), input);
  EXPECT_EQ(DirectoryListing(directory.Path()), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(Save, BackupExtension,
                         ::testing::Values("form.bak", "FORM.BAK", "form.Bak", "form.wxf.bak"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // A test name takes letters, digits and underscores only.
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// A directory in the backup's place cannot be deleted: nothing is touched.
TEST_F(SaveTest, DirectoryInTheBackupsPlaceIsNotDeleted) {
  std::filesystem::create_directory(Backup());
  directory.Write("form.bak/inside", "kept");
  const std::filesystem::path path = Load(functionF + functionG);
  Apply(document, {{1, 'U'}});
  EXPECT_FALSE(document.SaveFile());
  EXPECT_EQ(host.Errors(),
            std::vector<std::string>{Message(messages::deleteBackupFailed, "form", ".bak")});
  EXPECT_EQ(ReadFileBytes(path), functionF + functionG);
  EXPECT_EQ(ReadFileBytes(Backup() / "inside"), "kept");
}

// --- Links --------------------------------------------------------------------------

// Windows gives symbolic links only to administrators and developer mode,
// and Wine makes none: these cases are POSIX only.
#ifndef _WIN32

// Through a symbolic link the save works on the file it points to: the
// backup goes beside that file and the link keeps pointing at the new one.
TEST_F(SaveTest, SymbolicLinkIsSavedThrough) {
  std::filesystem::create_directory(directory / "real");
  const std::string input = functionF + functionG;
  directory.Write("real/target.wxf", input);
  const std::filesystem::path link = directory / "link.wxf";
  // Through a chain of two links.
  std::filesystem::create_symlink("real/target.wxf", directory / "middle.wxf");
  std::filesystem::create_symlink("middle.wxf", link);
  ASSERT_TRUE(document.LoadFile(link));
  host.Clear();
  Apply(document, {{1, 'U'}});

  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), std::filesystem::path("middle.wxf"));
  EXPECT_EQ(ReadFileBytes(link), functionG + functionF);
  EXPECT_EQ(ReadFileBytes(directory / "real/target.bak"), input);
  EXPECT_EQ(DirectoryListing(directory.Path()),
            (std::vector<std::string>{"link.wxf", "middle.wxf", "real"}));
  EXPECT_EQ(DirectoryListing(directory / "real"),
            (std::vector<std::string>{"target.bak", "target.wxf"}));

  // And again through the link, from the ranges of the written file.
  Apply(document, {{1, 'U'}});
  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(ReadFileBytes(link), input);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// A link whose file went away since the load is not followed anywhere.
TEST_F(SaveTest, DanglingLinkIsNotSaved) {
  const std::filesystem::path target = directory.Write("target.wxf", functionF + functionG);
  const std::filesystem::path link = directory / "link.wxf";
  std::filesystem::create_symlink("target.wxf", link);
  ASSERT_TRUE(document.LoadFile(link));
  host.Clear();
  std::filesystem::remove(target);
  EXPECT_FALSE(document.SaveFile());
  EXPECT_EQ(host.Errors(),
            std::vector<std::string>{Message(messages::linkNotFollowed, "link", ".wxf")});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(DirectoryListing(directory.Path()), std::vector<std::string>{"link.wxf"});
}
#endif  // _WIN32

// --- After a save ---------------------------------------------------------------------

// The second save copies by the ranges of the first save's output.
TEST_F(SaveTest, MovingAgainAfterASaveCopiesTheRightLines) {
  const std::filesystem::path path =
      Load(header + functionF + CrLf({"", ""}) + functionG + CrLf({""}) + functionH + trailer);
  Apply(document, {{2, 'U'}, {1, 'U'}});  // h f g
  ASSERT_TRUE(document.SaveFile());
  ASSERT_EQ(ReadFileBytes(path), header + functionH + functionF + functionG + trailer);
  Apply(document, {{1, 'D'}});  // h g f
  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(ReadFileBytes(path), header + functionH + functionG + functionF + trailer);
  EXPECT_EQ(ReadFileBytes(Backup()), header + functionH + functionF + functionG + trailer);
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
}

struct WithdrawCase {
  const char* name;
  std::string input;
  std::vector<Move> moves;
  std::string output;
};

void PrintTo(const WithdrawCase& row, std::ostream* stream) {
  *stream << row.name;
}

class SaveWithdrawn : public SaveTest, public ::testing::WithParamInterface<WithdrawCase> {};

// Where the written file divides into functions differently from the list,
// the save stands but Save is withdrawn until the next load.
TEST_P(SaveWithdrawn, UntilTheNextLoad) {
  const WithdrawCase& row = GetParam();
  const std::filesystem::path path = Load(row.input);
  Apply(document, row.moves);
  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(ReadFileBytes(path), row.output);
  EXPECT_EQ(ReadFileBytes(Backup()), row.input);
  const std::string withdrawn = Message(messages::saveWithdrawn, "form", ".wxf");
  EXPECT_EQ(host.Calls(),
            (std::vector<std::string>{"ShowError " + withdrawn, "UpdateCommands loaded=1 save=0"}));
  EXPECT_FALSE(document.SaveOffered());

  host.Clear();
  EXPECT_FALSE(document.SaveFile());
  EXPECT_EQ(host.Errors(), std::vector<std::string>{withdrawn});
  EXPECT_EQ(ReadFileBytes(path), row.output);
  EXPECT_EQ(ReadFileBytes(Backup()), row.input);

  EXPECT_TRUE(document.LoadFile(document.FilePath()));
  EXPECT_TRUE(document.SaveOffered());
}

INSTANTIATE_TEST_SUITE_P(
    Save, SaveWithdrawn,
    ::testing::Values(
        // A stand-alone prototype block moved right after a function becomes
        // that function's prototype.
        WithdrawCase{"StandAlonePrototypeMovedAfterAFunction",
                     CrLf({"@begin UserFunction \"Prototype for x()\"", "@end;"}) + functionF,
                     {{0, 'D'}},
                     functionF + CrLf({"@begin UserFunction \"Prototype for x()\"", "@end;"})},
        // A function without end line, moved up, takes in the ones after it.
        WithdrawCase{"FunctionWithoutEndLineMovedUp",
                     functionF + CrLf({"@begin UserFunction g()", "body"}),
                     {{1, 'U'}},
                     CrLf({"@begin UserFunction g()", "body"}) + functionF}),
    [](const ::testing::TestParamInfo<WithdrawCase>& info) { return info.param.name; });

// The written file is described from the bytes as they were written: the
// save never opens it again, and the next save checks the file on disk
// against those bytes.
TEST_F(SaveTest, WrittenFileIsDescribedWithoutReadingItBack) {
  const std::filesystem::path path = Load(functionF + functionG);
  Apply(document, {{1, 'U'}});
  fileSystem.Fail(FaultyFileSystem::CallFault{FileOperation::openForReading, path, 2});
  EXPECT_TRUE(document.SaveFile());
  EXPECT_FALSE(fileSystem.AnyFaultFired());
  EXPECT_EQ(ReadFileBytes(path), functionG + functionF);
  EXPECT_EQ(host.Errors(), std::vector<std::string>{});
  EXPECT_TRUE(document.SaveOffered());
  fileSystem.Disarm();
  EXPECT_TRUE(document.SaveFile());
  EXPECT_EQ(ReadFileBytes(path), functionG + functionF);
  EXPECT_EQ(ReadFileBytes(Backup()), functionG + functionF);
}

// Any bytes, any moves: the backup holds the file as loaded, and after a
// save that stands either the list describes the written file or Save was
// withdrawn with a message.
TEST_F(SaveTest, JunkSavesLoseNothing) {
  const std::vector<std::string> pieces = {"@begin UserFunction f\r\n",
                                           "@begin UserFunction \"Prototype for f\"\r\n",
                                           "@begin UserFunction g\n",
                                           "@end;\r\n",
                                           "@end;",
                                           "\r\n",
                                           "\n",
                                           "\r",
                                           "\r\r",
                                           std::string(1, '\0'),
                                           "\x1A",
                                           "\xFF",
                                           std::string(254, 'q'),
                                           "   \r\n",
                                           "x"};
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const int count = 1 + static_cast<int>(random() % 30);
    for (int index = 0; index < count; ++index)
      bytes += pieces[random() % pieces.size()];
    SCOPED_TRACE("round " + std::to_string(round) + " bytes \"" + Escaped(bytes) + "\"");
    std::filesystem::remove(Backup());
    const std::filesystem::path path = directory.Write("form.wxf", bytes);
    if (!document.LoadFile(path))
      continue;
    for (int move = 0; move < 3 && document.List().Count() > 1; ++move) {
      Apply(document,
            {{static_cast<int>(random() % document.List().Count()), random() % 2 ? 'U' : 'D'}});
    }
    const std::vector<std::string> order = NamesOf(document.List());
    host.Clear();
    if (!document.SaveFile()) {
      EXPECT_EQ(host.Errors(),
                std::vector<std::string>{Message(messages::endOfFileMarkRefused, "form", ".wxf")});
      EXPECT_EQ(ReadFileBytes(path), bytes);
      continue;
    }
    EXPECT_EQ(ReadFileBytes(Backup()), bytes);
    RecordingHost otherHost;
    Document reloaded(otherHost);
    const bool reloadedOk = reloaded.LoadFile(path);
    if (!document.SaveOffered()) {
      EXPECT_EQ(host.Errors(),
                std::vector<std::string>{Message(messages::saveWithdrawn, "form", ".wxf")});
      continue;
    }
    EXPECT_TRUE(reloadedOk);
    EXPECT_EQ(host.Errors(), std::vector<std::string>{});
    EXPECT_EQ(NamesOf(reloaded.List()), order);
    EXPECT_EQ(ListingOf(document.List()), ListingOf(reloaded.List()));
  }
}

}  // namespace
}  // namespace dravik
