// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dravik::cli {

// Whether text matches pattern as git's wildmatch matches a path: "*" is any
// run of characters but "/", "?" one character but "/", "[...]" one of a
// set ("!" or "^" first negates; ranges, "[:alpha:]" and the other classes;
// never "/"), "\" takes the next character as it is; "**" between slashes
// (or at the start or end) is any number of whole directories, elsewhere
// it is "*". Letter case counts.
bool WildMatch(std::string_view pattern, std::string_view text);

// The --exclude patterns, applied as .gitignore applies its lines to the
// path of a file under a directory argument ("sub/Form1.wxf"): a pattern
// without "/" matches any one part of the path, a folder's name or the
// file's; one with "/" matches the path from its start, or the path of a
// folder it lies in (so "build/*" leaves out "build/x/Form1.wxf" too). A
// "/" at the end matches folders only; one at the start only anchors.
class ExcludePatterns {
 public:
  ExcludePatterns() = default;
  explicit ExcludePatterns(const std::vector<std::string>& patterns);

  bool Empty() const { return patterns_.empty(); }
  bool Excludes(std::string_view path) const;

 private:
  struct Pattern {
    std::string text;
    bool anyPart = false;      // no "/" in it: matched against each part
    bool foldersOnly = false;  // it ended in "/"
  };
  static bool Matches(const Pattern& pattern, std::string_view part, bool isFolder);

  std::vector<Pattern> patterns_;
};

}  // namespace dravik::cli
