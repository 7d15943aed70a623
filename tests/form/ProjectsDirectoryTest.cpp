// SPDX-License-Identifier: BSD-2-Clause
#include "ProjectsDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "WineRegistry.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace dravik {
namespace {

namespace fs = std::filesystem;

// Checks how the projects directory is found from two registry keys, tried in order, with a fixed
// default when neither exists. The lookup runs first against an in-memory registry that records
// its reads, then against WineRegistry reading system.reg files written into temporary prefixes. A
// further group builds a prefix with drive links and checks how Windows paths become local ones.
// The last test picks the prefix through environment variables, which it restores afterwards.
// Tests share no directories: each makes its own and removes it at the end.
const std::string optimaKey = "SOFTWARE\\Powersoft\\Optima\\CurrentVersion";
const std::string powerKey = "SOFTWARE\\Powersoft\\Power\\CurrentVersion";
const std::string defaultDirectory = "C:\\Program Files\\Powersoft\\Power20\\Projects";

// Keys with their string values in memory; records whose values were read.
class FakeRegistry final : public RegistryKeyStore {
 public:
  using Values = std::map<std::string, std::string>;

  explicit FakeRegistry(std::map<std::string, Values> keys) : keys_(std::move(keys)) {}

  // Asking whether a key exists is not recorded, so keysRead lists value reads alone.
  bool HasKey(std::string_view keyPath) const override {
    return keys_.contains(std::string(keyPath));
  }
  // The key is noted before it is looked up, so a read that finds nothing is recorded too. A
  // missing key and a missing value both give nullopt. Names are compared exactly here, unlike in
  // WineRegistry, where letter case does not count.
  std::optional<std::string> StringValue(std::string_view keyPath,
                                         std::string_view valueName) const override {
    keysRead.emplace_back(keyPath);
    const auto key = keys_.find(std::string(keyPath));
    if (key == keys_.end())
      return std::nullopt;
    const auto value = key->second.find(std::string(valueName));
    if (value == key->second.end())
      return std::nullopt;
    return value->second;
  }
  fs::path LocalPath(std::string_view windowsPath) const override { return windowsPath; }

  // Mutable because StringValue is const in the interface and still has to record its call.
  mutable std::vector<std::string> keysRead;

 private:
  std::map<std::string, Values> keys_;
};

// The expected keysRead is compared whole, so both the order and the number of reads matter. It
// shows which key the answer came from, which the directory alone would not when the result is
// just "Projects".
struct LookUpCase {
  std::string name;
  std::map<std::string, FakeRegistry::Values> keys;
  std::string expected;
  std::vector<std::string> keysRead;
};

// Rows print as their names, in test names and failures alike.
void PrintTo(const LookUpCase& row, std::ostream* out) {
  *out << row.name;
}

class LookUpTest : public testing::TestWithParam<LookUpCase> {};

TEST_P(LookUpTest, FindsTheDirectoryOfTheFirstKeyThatOpens) {
  const LookUpCase& row = GetParam();
  const FakeRegistry registry(row.keys);
  EXPECT_EQ(LookUpProjectsDirectory(registry), row.expected);
  EXPECT_EQ(registry.keysRead, row.keysRead);
}

// The first key that exists decides, even when it has no installdir; the second is then not
// consulted. "Projects" is appended to the value as it stands, with no separator added:
// "C:\Tools\Power\" gives "C:\Tools\Power\Projects", but "C:\Tools\Power" gives
// "C:\Tools\PowerProjects". Without a value only "Projects" is left. The default needs both keys
// to be missing, and then no value is read at all.
INSTANTIATE_TEST_SUITE_P(
    Keys, LookUpTest,
    testing::Values(LookUpCase{"NeitherKeyGivesTheDefault", {}, defaultDirectory, {}},
                    LookUpCase{"BothKeysReadsOnlyTheFirst",
                               {{optimaKey, {{"installdir", "C:\\Optima\\"}}},
                                {powerKey, {{"installdir", "C:\\Power\\"}}}},
                               "C:\\Optima\\Projects",
                               {optimaKey}},
                    LookUpCase{"OnlyTheSecondKey",
                               {{powerKey, {{"installdir", "C:\\Power\\"}}}},
                               "C:\\Power\\Projects",
                               {powerKey}},
                    LookUpCase{"FinalBackslashKept",
                               {{optimaKey, {{"installdir", "C:\\Tools\\Power\\"}}}},
                               "C:\\Tools\\Power\\Projects",
                               {optimaKey}},
                    LookUpCase{"NoFinalBackslashJoinedDirectly",
                               {{optimaKey, {{"installdir", "C:\\Tools\\Power"}}}},
                               "C:\\Tools\\PowerProjects",
                               {optimaKey}},
                    LookUpCase{"KeyWithoutInstalldirGivesProjectsAlone",
                               {{optimaKey, {{"version", "2.0"}}}},
                               "Projects",
                               {optimaKey}},
                    LookUpCase{"FirstKeyWithoutInstalldirDoesNotFallThrough",
                               {{optimaKey, {}}, {powerKey, {{"installdir", "C:\\Power\\"}}}},
                               "Projects",
                               {optimaKey}},
                    LookUpCase{"EmptyInstalldirGivesProjectsAlone",
                               {{powerKey, {{"installdir", ""}}}},
                               "Projects",
                               {powerKey}},
                    LookUpCase{"NeighbouringKeysDoNotCount",
                               {{"SOFTWARE\\Powersoft\\Optima", {{"installdir", "C:\\Parent\\"}}},
                                {"SOFTWARE\\Powersoft\\Power20\\CurrentVersion",
                                 {{"installdir", "C:\\Power20\\"}}}},
                               defaultDirectory,
                               {}}),
    [](const testing::TestParamInfo<LookUpCase>& info) { return info.param.name; });

// A fresh directory under the system's temporary directory, removed at the end.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::random_device random;
    for (;;) {
      path = fs::temp_directory_path() / ("dravik-projects-" + std::to_string(random()));
      // create_directory returns false when the directory already exists, so a name in use leads
      // to another try with a new number. Other failures throw, which ends the loop instead of
      // repeating it for ever.
      if (fs::create_directory(path))
        return;
    }
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the whole test program.
    fs::remove_all(path, ignored);
  }
  // A copy would remove the same directory a second time, perhaps while the other object still
  // uses it.
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  fs::path path;
};

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on.
void WriteFile(const fs::path& path, std::string_view contents) {
  // Binary mode keeps line ends as given, so the CR LF row and the plain LF rows reach the disk
  // unchanged on Windows too.
  std::ofstream file(path, std::ios::binary);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  ASSERT_TRUE(file.good()) << path;
}

// Puts the header of a 32-bit prefix before the given sections. The arch line matters: it makes
// the lookup use the keys under Software directly, without Wow6432Node.
std::string Win32File(std::string_view keys) {
  return "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n" +
         std::string(keys);
}

// The same header for a 64-bit prefix, where the lookup must go through Software\Wow6432Node, the
// view that 32-bit programs get.
std::string Win64File(std::string_view keys) {
  return "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n" +
         std::string(keys);
}

// One system.reg and the directory it must lead to. The expected value is still a Windows path,
// since the translation to a local one is tested separately.
struct WineFileCase {
  std::string name;
  // The prefix's system.reg; nullopt for a prefix without one.
  std::optional<std::string> systemReg;
  std::string expected;
};

void PrintTo(const WineFileCase& row, std::ostream* out) {
  *out << row.name;
}

class WineFileTest : public testing::TestWithParam<WineFileCase> {};

TEST_P(WineFileTest, LooksUpTheDirectoryInThePrefixsRegistry) {
  const WineFileCase& row = GetParam();
  const TemporaryDirectory prefix;
  // With nullopt no file is written at all, which is a different case from a file with nothing in
  // it.
  if (row.systemReg)
    WriteFile(prefix.path / "system.reg", *row.systemReg);
  EXPECT_EQ(LookUpProjectsDirectory(WineRegistry(prefix.path)), row.expected);
}

// Backslashes are escaped twice here, once for C++ and once for the registry file: four in the
// source are two in the file and one in the value. Damaged input must not throw or borrow values
// from elsewhere. A broken section line ends the section before it, and an unterminated string
// counts as no value while its key still exists, hence "Projects" and not the default. A key also
// exists when only a subkey of it is listed: CurrentVersion\Tools is enough to stop the search at
// the first key.
INSTANTIATE_TEST_SUITE_P(
    Files, WineFileTest,
    testing::Values(
        WineFileCase{"PrefixWithoutRegistryFile", std::nullopt, defaultDirectory},
        WineFileCase{"FirstKey",
                     Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                               "#time=1d9c2a3b4c5d6e7\n"
                               "\"installdir\"=\"C:\\\\Tools\\\\Power\\\\\"\n"
                               "\"Version\"=dword:00000014\n"),
                     "C:\\Tools\\Power\\Projects"},
        WineFileCase{"SecondKeyWhenTheFirstIsMissing",
                     Win32File("[Software\\\\Powersoft\\\\Optima] 1700000000\n"
                               "\"installdir\"=\"C:\\\\Parent\\\\\"\n"
                               "\n"
                               "[Software\\\\Powersoft\\\\Power\\\\CurrentVersion] 1700000000\n"
                               "\"installdir\"=\"C:\\\\Power\"\n"),
                     "C:\\PowerProjects"},
        WineFileCase{"EscapedBackslashesAndQuotes",
                     Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                               "\"installdir\"=\"C:\\\\Say \\\"Power\\\"\\\\\"\n"),
                     "C:\\Say \"Power\"\\Projects"},
        WineFileCase{
            "HexEscapesAsUtf8",
            // \xe9 ends at a non-hex letter, \x00e9 takes four digits
            // at most, and a surrogate pair makes one character.
            Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                      "\"installdir\"=\"C:\\\\\\xe9t\\xe9\\\\\\x00e9abc\\xd83d\\xde00\\\\\"\n"),
            "C:\\\xC3\xA9t\xC3\xA9\\\xC3\xA9"
            "abc\xF0\x9F\x98\x80\\Projects"},
        WineFileCase{"KeyAndValueNamesInOtherLetterCase",
                     Win32File("[SOFTWARE\\\\POWERSOFT\\\\optima\\\\currentversion] 1700000000\n"
                               "\"InstallDir\"=\"C:\\\\Power\\\\\"\n"),
                     "C:\\Power\\Projects"},
        WineFileCase{
            "KeyWithoutInstalldir",
            Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                      "\"Version\"=\"2.0\"\n"
                      "\n"
                      "[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion\\\\Sub] 1700000000\n"
                      "\"installdir\"=\"C:\\\\Subkey\\\\\"\n"),
            "Projects"},
        WineFileCase{
            "KeyThatOnlyHasSubkeysExists",
            // The file has no line for a key without values of its own.
            Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion\\\\Tools] 1700000000\n"
                      "\"Path\"=\"C:\\\\Tools\"\n"
                      "\n"
                      "[Software\\\\Powersoft\\\\Power\\\\CurrentVersion] 1700000000\n"
                      "\"installdir\"=\"C:\\\\Power\\\\\"\n"),
            "Projects"},
        WineFileCase{"OtherValueTypesAreSkipped",
                     Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                               "\"installdir\"=str(2):\"%ProgramFiles%\\\\Power\\\\\"\n"
                               "\"Path\"=hex(2):43,00,3a,00,5c,00,\\\n"
                               "  50,00,00,00\n"
                               "\"Flags\"=dword:00000001\n"),
                     "Projects"},
        WineFileCase{"ValueAfterContinuedHexLines",
                     Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                               "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\n"
                               "  10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,\\\n"
                               "  20,21\n"
                               "\"installdir\"=\"C:\\\\Power\\\\\"\n"),
                     "C:\\Power\\Projects"},
        WineFileCase{"CrLfLines",
                     "WINE REGISTRY Version 2\r\n\r\n#arch=win32\r\n\r\n"
                     "[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\r\n"
                     "\"installdir\"=\"C:\\\\Power\\\\\"\r\n",
                     "C:\\Power\\Projects"},
        WineFileCase{"Win64PrefixReadsTheThirtyTwoBitView",
                     Win64File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                               "\"installdir\"=\"C:\\\\Native\\\\\"\n"
                               "\n"
                               "[Software\\\\Wow6432Node\\\\Powersoft\\\\Optima\\\\CurrentVersion] "
                               "1700000000\n"
                               "\"installdir\"=\"C:\\\\Program Files (x86)\\\\Power\\\\\"\n"),
                     "C:\\Program Files (x86)\\Power\\Projects"},
        WineFileCase{"Win64PrefixIgnoresTheSixtyFourBitView",
                     Win64File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                               "\"installdir\"=\"C:\\\\Native\\\\\"\n"),
                     defaultDirectory},
        WineFileCase{"Win32PrefixHasNoWow6432Node",
                     Win32File("[Software\\\\Wow6432Node\\\\Powersoft\\\\Optima\\\\CurrentVersion] "
                               "1700000000\n"
                               "\"installdir\"=\"C:\\\\Power\\\\\"\n"),
                     defaultDirectory},
        WineFileCase{"EmptyFile", "", defaultDirectory},
        WineFileCase{"NotAWineRegistry",
                     "REGEDIT4\n\n[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion]\n"
                     "\"installdir\"=\"C:\\\\Power\\\\\"\n",
                     defaultDirectory},
        WineFileCase{"BinaryGarbage",
                     std::string("\x7F"
                                 "ELF\0\x01\x02[\\\"\\x",
                                 12),
                     defaultDirectory},
        WineFileCase{"BrokenKeyLineOwnsNoValues",
                     // Were the broken section's value taken as the one before's,
                     // the answer would be C:\Wrong\Projects.
                     Win32File("[Software\\\\Powersoft\\\\Power\\\\CurrentVersion] 1700000000\n"
                               "\"installdir\"=\"C:\\\\Power\\\\\"\n"
                               "\n"
                               "[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion 1700000000\n"
                               "\"installdir\"=\"C:\\\\Wrong\\\\\"\n"),
                     "C:\\Power\\Projects"},
        WineFileCase{
            "BrokenSubkeyLineMakesNoParent",
            Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion\\\\Sub 1700000000\n"
                      "\n"
                      "[Software\\\\Powersoft\\\\Power\\\\CurrentVersion] 1700000000\n"
                      "\"installdir\"=\"C:\\\\Power\\\\\"\n"),
            "C:\\Power\\Projects"},
        WineFileCase{"UnterminatedValueIsIgnored",
                     Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                               "\"installdir\"=\"C:\\\\Power\\\\\n"),
                     "Projects"},
        WineFileCase{"TruncatedEscapeAtTheEnd",
                     Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                               "\"installdir\"=\"C:\\"),
                     "Projects"}),
    [](const testing::TestParamInfo<WineFileCase>& info) { return info.param.name; });

TEST(WineRegistryTest, MissingPrefixHasNoKeys) {
  const TemporaryDirectory parent;
  // The path is never created, so building the registry must cope with a missing directory and
  // behave as if it held no keys.
  const WineRegistry registry(parent.path / "no-such-prefix");
  EXPECT_FALSE(registry.HasKey(optimaKey));
  EXPECT_EQ(LookUpProjectsDirectory(registry), defaultDirectory);
}

TEST(WineRegistryTest, RegistryFileThatIsNoRegularFileHasNoKeys) {
  const TemporaryDirectory prefix;
  // A directory takes the file's name, so checking only that the name exists would not be enough.
  fs::create_directory(prefix.path / "system.reg");
  EXPECT_EQ(LookUpProjectsDirectory(WineRegistry(prefix.path)), defaultDirectory);
#ifndef _WIN32
  // A named pipe would block the read, and start-up with it, for ever.
  const TemporaryDirectory pipePrefix;
  // Nothing ever opens the pipe for writing, so a plain open for reading would wait without end.
  // The mode gives the owner access, so that missing permission is not what keeps the reader out.
  ASSERT_EQ(mkfifo((pipePrefix.path / "system.reg").c_str(), 0600), 0);
  EXPECT_EQ(LookUpProjectsDirectory(WineRegistry(pipePrefix.path)), defaultDirectory);
#endif
}

TEST(WineRegistryTest, ValuesOfDefaultAndOtherNames) {
  const TemporaryDirectory prefix;
  // One section covers the default value, written with @, a name that itself contains an escaped
  // backslash, the \n and \t escapes, and a name given twice.
  WriteFile(prefix.path / "system.reg", Win32File("[Software\\\\Dravik\\\\Test] 1700000000\n"
                                                  "@=\"default\"\n"
                                                  "\"Line\\\\Break\"=\"one\\ntwo\\tthree\\\\\"\n"
                                                  "\"Later\"=\"first\"\n"
                                                  "\"Later\"=\"second\"\n"));
  const WineRegistry registry(prefix.path);
  // The file lists only Software\Dravik\Test; its parents exist because of that line.
  EXPECT_TRUE(registry.HasKey("Software"));
  EXPECT_TRUE(registry.HasKey("software\\dravik"));
  // Key names match by whole parts: "Tes" begins "Test" but is no key.
  EXPECT_FALSE(registry.HasKey("Software\\Dravik\\Tes"));
  EXPECT_EQ(registry.StringValue("Software\\Dravik\\Test", ""), "default");
  // Escapes are undone in the name as well as in the value, and the name is found in another
  // letter case.
  EXPECT_EQ(registry.StringValue("Software\\Dravik\\Test", "line\\break"), "one\ntwo\tthree\\");
  // Of two lines with the same name the later one wins.
  EXPECT_EQ(registry.StringValue("Software\\Dravik\\Test", "Later"), "second");
  EXPECT_EQ(registry.StringValue("Software\\Dravik\\Test", "Missing"), std::nullopt);
  // The parent key exists, but a value belongs only to the key it is listed under.
  EXPECT_EQ(registry.StringValue("Software\\Dravik", "Line\\Break"), std::nullopt);
}

// A prefix laid out as Wine makes it: drive_c, and dosdevices with its
// links c: to drive_c and d: to a directory elsewhere.
class WinePathTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(prefix.path / "drive_c" / "Program Files" / "Powersoft" / "Power20" /
                           "Projects");
    fs::create_directories(prefix.path / "dosdevices");
    fs::create_directories(elsewhere.path / "Work");
    std::error_code error;
    // A relative link target is resolved from the directory that holds the link, so ../drive_c
    // leads from dosdevices back to the prefix.
    fs::create_directory_symlink("../drive_c", prefix.path / "dosdevices" / "c:", error);
    // The second link is tried only after the first succeeded, so one check of the error covers
    // both.
    if (!error)
      fs::create_directory_symlink(elsewhere.path, prefix.path / "dosdevices" / "d:", error);
    if (error) {
      // Symbolic links can be refused, for example on Windows without the needed right. A skip in
      // SetUp also keeps the test body from running, so the tests can rely on both links.
      GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
  }

  // Removing this tree deletes the links in it but does not follow them, so each directory cleans
  // up only its own contents.
  TemporaryDirectory prefix;
  TemporaryDirectory elsewhere;
};

// A Windows path and the local path it must become. Relative expectations let the rows stay
// constant while the prefix gets a new random name in each test.
struct WinePathCase {
  std::string name;
  std::string windowsPath;
  // Relative to the prefix, or, when outsidePrefix, the whole expected path.
  std::string expected;
  bool outsidePrefix = false;
};

void PrintTo(const WinePathCase& row, std::ostream* out) {
  *out << row.name;
}

// Joins the prefix fixture with table rows: SetUp builds a new prefix for each row, and
// WithParamInterface supplies the row.
class WinePathTableTest : public WinePathTest, public testing::WithParamInterface<WinePathCase> {};

TEST_P(WinePathTableTest, TranslatesThroughTheDriveMapping) {
  const WinePathCase& row = GetParam();
  const fs::path expected = row.outsidePrefix ? fs::path(row.expected) : prefix.path / row.expected;
  // Compared as text with forward slashes, so the separator of the platform does not matter. The
  // links are not resolved either: the result must still go through dosdevices/c: and not name
  // drive_c.
  EXPECT_EQ(WineRegistry(prefix.path).LocalPath(row.windowsPath).generic_string(),
            expected.generic_string());
}

// Parts that exist take their spelling from the disk, and from the first missing part on the rest
// stays as written: "C:\program files\Missing\Sub" gives "Program Files/Missing/Sub". Dots are
// worked out on the names, so "Tools\.." cancels out although no Tools directory exists. Extra
// ".." parts cannot climb above the drive, and both kinds of slash separate. A name without a
// drive is returned as it is, with no prefix in front.
INSTANTIATE_TEST_SUITE_P(
    Paths, WinePathTableTest,
    testing::Values(WinePathCase{"DefaultDirectory", defaultDirectory,
                                 "dosdevices/c:/Program Files/Powersoft/Power20/Projects"},
                    WinePathCase{"LetterCaseTakenFromDisk",
                                 "c:\\PROGRAM FILES\\powersoft\\POWER20\\projects",
                                 "dosdevices/c:/Program Files/Powersoft/Power20/Projects"},
                    WinePathCase{"MissingPartKeptAsWritten", "C:\\program files\\Missing\\Sub",
                                 "dosdevices/c:/Program Files/Missing/Sub"},
                    WinePathCase{"JoinedWithoutSeparator", "C:\\Tools\\PowerProjects",
                                 "dosdevices/c:/Tools/PowerProjects"},
                    WinePathCase{"OtherDrive", "D:\\WORK\\Projects", "dosdevices/d:/Work/Projects"},
                    WinePathCase{"MixedSeparatorsAndDots",
                                 "C:/Program Files//Powersoft\\.\\Tools\\..\\Power20",
                                 "dosdevices/c:/Program Files/Powersoft/Power20"},
                    WinePathCase{"DotDotStopsAtTheDrive", "C:\\..\\..\\Program Files",
                                 "dosdevices/c:/Program Files"},
                    WinePathCase{"RelativeNameUnchanged", "Projects", "Projects", true}),
    [](const testing::TestParamInfo<WinePathCase>& info) { return info.param.name; });

TEST_F(WinePathTest, DriveCWithoutItsLinkIsDriveC) {
  // This removes the link alone; drive_c and its contents stay. Drive C must then fall back to
  // drive_c directly, which shows in the expected path.
  fs::remove(prefix.path / "dosdevices" / "c:");
  EXPECT_EQ(WineRegistry(prefix.path).LocalPath(defaultDirectory),
            prefix.path / "drive_c" / "Program Files" / "Powersoft" / "Power20" / "Projects");
}

TEST_F(WinePathTest, DefaultDirectoryIsARealDirectoryOfThePrefix) {
  const WineRegistry registry(prefix.path);
  // The prefix has no system.reg, so the lookup gives the default directory, and LocalPath turns
  // it into the tree that SetUp made. Both steps together must end at a directory that can be
  // opened.
  const fs::path directory = registry.LocalPath(LookUpProjectsDirectory(registry));
  EXPECT_TRUE(fs::is_directory(directory)) << directory;
}

TEST_F(WinePathTest, InstalldirFromTheFileIsARealDirectoryOfThePrefix) {
  fs::create_directories(prefix.path / "drive_c" / "Power" / "Projects");
  // The registry says POWER while the directory on disk is Power. On a file system that tells
  // letter case apart, the path is found only if the spelling comes from the disk.
  WriteFile(prefix.path / "system.reg",
            Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                      "\"installdir\"=\"C:\\\\POWER\\\\\"\n"));
  const WineRegistry registry(prefix.path);
  const fs::path directory = registry.LocalPath(LookUpProjectsDirectory(registry));
  EXPECT_EQ(directory, prefix.path / "dosdevices" / "c:" / "Power" / "Projects");
  EXPECT_TRUE(fs::is_directory(directory)) << directory;
}

#ifndef _WIN32
// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  // The name is kept as a pointer, not copied, so it has to outlive this object; the tests pass
  // string literals. The old value is copied into a string before the change, because setenv and
  // unsetenv may invalidate what getenv returned.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name); old != nullptr)
      oldValue_ = old;
    // A null value means that the variable is to be absent during the test.
    if (value == nullptr) {
      unsetenv(name);
      return;
    }
    setenv(name, value, 1);
  }
  // A variable that was not set before is removed again, not left behind with some value, since
  // programs can tell the two apart.
  ~ScopedEnvironment() {
    if (oldValue_) {
      setenv(name_, oldValue_->c_str(), 1);
      return;
    }
    unsetenv(name_);
  }
  // With a copy the old value would be put back twice, the first time while the other object's
  // setting should still hold.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  // Empty when the variable was not set at all.
  std::optional<std::string> oldValue_;
};

// Two prefixes give different answers, C:\Named and C:\Home, so the result shows which one was
// opened.
TEST(SystemRegistryTest, PrefixFromWineprefixElseHome) {
  const TemporaryDirectory named;
  const TemporaryDirectory home;
  fs::create_directories(home.path / ".wine");
  WriteFile(named.path / "system.reg",
            Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                      "\"installdir\"=\"C:\\\\Named\\\\\"\n"));
  WriteFile(home.path / ".wine" / "system.reg",
            Win32File("[Software\\\\Powersoft\\\\Optima\\\\CurrentVersion] 1700000000\n"
                      "\"installdir\"=\"C:\\\\Home\\\\\"\n"));
  // Declared after the directories and so destroyed before them: HOME is back to its old value
  // before the directory it named is removed.
  const ScopedEnvironment homeVariable("HOME", home.path.c_str());
  {
    // The inner block ends this setting before the loop below makes its own. HOME is set here as
    // well, so the expected result also shows that WINEPREFIX goes first.
    const ScopedEnvironment prefixVariable("WINEPREFIX", named.path.c_str());
    EXPECT_EQ(LookUpProjectsDirectory(*OpenSystemRegistry()), "C:\\Named\\Projects");
  }
  // The cast gives both entries the type const char*; a bare nullptr beside a string literal would
  // leave the list without a common type to deduce. In both rounds the .wine directory under HOME
  // must be used.
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    const ScopedEnvironment prefixVariable("WINEPREFIX", unset);
    EXPECT_EQ(LookUpProjectsDirectory(*OpenSystemRegistry()), "C:\\Home\\Projects");
  }
}
#endif

}  // namespace
}  // namespace dravik
