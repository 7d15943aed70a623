// SPDX-License-Identifier: BSD-2-Clause
// Power loss at every step of a save: every state the disk may be left in,
// checked.
//
// The save runs over SimulatedFileSystem, whose DurabilityModel keeps apart
// what a program sees and what has reached the disk:
// - each file has durable bytes and cached bytes; its flush (fsync,
//   FlushFileBuffers) makes the cached ones durable;
// - each directory has durable entries and a list of pending name
//   operations (create, link, rename, remove), which its flush makes
//   durable, in order;
// - a crash keeps the durable state, any prefix of each directory's pending
//   operations, and any subset of the blocks (64 bytes) and of the size that
//   a file changed since its last flush, unwritten blocks reading as zeros.
// A file's flush makes no name durable and a directory's flush no bytes.
// That is at least as weak as ext4 with data=ordered (which writes a file's
// data before the names that reach it, and commits name operations in
// order), XFS (metadata logged in order, data of unflushed files lost or
// zeroed) and NTFS (metadata logged in order, file data not logged): every
// state those leave after a power loss is one of the model's.
//
// Before each call the save makes of the seam, and once after the last, every
// crash state the model allows is taken and checked:
// - the name holds the old or the new bytes, whole;
// - the .bak, where there is one, holds the old bytes or the backup the save
//   found, whole; where the name holds the new bytes, the .bak holds the old;
// - no other name a user sees (hidden temporary files aside);
// - a load and a save started from that state succeed and lose nothing: the
//   name then holds the sorted form, the .bak what the name held, and, where
//   the save clears what an earlier save left, no temporary file.
// Each way of saving prints "crash states (WAY): N checked, M bad, K after
// the backup's rename" (the states taken once the backup has its name).
#include "Bytes.h"
#include "Document.h"
#include "DurabilityModel.h"
#include "RecordingHost.h"
#include "SimulatedFileSystem.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace dravik::crash {
namespace {

// Nine functions, the first two held back by a sort: a few hundred bytes,
// so that an unflushed file spans several blocks.
std::string Form(std::initializer_list<std::string_view> names) {
  std::vector<std::string> lines = {"@begin Form f", "@end;"};
  for (std::string_view name : names) {
    lines.push_back("@begin UserFunction " + std::string(name) + "()");
    lines.push_back(std::string(name) + " = 1;");
    lines.push_back("@end;");
  }
  lines.push_back("@begin Object t");
  lines.push_back("@end;");
  return CrLf(lines);
}

const std::string unsorted = Form({"c", "b", "j", "e", "h", "d", "g", "f", "i"});
const std::string sorted = Form({"c", "b", "d", "e", "f", "g", "h", "i", "j"});

const std::string folder = "/forms";
const std::string formName = folder + "/form.wxf";
const std::string backupName = folder + "/form.bak";
const std::string olderBackup = "an older backup\r\n";

struct SaveWay {
  const char* name;  // as printed
  const char* testName;
  Abilities abilities;
  // The form is loaded anew between a first save and the second.
  bool loadedAnew = false;
};

void PrintTo(const SaveWay& way, std::ostream* stream) {
  *stream << way.testName;
}

// What the disk holds before the save, and what the save must leave.
struct Scenario {
  const char* name;
  bool existingBackup;
  bool secondSave;  // the crash comes in a second save right after a first
};

constexpr Scenario scenarios[] = {
    {"without a .bak", false, false},
    {"over an older .bak", true, false},
    {"second save right after the first", false, true},
};

struct Expected {
  std::string oldBytes;
  std::string newBytes;
  std::optional<std::string> previousBackup;
};

const std::string* Find(const DurabilityModel::State& state, const std::string& name) {
  const auto found = state.find(name);
  return found == state.end() ? nullptr : &found->second;
}

bool Hidden(const std::string& name) {
  return name.rfind(folder + "/.", 0) == 0;
}

std::string Listing(const DurabilityModel::State& state) {
  std::ostringstream text;
  for (const auto& [name, bytes] : state) {
    text << " " << name << " (" << bytes.size() << " bytes"
         << (bytes == unsorted ? ", unsorted"
             : bytes == sorted ? ", sorted"
                               : "")
         << ")";
  }
  return text.str();
}

// Loads the form in sort mode over state as its disk and saves it; the
// disk after, or what failed.
struct FollowingSave {
  std::optional<DurabilityModel::State> after;
  std::string failure;
};

FollowingSave LoadAndSave(const DurabilityModel::State& state, const Abilities& abilities) {
  DurabilityModel model = DurabilityModel::FromState(state);
  SimulatedFileSystem fileSystem(model, abilities);
  RecordingHost host;
  Document document(host, fileSystem);
  document.SetSortMode(true);
  if (!document.LoadFile(formName))
    return {std::nullopt, "the next load failed"};
  if (!document.SaveFile()) {
    std::string errors;
    for (const std::string& error : host.Errors())
      errors += " " + error;
    return {std::nullopt, "the next save failed:" + errors};
  }
  return {model.Now(), {}};
}

// Whether a save removes a temporary file that an earlier, interrupted save
// left beside the form.
bool SaveClearsLeftTemporaries(const Abilities& abilities) {
  const FollowingSave saved =
      LoadAndSave({{formName, unsorted}, {folder + "/.form.wxf.dravik-left0", "part"}}, abilities);
  return saved.after && !saved.after->contains(folder + "/.form.wxf.dravik-left0");
}

// What is wrong with a crash state; empty where nothing is.
std::string Fault(const DurabilityModel::State& state, const Expected& expected,
                  const Abilities& abilities, bool clearsTemporaries) {
  const std::string* form = Find(state, formName);
  if (!form)
    return "the name is missing";
  if (*form != expected.oldBytes && *form != expected.newBytes)
    return "the name holds neither the old nor the new bytes";
  const std::string* backup = Find(state, backupName);
  if (backup && *backup != expected.oldBytes &&
      (!expected.previousBackup || *backup != *expected.previousBackup))
    return "the .bak holds neither the old bytes nor the older backup";
  if (*form != expected.oldBytes && (!backup || *backup != expected.oldBytes))
    return "the name holds the new bytes, and no .bak the old";
  for (const auto& entry : state) {
    if (entry.first != formName && entry.first != backupName && !Hidden(entry.first))
      return "a name a user sees besides the form and its .bak: " + entry.first;
  }
  const FollowingSave next = LoadAndSave(state, abilities);
  if (!next.after)
    return next.failure;
  const std::string* nextForm = Find(*next.after, formName);
  const std::string* nextBackup = Find(*next.after, backupName);
  if (!nextForm || *nextForm != sorted)
    return "after the next save the name does not hold the sorted form";
  if (!nextBackup || *nextBackup != *form)
    return "after the next save the .bak does not hold what the name held";
  for (const auto& entry : *next.after) {
    if (entry.first != formName && entry.first != backupName &&
        (!Hidden(entry.first) || clearsTemporaries))
      return "after the next save a name is left: " + entry.first;
  }
  return {};
}

class CrashDuringSave : public ::testing::TestWithParam<SaveWay> {};

TEST_P(CrashDuringSave, LeavesTheOldOrTheNewFormWhole) {
  const SaveWay& way = GetParam();
  const bool clearsTemporaries = SaveClearsLeftTemporaries(way.abilities);
  std::size_t checked = 0;
  std::size_t bad = 0;
  // The states a crash leaves once the backup has its name (the older
  // backup set aside, the new one renamed over it): there too, where the
  // name holds the new bytes, the .bak holds the old.
  std::size_t afterBackupRename = 0;
  std::vector<std::string> shown;
  for (const Scenario& scenario : scenarios) {
    DurabilityModel::State before{{formName, unsorted}};
    if (scenario.existingBackup)
      before[backupName] = olderBackup;
    DurabilityModel model = DurabilityModel::FromState(before);
    SimulatedFileSystem fileSystem(model, way.abilities);
    RecordingHost host;
    Document document(host, fileSystem);
    document.SetSortMode(true);
    ASSERT_TRUE(document.LoadFile(formName));
    Expected expected{unsorted, sorted, std::nullopt};
    if (scenario.existingBackup)
      expected.previousBackup = olderBackup;
    if (scenario.secondSave) {
      ASSERT_TRUE(document.SaveFile()) << testing::PrintToString(host.Errors());
      expected = {sorted, sorted, unsorted};
      if (way.loadedAnew) {
        ASSERT_TRUE(document.LoadFile(document.FilePath()));
      }
    }

    // The disk as it stands before each call, and after the last; a call
    // that changed nothing leaves no new moment.
    std::vector<std::pair<std::string, DurabilityModel>> moments;
    int call = 0;
    fileSystem.BeforeEachCall([&](std::string_view name) {
      ++call;
      if (moments.empty() || !(moments.back().second == model))
        moments.emplace_back("before call " + std::to_string(call) + " " + std::string(name),
                             model);
    });
    ASSERT_TRUE(document.SaveFile()) << testing::PrintToString(host.Errors());
    fileSystem.BeforeEachCall(nullptr);
    if (!(moments.back().second == model))
      moments.emplace_back("after the save", model);

    for (const auto& [moment, disk] : moments) {
      const DurabilityModel::State seen = disk.Now();
      const std::string* backupSeen = Find(seen, backupName);
      const bool backupRenamed = backupSeen != nullptr && *backupSeen == expected.oldBytes &&
                                 expected.previousBackup != expected.oldBytes;
      for (const DurabilityModel::State& state : disk.CrashStates()) {
        ++checked;
        if (backupRenamed)
          ++afterBackupRename;
        const std::string fault = Fault(state, expected, way.abilities, clearsTemporaries);
        if (fault.empty())
          continue;
        ++bad;
        if (shown.size() < 5)
          shown.push_back(std::string(scenario.name) + ", " + moment + ": " + fault + ";" +
                          Listing(state));
      }
    }
  }
  std::cout << "crash states (" << way.name << "): " << checked << " checked, " << bad << " bad, "
            << afterBackupRename << " after the backup's rename" << std::endl;
  for (const std::string& line : shown)
    std::cout << "  " << line << std::endl;
  EXPECT_EQ(bad, 0u);
  EXPECT_GT(afterBackupRename, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Save, CrashDuringSave,
    // Without hard links the backup is a copy, renamed to its name without
    // replacing where the file system can, else over it. Windows gives the
    // backup name the same ways (a link on NTFS, else a copy), then
    // switches by ReplaceFile, or where that is missing by MoveFileEx: on a
    // share without either, the copy renamed without replacing.
    ::testing::Values(
        SaveWay{"hard link", "HardLink", {true, true, false}},
        SaveWay{"copy, non-replacing rename", "CopyRenamedWithoutReplacing", {false, true, false}},
        SaveWay{"copy, replacing rename", "CopyRenamedOver", {false, false, false}},
        SaveWay{"ReplaceFileW", "ReplaceFile", {true, true, true}},
        SaveWay{"ReplaceFileW, copy", "ReplaceFileAfterACopy", {false, true, true}},
        SaveWay{"Windows without ReplaceFileW", "WindowsWithoutReplaceFile", {false, true, false}},
        SaveWay{"hard link, the form loaded anew after the first save",
                "HardLinkLoadedAnew",
                {true, true, false},
                true}),
    [](const ::testing::TestParamInfo<SaveWay>& info) { return std::string(info.param.testName); });

}  // namespace
}  // namespace dravik::crash
