// SPDX-License-Identifier: BSD-2-Clause
#include "OrderHistory.h"

#include <utility>

namespace dravik {
namespace {

// Keeps one vector of steps split at done_: those before it can be undone, those from it on
// redone. lines_ is the sum of LinesOf over the kept steps, so whatever adds or drops a step
// adjusts it too.
std::size_t LinesOf(const OrderStep& step) {
  return step.before.lines.size() + step.after.lines.size();
}

}  // namespace

void OrderHistory::Clear() {
  steps_.clear();
  done_ = 0;
  lines_ = 0;
}

void OrderHistory::Record(OrderStep step) {
  while (steps_.size() > done_) {
    lines_ -= LinesOf(steps_.back());
    steps_.pop_back();
  }
  lines_ += LinesOf(step);
  steps_.push_back(std::move(step));
  done_ = steps_.size();
  // The newest step stays even when it alone exceeds maximumLines.
  while (steps_.size() > 1 && (steps_.size() > maximumSteps || lines_ > maximumLines))
    ForgetOldest();
}

const OrderStep* OrderHistory::Undo() {
  if (!CanUndo())
    return nullptr;
  return &steps_[--done_];
}

const OrderStep* OrderHistory::Redo() {
  if (!CanRedo())
    return nullptr;
  return &steps_[done_++];
}

void OrderHistory::ForgetOldest() {
  lines_ -= LinesOf(steps_.front());
  steps_.erase(steps_.begin());
  --done_;
}

}  // namespace dravik
