// SPDX-License-Identifier: BSD-2-Clause
#include "Settings.h"

#include "PathText.h"

#include <algorithm>
#include <charconv>

namespace dravik {
namespace {

// Turns window size, folder and recent files into named texts of a SettingsStore and back. Reading
// checks what it finds, since the store may hold anything: a bad size counts as none, and empty or
// repeated recent files are passed over. RecentFiles works in memory between Load and Store, so a
// change by Add or Remove lasts only once Store is called.
constexpr std::string_view widthName = "Width";
constexpr std::string_view heightName = "Height";
constexpr std::string_view folderName = "LastFolder";
constexpr std::string_view recentPrefix = "Recent";

std::optional<int> NumberOf(const std::optional<std::string>& text) {
  if (!text)
    return std::nullopt;
  int value = 0;
  const char* end = text->data() + text->size();
  // The whole text must be a number: "800px" stops at the p and is refused, as are an empty text
  // and one too large for int.
  const std::from_chars_result read = std::from_chars(text->data(), end, value);
  if (read.ec != std::errc() || read.ptr != end)
    return std::nullopt;
  return value;
}

std::string RecentName(std::size_t index) {
  return std::string(recentPrefix) + std::to_string(index + 1);
}

}  // namespace

std::optional<WindowSize> RememberedSize(const SettingsStore& store) {
  const std::optional<int> width = NumberOf(store.Value(widthName));
  const std::optional<int> height = NumberOf(store.Value(heightName));
  // A size no screen has is what is left of a damaged store.
  constexpr int largest = 100000;
  if (!width || !height || *width <= 0 || *height <= 0 || *width > largest || *height > largest)
    return std::nullopt;
  return WindowSize{*width, *height};
}

void RememberSize(SettingsStore& store, WindowSize size) {
  store.SetValue(widthName, std::to_string(size.width));
  store.SetValue(heightName, std::to_string(size.height));
}

std::filesystem::path RememberedFolder(const SettingsStore& store) {
  const std::optional<std::string> folder = store.Value(folderName);
  return folder ? PathFromUtf8(*folder) : std::filesystem::path();
}

void RememberFolder(SettingsStore& store, const std::filesystem::path& folder) {
  store.SetValue(folderName, Utf8(folder));
}

void RecentFiles::Load(const SettingsStore& store) {
  files_.clear();
  for (std::size_t index = 0; index < maximum; ++index) {
    const std::optional<std::string> file = store.Value(RecentName(index));
    // A gap does not end the list: with Recent2 missing, Recent3 moves up to second place.
    if (!file || file->empty())
      continue;
    const std::filesystem::path path = PathFromUtf8(*file);
    if (std::find(files_.begin(), files_.end(), path) == files_.end())
      files_.push_back(path);
  }
}

void RecentFiles::Store(SettingsStore& store) const {
  for (std::size_t index = 0; index < maximum; ++index) {
    if (index < files_.size())
      store.SetValue(RecentName(index), Utf8(files_[index]));
    else
      store.Remove(RecentName(index));
  }
}

void RecentFiles::Add(const std::filesystem::path& path) {
  // Taking path out first keeps it from standing twice, and a full list then loses its last entry
  // only when path is new.
  Remove(path);
  files_.insert(files_.begin(), path);
  if (files_.size() > maximum)
    files_.resize(maximum);
}

void RecentFiles::Remove(const std::filesystem::path& path) {
  files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
}

std::string RecentFiles::MenuText(std::size_t index, const std::filesystem::path& path) {
  std::string text = "&" + std::to_string(index + 1) + " ";
  // Going byte by byte is sound in UTF-8, where no byte of a longer character equals '&'. Index 0
  // with "R&D.wxf" gives "&1 R&&D.wxf".
  for (const char c : Utf8(path)) {
    text.push_back(c);
    if (c == '&')
      text.push_back('&');
  }
  return text;
}

}  // namespace dravik
