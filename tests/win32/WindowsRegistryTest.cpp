// SPDX-License-Identifier: BSD-2-Clause
// The projects directory looked up in the Windows registry itself: the keys
// are written here, into HKEY_LOCAL_MACHINE of the Wine prefix (or of the
// Windows machine) the test runs in, and removed again.

#include "ProjectsDirectory.h"
#include "WindowsRegistry.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dravik {
namespace {

constexpr wchar_t optimaKey[] = L"SOFTWARE\\Powersoft\\Optima\\CurrentVersion";
constexpr wchar_t powerKey[] = L"SOFTWARE\\Powersoft\\Power\\CurrentVersion";

// What one of the two keys holds: no key, a key without "installdir", or
// a key whose "installdir" is a string (or a number, which is no string).
struct KeyContent {
  bool exists = false;
  std::optional<std::wstring> installDirectory;
  bool installDirectoryIsNumber = false;
  // Written where a 64-bit program writes by default, not in the 32-bit view
  // that Power++ uses.
  bool in64BitViewOnly = false;
};

KeyContent NoKey() {
  return {};
}
KeyContent KeyWithout() {
  return {true, std::nullopt};
}
KeyContent KeyWith(std::wstring directory) {
  return {true, std::move(directory)};
}

void RemovePowersoftKeys() {
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    for (const wchar_t* path : {optimaKey, powerKey, L"SOFTWARE\\Powersoft\\Optima",
                                L"SOFTWARE\\Powersoft\\Power", L"SOFTWARE\\Powersoft"}) {
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, view, 0);
    }
  }
}

void WriteKey(const wchar_t* path, const KeyContent& content) {
  if (!content.exists)
    return;
  const REGSAM view = content.in64BitViewOnly ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE | view, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  if (content.installDirectoryIsNumber) {
    const DWORD number = 42;
    RegSetValueExW(key, L"installdir", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof(number));
  } else if (content.installDirectory) {
    const std::wstring& text = *content.installDirectory;
    RegSetValueExW(key, L"installdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

struct LookUpCase {
  const char* name;
  KeyContent optima;
  KeyContent power;
  std::string expected;
};

void PrintTo(const LookUpCase& row, std::ostream* out) {
  *out << row.name;
}

class WindowsRegistryLookUp : public testing::TestWithParam<LookUpCase> {
 protected:
  void SetUp() override { RemovePowersoftKeys(); }
  void TearDown() override { RemovePowersoftKeys(); }
};

TEST_P(WindowsRegistryLookUp, FindsTheProjectsDirectory) {
  const LookUpCase& row = GetParam();
  WriteKey(optimaKey, row.optima);
  WriteKey(powerKey, row.power);
  const WindowsRegistry registry;
  EXPECT_EQ(LookUpProjectsDirectory(registry), row.expected);
}

KeyContent NumberValue() {
  KeyContent content{true, std::nullopt};
  content.installDirectoryIsNumber = true;
  return content;
}

KeyContent In64BitViewOnly(std::wstring directory) {
  KeyContent content = KeyWith(std::move(directory));
  content.in64BitViewOnly = true;
  return content;
}

const LookUpCase lookUpCases[] = {
    {"NeitherKeyGivesTheDefault", NoKey(), NoKey(),
     "C:\\Program Files\\Powersoft\\Power20\\Projects"},
    {"BothKeysOnlyTheFirstIsRead", KeyWith(L"C:\\Optima\\"), KeyWith(L"C:\\Power\\"),
     "C:\\Optima\\Projects"},
    {"OnlyTheSecondKey", NoKey(), KeyWith(L"C:\\Power\\"), "C:\\Power\\Projects"},
    {"FinalBackslashKept", KeyWith(L"C:\\Tools\\Power\\"), NoKey(), "C:\\Tools\\Power\\Projects"},
    {"NoFinalBackslashJoinedDirectly", KeyWith(L"C:\\Tools\\Power"), NoKey(),
     "C:\\Tools\\PowerProjects"},
    {"KeyWithoutValueGivesProjectsAlone", KeyWithout(), KeyWith(L"C:\\Power\\"), "Projects"},
    {"NumberValueReadsAsAbsent", NumberValue(), NoKey(), "Projects"},
    {"NonAsciiDirectoryAsUtf8", KeyWith(L"C:\\Pr\u00fcfung\\\u0393\\"), NoKey(),
     "C:\\Pr\xc3\xbc"
     "fung\\\xce\x93\\Projects"},
    // Power++ is a 32-bit program: a key only in the 64-bit view is not its.
    {"KeyIn64BitViewOnlyIsNotFound", In64BitViewOnly(L"C:\\Elsewhere\\"), NoKey(),
     "C:\\Program Files\\Powersoft\\Power20\\Projects"},
};

INSTANTIATE_TEST_SUITE_P(Keys, WindowsRegistryLookUp, testing::ValuesIn(lookUpCases),
                         [](const testing::TestParamInfo<LookUpCase>& info) {
                           return std::string(info.param.name);
                         });

// The look-up only reads: it leaves no key behind where there was none,
// and an existing key keeps its values.
TEST(WindowsRegistryReadOnly, LookUpCreatesAndChangesNothing) {
  RemovePowersoftKeys();
  const WindowsRegistry registry;
  LookUpProjectsDirectory(registry);
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Powersoft", 0, KEY_READ | KEY_WOW64_32KEY,
                          &key),
            ERROR_SUCCESS);
  if (key != nullptr)
    RegCloseKey(key);

  WriteKey(powerKey, KeyWith(L"D:\\P\\"));
  EXPECT_EQ(LookUpProjectsDirectory(registry), "D:\\P\\Projects");
  EXPECT_EQ(registry.StringValue("SOFTWARE\\Powersoft\\Power\\CurrentVersion", "installdir"),
            "D:\\P\\");
  EXPECT_FALSE(registry.HasKey("SOFTWARE\\Powersoft\\Optima\\CurrentVersion"));
  RemovePowersoftKeys();
}

}  // namespace
}  // namespace dravik
