/*
 * Hands out the tasks of a run through one atomic ticket that packs the generation (upper 32
 * bits), the next task (16 bits) and the task count (16 bits). The caller publishes a ticket,
 * claims tasks alongside the workers, then waits until done_ reaches the count. There is one
 * task_, context_ and done_, so runs must not overlap or nest.
 */
#include "beamforming/worker_pool.h"

#include <chrono>

namespace orvolt {

namespace {

// How long an idle thread keeps looking before it blocks.
constexpr auto kSpin = std::chrono::microseconds(200);

template <typename Done>
bool SpinUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int i = 0;; ++i) {
    if (done()) return true;
    if ((i & 63) == 63 && std::chrono::steady_clock::now() > until) return false;
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
  }
}

uint32_t Generation(uint64_t ticket) {
  return uint32_t(ticket >> 32);
}
int NextTask(uint64_t ticket) {
  return int((ticket >> 16) & 0xffff);
}
int TaskCount(uint64_t ticket) {
  return int(ticket & 0xffff);
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
  for (int t = 1; t < threads; ++t) workers_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_.store(true);
  }
  wake_.notify_all();
  for (std::thread& w : workers_) w.join();
}

// Claims tasks by adding 1 to the middle field: generation 3 with 5 tasks goes from 3|0|5 to
// 3|1|5. A late worker finds another generation in the ticket and leaves without taking a task of
// the newer run.
void WorkerPool::Drain(uint32_t generation) {
  uint64_t ticket = ticket_.load(std::memory_order_acquire);
  for (;;) {
    if (Generation(ticket) != generation || NextTask(ticket) >= TaskCount(ticket)) return;
    if (!ticket_.compare_exchange_weak(ticket, ticket + (uint64_t(1) << 16), std::memory_order_acq_rel,
                                       std::memory_order_acquire))
      continue;
    // The claimed task is not yet counted in done_, so the caller is still waiting and task_ and
    // context_ cannot change here.
    task_(context_, NextTask(ticket));
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == TaskCount(ticket)) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_cv_.notify_one();
    }
    ticket = ticket_.load(std::memory_order_acquire);
  }
}

void WorkerPool::RunTasks(int count, Task task, void* context) {
  // A count above 65535 would not fit its 16-bit field, so it runs serially.
  if (workers_.empty() || count <= 1 || count > 0xffff) {
    for (int t = 0; t < count; ++t) task(context, t);
    return;
  }
  task_ = task;
  context_ = context;
  done_.store(0, std::memory_order_relaxed);
  const uint32_t generation = ++generation_;
  ticket_.store((uint64_t(generation) << 32) | uint64_t(count), std::memory_order_release);
  { std::lock_guard<std::mutex> lock(mutex_); }
  // The empty lock above waits out a worker that has tested its condition but not yet blocked;
  // otherwise this notification could miss it.
  wake_.notify_all();
  Drain(generation);
  auto finished = [&] { return done_.load(std::memory_order_acquire) == count; };
  if (SpinUntil(finished)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_cv_.wait(lock, finished);
}

void WorkerPool::Work() {
  uint32_t seen = 0;
  auto woken = [&] { return quit_.load() || Generation(ticket_.load(std::memory_order_acquire)) != seen; };
  for (;;) {
    if (!SpinUntil(woken)) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, woken);
    }
    if (quit_.load()) return;
    seen = Generation(ticket_.load(std::memory_order_acquire));
    Drain(seen);
  }
}

}  // namespace orvolt
