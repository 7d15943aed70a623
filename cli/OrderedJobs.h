// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace dravik::cli {

// The most jobs that run at once: each running save holds up to two
// temporary names in the table a signal removes (save/SignalCleanup.h),
// which must hold them all.
inline constexpr unsigned mostJobs = 64;

enum class JobEnd {
  next,
  // Nothing after this job may be done or shown (a LIST that cannot be read).
  stop,
};

// One job by its index, writing what it shows into out and errors.
using Job = std::function<JobEnd(std::size_t index, std::ostream& out, std::ostream& errors)>;
// After each job, on the calling thread and in the order of the indices: what
// it wrote, where it wrote into streams of its own (else both are empty).
using JobDone =
    std::function<void(std::size_t index, const std::string& out, const std::string& errors)>;

// Runs job(0) to job(count - 1), as a run of one after another would show
// them: with one thread (or one job) each on this thread, straight into out
// and errors; otherwise on up to `threads` threads of their own (at most
// mostJobs), each job into streams of its own that done then gets in order.
// Jobs are started in order and at most twice the threads ahead of the
// one shown last, so what waits to be shown stays bounded. A job's
// exception is thrown here, when its turn to be shown comes; a job that
// stops ends the run once it is shown.
void RunInOrder(std::size_t count, unsigned threads, std::ostream& out, std::ostream& errors,
                const Job& job, const JobDone& done);

// Lets jobs that run at once take turns, in the order of their indices, at
// one step that must be taken in that order (a LIST read form by form).
class Turns {
 public:
  // Waits until every job before index has passed its turn; false where
  // one of them stopped the run.
  bool Wait(std::size_t index);
  // Ends the turn of index (waiting for it first, where it has not come).
  void Pass(std::size_t index, bool stop);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t current_ = 0;
  bool stopped_ = false;
};

}  // namespace dravik::cli
