#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dravik::scale {

// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers; both fail the running test when the file cannot be
// written or read.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& path);

// Bytes with the control characters spelled out (\r, \n, \x1A, \0), for
// failure messages.
std::string Visible(std::string_view bytes);

}  // namespace dravik::scale
