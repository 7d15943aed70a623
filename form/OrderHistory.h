// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dravik {

// An order of the loaded functions: each entry by the first line of its
// range in the file as it stands (one line begins one function, and a load
// of the same file gives each function the same line), and the selected
// one's (-1 for none).
struct OrderSnapshot {
  std::vector<std::int32_t> lines;
  std::int32_t selectedLine = -1;
};

// One step the user can take back: a move of one entry (button, key or
// drag), or a Sort toggle with the order before and after it.
struct OrderStep {
  enum class Kind { move, sort };
  Kind kind = Kind::move;
  int from = 0;
  int to = 0;
  bool sortOn = false;  // the sort mode the toggle switched to
  OrderSnapshot before;
  OrderSnapshot after;
};

// The undo history of the order: the steps done, the steps undone that can
// be redone. Recording a step forgets what could be redone. Old steps are
// forgotten once there are many, or once the orders they keep grow large.
class OrderHistory {
 public:
  static constexpr std::size_t maximumSteps = 1000;
  // The lines all kept orders may hold together (4 bytes each).
  static constexpr std::size_t maximumLines = 4'000'000;

  void Clear();
  void Record(OrderStep step);
  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < steps_.size(); }
  // The step to take back (the history moves before it); null when none.
  const OrderStep* Undo();
  // The step to do again (the history moves past it); null when none.
  const OrderStep* Redo();

 private:
  void ForgetOldest();

  std::vector<OrderStep> steps_;
  std::size_t done_ = 0;
  std::size_t lines_ = 0;
};

}  // namespace dravik
