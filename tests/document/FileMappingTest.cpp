// SPDX-License-Identifier: BSD-2-Clause
// A file of the system mapped whole (POSIX): its bytes where they stand,
// for as long as the open file lives, whatever happens to its name.
#include "FileSystem.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace dravik {
namespace {

struct MappingCase {
  const char* name;
  std::size_t size;
};

void PrintTo(const MappingCase& row, std::ostream* stream) {
  *stream << row.name;
}

// Bytes that differ from place to place, so that a shifted page shows.
std::string Numbered(std::size_t size) {
  std::string bytes;
  for (std::size_t line = 0; bytes.size() < size; ++line)
    bytes += std::to_string(line) + "\r\n";
  bytes.resize(size);
  return bytes;
}

class FileMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(FileMapping, GivesTheBytesUntilTheFileGoes) {
  const std::string bytes = Numbered(GetParam().size);
  TemporaryDirectory directory;
  const std::filesystem::path path = directory.Write("side", bytes);
  Result<std::unique_ptr<File>> file = RealFileSystem::Instance().OpenForReading(path);
  ASSERT_TRUE(file);
  const std::span<const char> mapped = (*file)->MapAll();
  EXPECT_EQ(std::string(mapped.begin(), mapped.end()), bytes);
  EXPECT_EQ((*file)->MapAll().data(), mapped.data());
  // Closed, and its name given to a new file, as a merge replaces OURS.
  EXPECT_TRUE((*file)->Close());
  std::filesystem::rename(directory.Write("new", "other bytes"), path);
  EXPECT_EQ(std::string(mapped.begin(), mapped.end()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileMapping,
                         ::testing::Values(MappingCase{"EmptyMapsNothing", 0},
                                           MappingCase{"OneByte", 1},
                                           MappingCase{"PagesAndAPiece", 3 * 1024 * 1024 + 5}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravik
