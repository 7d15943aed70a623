// SPDX-License-Identifier: BSD-2-Clause
#include "OrderedJobs.h"

#include <algorithm>
#include <exception>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace dravik::cli {
namespace {

// What one job left for its turn to be shown.
struct Finished {
  // Set by the worker along with the result; Take waits for it.
  bool ready = false;
  JobEnd end = JobEnd::next;
  std::string out;
  std::string errors;
  std::exception_ptr exception;
};

// Shared by the workers, which run Work, and the calling thread, which calls Take and Shown for
// each index in order. The mutex guards the counters and finished_; jobs themselves run outside
// it.
class Pool {
 public:
  Pool(std::size_t count, unsigned threads, const Job& job)
      : finished_(count), window_(2 * static_cast<std::size_t>(threads)), job_(job) {}

  void Work() {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // With 4 threads the window is 8: jobs 0 to 7 may start at once, and job 8 waits until one
        // result has been taken and Shown called.
        changed_.wait(lock, [this] { return Ended() || next_ < shown_ + window_; });
        if (Ended())
          return;
        index = next_++;
      }
      Finished result;
      std::ostringstream out;
      std::ostringstream errors;
      try {
        result.end = job_(index, out, errors);
      } catch (...) {
        // An exception leaving a thread's function would end the program, so it is carried to the
        // calling thread with whatever the job wrote.
        result.exception = std::current_exception();
      }
      result.out = std::move(out).str();
      result.errors = std::move(errors).str();
      result.ready = true;
      const std::lock_guard<std::mutex> lock(mutex_);
      finished_[index] = std::move(result);
      changed_.notify_all();
    }
  }

  // The next job's result, once it is there.
  Finished Take(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return finished_[index].ready; });
    // Leaves an empty entry, which frees the text early but is no longer ready, so an index can be
    // taken only once.
    return std::exchange(finished_[index], Finished{});
  }

  void Shown() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++shown_;
    changed_.notify_all();
  }

  // No job is started any more.
  void Stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  // Call with mutex_ held. It is true as soon as the last job is claimed, even while jobs are
  // still running.
  bool Ended() const { return stopped_ || next_ >= finished_.size(); }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Finished> finished_;
  std::size_t window_;
  std::size_t next_ = 0;
  std::size_t shown_ = 0;
  bool stopped_ = false;
  // A reference, so the caller's job must outlive the pool.
  const Job& job_;
};

// However a run ends, its workers start nothing more.
class StopAtEnd {
 public:
  explicit StopAtEnd(Pool& pool) : pool_(pool) {}
  ~StopAtEnd() { pool_.Stop(); }
  StopAtEnd(const StopAtEnd&) = delete;
  StopAtEnd& operator=(const StopAtEnd&) = delete;

 private:
  Pool& pool_;
};

void RunOneByOne(std::size_t count, std::ostream& out, std::ostream& errors, const Job& job,
                 const JobDone& done) {
  for (std::size_t index = 0; index < count; ++index) {
    const JobEnd end = job(index, out, errors);
    // Both texts are empty because the job wrote straight to the streams; done comes before the
    // check for stop, so a stopping job is still reported.
    done(index, {}, {});
    if (end == JobEnd::stop)
      return;
  }
}

}  // namespace

void RunInOrder(std::size_t count, unsigned threads, std::ostream& out, std::ostream& errors,
                const Job& job, const JobDone& done) {
  // 8 threads for 3 jobs become 3; a count or thread number of 0 gives 0 and takes the plain loop.
  threads = static_cast<unsigned>(std::min<std::size_t>({threads, mostJobs, count}));
  if (threads <= 1)
    return RunOneByOne(count, out, errors, job, done);
  // Declared before the workers, so it is destroyed only after they are joined.
  Pool pool(count, threads, job);
  std::vector<std::jthread> workers;
  workers.reserve(threads);
  // Where the system starts fewer threads (or none), those it starts do.
  try {
    for (unsigned thread = 0; thread < threads; ++thread)
      workers.emplace_back([&pool] { pool.Work(); });
  } catch (const std::system_error&) {
    if (workers.empty())
      return RunOneByOne(count, out, errors, job, done);
  }
  // However the run ends, the workers start nothing more and are joined
  // (this goes before them) before it returns or throws.
  const StopAtEnd stopAtEnd(pool);
  for (std::size_t index = 0; index < count; ++index) {
    Finished finished = pool.Take(index);
    // Opens the window before done runs, so a worker can start another job while this one is being
    // shown.
    pool.Shown();
    if (finished.exception)
      std::rethrow_exception(finished.exception);
    done(index, finished.out, finished.errors);
    if (finished.end == JobEnd::stop)
      return;
  }
}

// Leaves the turn open: each index must still Pass, even after false, or all later ones wait
// forever.
bool Turns::Wait(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return current_ == index; });
  return !stopped_;
}

void Turns::Pass(std::size_t index, bool stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waiting here too keeps current_ moving one index at a time when a job passes without having
  // called Wait.
  changed_.wait(lock, [&] { return current_ == index; });
  stopped_ = stopped_ || stop;
  ++current_;
  // The waiters want different indices, so all are woken and the one whose turn it is goes on.
  changed_.notify_all();
}

}  // namespace dravik::cli
