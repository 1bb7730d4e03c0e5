#include "platform/worker_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace orvolt {
namespace {

// Back-to-back runs of different sizes: a worker that claimed a task of one run must never run
// it again or run a task of the next, and a run must not return before its last task is done.
TEST(WorkerPool, RunsEveryTaskExactlyOnceBeforeReturning) {
  for (int threads : {2, 4, 8}) {
    WorkerPool pool(threads);
    std::array<std::atomic<int>, 64> runs_of_task{};
    std::atomic<int> finished{0};
    for (int run = 0; run < 3000; ++run) {
      const int count = 2 + run % 63;
      for (auto& r : runs_of_task) r.store(0);
      finished.store(0);
      auto task = [&](int t) {
        runs_of_task[size_t(t)].fetch_add(1);
        finished.fetch_add(1);
      };
      pool.Run(count, task);
      ASSERT_EQ(finished.load(), count) << threads << " threads, run " << run;
      for (int t = 0; t < 64; ++t)
        ASSERT_EQ(runs_of_task[size_t(t)].load(), t < count ? 1 : 0)
            << threads << " threads, run " << run << ", task " << t;
    }
  }
}

// Runs after pauses find the workers asleep, and a long task puts the caller to sleep: every
// run must still wake enough of them, finish and return, and the pool must close.
TEST(WorkerPool, RunsAfterPausesAndLongTasksCompleteWithSleepingThreads) {
  for (int threads : {2, 8}) {
    WorkerPool pool(threads);
    for (int run = 0; run < 200; ++run) {
      if (run % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
      const int count = 2 + run % 17;
      std::atomic<int> finished{0};
      auto task = [&](int t) {
        if (run % 5 == 0 && t == count - 1) std::this_thread::sleep_for(std::chrono::microseconds(500));
        finished.fetch_add(1);
      };
      pool.Run(count, task);
      ASSERT_EQ(finished.load(), count) << threads << " threads, run " << run;
    }
  }
}

}  // namespace
}  // namespace orvolt
