// SPDX-License-Identifier: BSD-2-Clause
#include "TemporaryDirectory.h"

#include "Bytes.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace dravik {

// Claims a randomly named directory under the canonical temporary path, hands out paths of files
// written into it, and deletes the tree on destruction.
TemporaryDirectory::TemporaryDirectory() {
  const std::filesystem::path base =
      std::filesystem::canonical(std::filesystem::temp_directory_path());
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("dravik-test-" + std::to_string(random()));
    std::error_code error;
    // The call returns false for a name that already exists, so only a directory made here is
    // adopted and later removed.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory under " + base.string());
}

TemporaryDirectory::~TemporaryDirectory() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::filesystem::path TemporaryDirectory::Write(std::string_view name,
                                                std::string_view bytes) const {
  const std::filesystem::path path = path_ / name;
  WriteFileBytes(path, bytes);
  return path;
}

}  // namespace dravik
