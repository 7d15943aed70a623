// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// The raw bytes of a file; nullopt when there is no regular file at path.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);
// Replaces the file at path with exactly these bytes; throws on failure.
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// The lines, each followed by CR LF (CrLf) or LF (Lf).
std::string CrLf(std::initializer_list<std::string_view> lines);
std::string Lf(std::initializer_list<std::string_view> lines);
std::string CrLf(const std::vector<std::string>& lines);

// The names in a directory as UTF-8, sorted: to see that nothing appeared
// or vanished.
std::vector<std::string> DirectoryListing(const std::filesystem::path& directory);

}  // namespace dravik
