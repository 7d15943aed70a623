// SPDX-License-Identifier: BSD-2-Clause
#include "Bytes.h"

#include "PathText.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace dravik {

// Moves whole files in and out of memory as raw bytes, joins lines with a fixed line end and lists
// directories, so tests can compare exact contents. Both file functions open in binary mode, since
// text mode on Windows would alter line ends. Reading reports failure as nullopt, writing by an
// exception.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return std::nullopt;
  std::ifstream stream(path, std::ios::binary);
  if (!stream)
    return std::nullopt;
  // In blocks: a character at a time is slow in a debug build, and some
  // files here are tens of megabytes.
  std::string bytes;
  char block[64 * 1024];
  // The last block usually falls short: read then fails, but gcount still holds what arrived. A
  // file of 70000 bytes gives 65536, then 4464, then 0, which ends the loop.
  while (stream.read(block, sizeof block) || stream.gcount() > 0)
    bytes.append(block, static_cast<std::size_t>(stream.gcount()));
  return bytes;
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a write that fails only then is seen by the check
  // below.
  stream.close();
  if (!stream)
    throw std::runtime_error("cannot write " + path.string());
}

namespace {

template <typename Lines>
std::string Join(const Lines& lines, std::string_view end) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

}  // namespace

std::string CrLf(std::initializer_list<std::string_view> lines) {
  return Join(lines, "\r\n");
}

std::string Lf(std::initializer_list<std::string_view> lines) {
  return Join(lines, "\n");
}

std::string CrLf(const std::vector<std::string>& lines) {
  return Join(lines, "\r\n");
}

std::vector<std::string> DirectoryListing(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(Utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace dravik
