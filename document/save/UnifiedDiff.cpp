// SPDX-License-Identifier: BSD-2-Clause
#include "UnifiedDiff.h"

#include "merge/CommonEnds.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dravik {
namespace {

constexpr std::size_t context = 3;

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

enum class Edit { common, removed, added };

struct Step {
  Edit edit;
  std::size_t before;  // index of the line in before (common, removed)
  std::size_t after;   // index of the line in after (common, added)
};

// dtl keeps a point for each step of its search, up to one per pair of
// items compared in the worst case: a comparison of more pairs than this is
// not handed to it, so its memory stays a few MB.
constexpr std::size_t comparedPairsLimit = 500'000;

// The edit script of two sequences of numbers, as a list of edits, or
// nullopt when they are too long to compare within the limit.
std::optional<std::vector<Edit>> Compare(const std::vector<std::uint32_t>& a,
                                         const std::vector<std::uint32_t>& b) {
  if (a.size() * b.size() > comparedPairsLimit)
    return std::nullopt;
  std::vector<Edit> edits;
  edits.reserve(a.size() + b.size());
  dtl::Diff<std::uint32_t, std::vector<std::uint32_t>> diff(a, b);
  diff.compose();
  for (const auto& [element, info] : diff.getSes().getSequence()) {
    edits.push_back(info.type == dtl::SES_COMMON   ? Edit::common
                    : info.type == dtl::SES_DELETE ? Edit::removed
                                                   : Edit::added);
  }
  return edits;
}

// Numbers for texts, equal texts the same number.
class Numbering {
 public:
  std::uint32_t Of(std::string_view text) {
    return numbers_.try_emplace(text, static_cast<std::uint32_t>(numbers_.size())).first->second;
  }

 private:
  std::unordered_map<std::string_view, std::uint32_t> numbers_;
};

// Lines [first, last) in blocks that each start at a begin line: a save
// moves whole functions, so most of what it changes is the order of blocks.
std::vector<std::pair<std::size_t, std::size_t>> Blocks(const std::vector<std::string_view>& lines,
                                                        std::size_t first, std::size_t last) {
  std::vector<std::pair<std::size_t, std::size_t>> blocks;
  for (std::size_t index = first; index < last; ++index) {
    if (blocks.empty() || lines[index].starts_with("@begin"))
      blocks.emplace_back(index, index);
    blocks.back().second = index + 1;
  }
  return blocks;
}

// The bytes of lines [first, last): they stand one after the other.
std::string_view Span(const std::vector<std::string_view>& lines, std::size_t first,
                      std::size_t last) {
  return std::string_view(lines[first].data(),
                          static_cast<std::size_t>(lines[last - 1].data() - lines[first].data()) +
                              lines[last - 1].size());
}

class ScriptBuilder {
 public:
  ScriptBuilder(const std::vector<std::string_view>& before,
                const std::vector<std::string_view>& after)
      : before_(before), after_(after) {}

  void Common(std::size_t count) {
    for (std::size_t step = 0; step < count; ++step)
      steps_.push_back(Step{Edit::common, beforeIndex_++, afterIndex_++});
  }

  // Lines [beforeIndex_, beforeEnd) become [afterIndex_, afterEnd), line by
  // line where they are few enough to compare, else all removed then added.
  void Lines(std::size_t beforeEnd, std::size_t afterEnd) {
    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
    for (std::size_t index = beforeIndex_; index < beforeEnd; ++index)
      a.push_back(lines_.Of(before_[index]));
    for (std::size_t index = afterIndex_; index < afterEnd; ++index)
      b.push_back(lines_.Of(after_[index]));
    std::optional<std::vector<Edit>> edits = Compare(a, b);
    if (!edits) {
      edits.emplace(a.size(), Edit::removed);
      edits->insert(edits->end(), b.size(), Edit::added);
    }
    Apply(*edits);
  }

  const std::vector<Step>& Steps() const { return steps_; }
  std::size_t BeforeIndex() const { return beforeIndex_; }
  std::size_t AfterIndex() const { return afterIndex_; }

 private:
  void Apply(const std::vector<Edit>& edits) {
    for (const Edit edit : edits) {
      if (edit == Edit::common) {
        Common(1);
      } else if (edit == Edit::removed) {
        steps_.push_back(Step{Edit::removed, beforeIndex_++, afterIndex_});
      } else {
        steps_.push_back(Step{Edit::added, beforeIndex_, afterIndex_++});
      }
    }
  }

  const std::vector<std::string_view>& before_;
  const std::vector<std::string_view>& after_;
  Numbering lines_;
  std::vector<Step> steps_;
  std::size_t beforeIndex_ = 0;
  std::size_t afterIndex_ = 0;
};

// Each block of one side by the number its text has on both sides.
std::vector<std::uint32_t> BlockNumbers(
    Numbering& numbers, const std::vector<std::string_view>& lines,
    const std::vector<std::pair<std::size_t, std::size_t>>& blocks) {
  std::vector<std::uint32_t> numbered;
  numbered.reserve(blocks.size());
  for (const auto& [first, last] : blocks)
    numbered.push_back(numbers.Of(Span(lines, first, last)));
  return numbered;
}

// The block edits into the script: changed blocks gather until the next
// common one, then their lines are compared.
void ApplyBlockEdits(ScriptBuilder& script, const std::vector<Edit>& blockEdits,
                     const std::vector<std::pair<std::size_t, std::size_t>>& beforeBlocks,
                     const std::vector<std::pair<std::size_t, std::size_t>>& afterBlocks) {
  std::size_t beforeBlock = 0;
  std::size_t afterBlock = 0;
  const auto flush = [&] {
    const std::size_t beforeEnd =
        beforeBlock == 0 ? script.BeforeIndex() : beforeBlocks[beforeBlock - 1].second;
    const std::size_t afterEnd =
        afterBlock == 0 ? script.AfterIndex() : afterBlocks[afterBlock - 1].second;
    if (beforeEnd > script.BeforeIndex() || afterEnd > script.AfterIndex())
      script.Lines(beforeEnd, afterEnd);
  };
  for (const Edit edit : blockEdits) {
    if (edit == Edit::common) {
      flush();
      const auto& [first, last] = beforeBlocks[beforeBlock];
      script.Common(last - first);
      ++beforeBlock;
      ++afterBlock;
    } else if (edit == Edit::removed) {
      ++beforeBlock;
    } else {
      ++afterBlock;
    }
  }
  flush();
}

// Within each stretch of changes the removed lines go first, as diff
// prints them.
void RemovedLinesFirst(std::vector<Step>& steps) {
  const auto isChange = [](const Step& step) { return step.edit != Edit::common; };
  for (auto run = steps.begin(); run != steps.end();) {
    run = std::find_if(run, steps.end(), isChange);
    const auto runEnd = std::find_if_not(run, steps.end(), isChange);
    std::stable_partition(run, runEnd, [](const Step& step) { return step.edit == Edit::removed; });
    run = runEnd;
  }
}

// The edit script, each step naming its lines: the common start and end
// left out, then blocks compared (dtl over block numbers), then the lines
// of each stretch of changed blocks.
std::vector<Step> EditScript(const std::vector<std::string_view>& before,
                             const std::vector<std::string_view>& after) {
  const auto [prefix, suffix] = CommonEnds<std::string_view>(before, after);
  ScriptBuilder script(before, after);
  script.Common(prefix);
  const auto beforeBlocks = Blocks(before, prefix, before.size() - suffix);
  const auto afterBlocks = Blocks(after, prefix, after.size() - suffix);
  Numbering blockNumbers;
  const std::vector<std::uint32_t> a = BlockNumbers(blockNumbers, before, beforeBlocks);
  const std::vector<std::uint32_t> b = BlockNumbers(blockNumbers, after, afterBlocks);
  if (const std::optional<std::vector<Edit>> blockEdits = Compare(a, b))
    ApplyBlockEdits(script, *blockEdits, beforeBlocks, afterBlocks);
  else
    script.Lines(before.size() - suffix, after.size() - suffix);
  script.Common(suffix);
  std::vector<Step> steps = script.Steps();
  RemovedLinesFirst(steps);
  return steps;
}

// git's colours: bold file lines, cyan hunk headers, red and green lines.
struct Colors {
  std::string_view file, hunk, removed, added, reset;
};
constexpr Colors plain{};
constexpr Colors gitColors{"\x1b[1m", "\x1b[36m", "\x1b[31m", "\x1b[32m", "\x1b[m"};

// A line in its colour; the reset goes before the line end (CR included),
// as git puts it.
void AppendColored(std::string& out, std::string_view color, std::string_view reset,
                   std::string_view line) {
  std::string_view end;
  if (line.ends_with("\r\n"))
    end = "\r\n";
  else if (line.ends_with('\n'))
    end = "\n";
  line.remove_suffix(end.size());
  out.append(color);
  out.append(line);
  if (!color.empty())
    out.append(reset);
  out.append(end);
}

void AppendLine(std::string& out, char mark, std::string_view line, const Colors& colors) {
  const std::string_view color = mark == '-'   ? colors.removed
                                 : mark == '+' ? colors.added
                                               : std::string_view();
  std::string marked(1, mark);
  marked.append(line);
  AppendColored(out, color, colors.reset, marked);
  if (!line.ends_with('\n'))
    out += "\n\\ No newline at end of file\n";
}

void AppendRange(std::string& out, char sign, std::size_t start, std::size_t count) {
  out.push_back(sign);
  // An empty range names the line before it, as diff does.
  out += std::to_string(count == 0 ? start : start + 1);
  if (count != 1) {
    out.push_back(',');
    out += std::to_string(count);
  }
}

// One past the last change of the hunk whose first change is at index:
// changes closer together than twice the context share one.
std::size_t HunkChangesEnd(const std::vector<Step>& steps, std::size_t index) {
  std::size_t last = index;
  std::size_t scan = index;
  while (scan < steps.size()) {
    if (steps[scan].edit != Edit::common) {
      last = ++scan;
      continue;
    }
    std::size_t run = scan;
    while (run < steps.size() && steps[run].edit == Edit::common)
      ++run;
    if (run == steps.size() || run - scan > 2 * context)
      break;
    scan = run;
  }
  return last;
}

struct Texts {
  const std::vector<std::string_view>& before;
  const std::vector<std::string_view>& after;
};

// The hunk of steps [first, end): its header, then its lines.
void AppendHunk(std::string& out, const std::vector<Step>& steps, std::size_t first,
                std::size_t end, const Texts& texts, const Colors& colors) {
  std::size_t beforeCount = 0;
  std::size_t afterCount = 0;
  for (std::size_t step = first; step < end; ++step) {
    if (steps[step].edit != Edit::added)
      ++beforeCount;
    if (steps[step].edit != Edit::removed)
      ++afterCount;
  }
  std::string header = "@@ ";
  AppendRange(header, '-', steps[first].before, beforeCount);
  header += ' ';
  AppendRange(header, '+', steps[first].after, afterCount);
  header += " @@\n";
  AppendColored(out, colors.hunk, colors.reset, header);
  for (std::size_t step = first; step < end; ++step) {
    const Step& current = steps[step];
    switch (current.edit) {
      case Edit::common:
        AppendLine(out, ' ', texts.before[current.before], colors);
        break;
      case Edit::removed:
        AppendLine(out, '-', texts.before[current.before], colors);
        break;
      case Edit::added:
        AppendLine(out, '+', texts.after[current.after], colors);
        break;
    }
  }
}

}  // namespace

std::string UnifiedDiff(std::string_view name, std::string_view before, std::string_view after,
                        bool colored) {
  const Colors& colors = colored ? gitColors : plain;
  if (before == after)
    return {};
  const std::vector<std::string_view> beforeLines = SplitLines(before);
  const std::vector<std::string_view> afterLines = SplitLines(after);
  const std::vector<Step> steps = EditScript(beforeLines, afterLines);

  std::string out;
  AppendColored(out, colors.file, colors.reset, "--- " + std::string(name) + "\n");
  AppendColored(out, colors.file, colors.reset, "+++ " + std::string(name) + "\n");
  std::size_t index = 0;
  while (index < steps.size()) {
    while (index < steps.size() && steps[index].edit == Edit::common)
      ++index;
    if (index == steps.size())
      break;
    const std::size_t first = index >= context ? index - context : 0;
    const std::size_t end = std::min(steps.size(), HunkChangesEnd(steps, index) + context);
    AppendHunk(out, steps, first, end, Texts{beforeLines, afterLines}, colors);
    index = end;
  }
  return out;
}

}  // namespace dravik
