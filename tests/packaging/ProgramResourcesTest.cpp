// SPDX-License-Identifier: BSD-2-Clause
// What Explorer and Windows read from each program's resources, read back
// from the built programs as Windows reads them: the version resource (the
// Details tab), the manifest's long paths, and the program icon's sizes.

#include "DravikVersion.h"
#include "ResourceIds.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One row of the parameter table: `name` becomes the end of the test's name, `path` is the built
// program, and `fileName` is the text its OriginalFilename must match exactly, capitals included.
struct ProgramCase {
  const char* name;
  const char* path;
  const wchar_t* fileName;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ProgramCase. Without it a failing test would print the struct as raw bytes.
void PrintTo(const ProgramCase& row, std::ostream* out) {
  *out << row.name;
}

// Widens char by char, which is right only for ASCII such as a version number; a multi-byte UTF-8
// character would come out as several wrong ones.
std::wstring Wide(std::string_view text) {
  return {text.begin(), text.end()};
}

// A program's path as this system names it (a build-machine path under
// Wine, where / is drive Z:).
std::wstring SystemPath(const char* path) {
  return std::filesystem::path(path).make_preferred().wstring();
}

class ProgramResources : public ::testing::TestWithParam<ProgramCase> {
 protected:
  std::wstring Path() const { return SystemPath(GetParam().path); }

  // Looks only in the 040904B0 string table, so a string stored under another language or code
  // page counts as absent. An absent value and an empty one both give an empty string.
  std::wstring VersionString(const std::vector<char>& block, const wchar_t* name) const {
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0)
      return {};
    // The length from Windows counts the closing null, so a 7-character value reports 8 and 7 are
    // kept. The text is copied out of `block`.
    return {static_cast<const wchar_t*>(value), length - 1};
  }
};

TEST_P(ProgramResources, VersionResourceNamesTheProgramAndItsVersion) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(Path().c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  // VerQueryValueW hands back pointers into this buffer, so it must stay alive and unresized while
  // `fixed` is in use.
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(Path().c_str(), 0, size, block.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  const std::array<unsigned, 4> numbers{DRAVIK_VERSION_NUMBERS};
  // Each DWORD packs two 16-bit numbers, the first in the high half: 1 and 2 give 1 << 16 | 2,
  // which is 65538.
  EXPECT_EQ(fixed->dwFileVersionMS, numbers[0] << 16 | numbers[1]);
  EXPECT_EQ(fixed->dwFileVersionLS, numbers[2] << 16 | numbers[3]);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  EXPECT_EQ(VersionString(block, L"FileVersion"), Wide(DRAVIK_VERSION));
  EXPECT_EQ(VersionString(block, L"ProductVersion"), Wide(DRAVIK_VERSION));
  EXPECT_EQ(VersionString(block, L"ProductName"), L"Dravik");
  EXPECT_EQ(VersionString(block, L"OriginalFilename"), GetParam().fileName);
  EXPECT_FALSE(VersionString(block, L"FileDescription").empty());
  // Searching backwards from position 0 can only match at the start, so this is a prefix test; the
  // text after the sign is left open. An absent string gives npos and fails.
  EXPECT_EQ(VersionString(block, L"LegalCopyright").rfind(L"Copyright \u00a9 ", 0), 0u);
}

// Owns the module handle for one scope. Copying is deleted because two owners would free the same
// module twice.
class LoadedProgram {
 public:
  // Mapped as data only: no code of the program runs and its imports are not loaded.
  explicit LoadedProgram(const std::wstring& path)
      : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  ~LoadedProgram() {
    if (module_ != nullptr)
      FreeLibrary(module_);
  }
  LoadedProgram(const LoadedProgram&) = delete;
  LoadedProgram& operator=(const LoadedProgram&) = delete;

  // The bytes of one resource; empty where there is none.
  std::string_view Resource(const wchar_t* type, const wchar_t* name) const {
    // A failed load, a missing resource and a failed LoadResource all fall through as null to the
    // empty result, so the callers need only one check.
    HRSRC found = module_ == nullptr ? nullptr : FindResourceW(module_, name, type);
    HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(module_, found);
    if (loaded == nullptr)
      return {};
    // A view into the mapped module, not a copy: it must not outlive this object.
    return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found)};
  }

 private:
  HMODULE module_;
};

TEST_P(ProgramResources, ManifestAsksForLongPaths) {
  const LoadedProgram program(Path());
  const std::string_view manifest = program.Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty()) << "no manifest";
  const std::size_t element = manifest.find("longPathAware");
  ASSERT_NE(element, std::string_view::npos) << manifest;
  // Skips any attributes by going to the end of the opening tag, then takes the four characters
  // after it. With no '>' left, npos + 1 wraps to 0 and the manifest's own start is compared,
  // which fails too.
  EXPECT_EQ(manifest.substr(manifest.find('>', element) + 1, 4), "true") << manifest;
}

// The icon group's directory (GRPICONDIR): a 6-byte head, then 14 bytes
// per image whose first byte is the width, 0 for 256.
TEST(ProgramIcon, GoesUpTo256Pixels) {
  const LoadedProgram program(SystemPath(DRAVIK_EXE_PATH));
  const std::string_view group =
      program.Resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(DRAVIK_ICON_PROGRAM));
  ASSERT_GE(group.size(), 6u) << "no program icon";
  std::vector<int> widths;
  // Reads whole entries only: a group of 104 bytes gives seven, at offsets 6, 20 and so on up to
  // 90.
  for (std::size_t entry = 6; entry + 14 <= group.size(); entry += 14) {
    // The cast matters where char is signed: a width of 128 would otherwise read as -128.
    const int width = static_cast<unsigned char>(group[entry]);
    widths.push_back(width == 0 ? 256 : width);
  }
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    EXPECT_TRUE(std::ranges::find(widths, size) != widths.end()) << "no " << size << " px image";
}

const ProgramCase programs[] = {
    {"Window", DRAVIK_EXE_PATH, L"dravik.exe"},
    {"CommandLine", DRAVIK_CLI_PATH, L"dravik-cli.exe"},
};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResources, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
