#include "platform/worker_pool.h"

#include <algorithm>
#include <chrono>

namespace orvolt {

namespace {

// How long an idle thread keeps looking before it blocks: about as long as the caller takes to
// hand the next stage of a ping over, and about what waking a sleeping thread costs, so that the
// stages of one ping find their workers awake while the pause between pings is slept.
constexpr auto kHandOver = std::chrono::microseconds(20);

// Sleepers one thread wakes for a run; the woken wake as many again each.
constexpr int kWakesPerThread = 2;

template <typename Done>
bool SpinUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + kHandOver;
  for (int i = 0;; ++i) {
    if (done()) return true;
    if ((i & 15) == 15 && std::chrono::steady_clock::now() > until) return false;
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
  }
}

uint32_t Generation(uint64_t word) {
  return uint32_t(word >> 32);
}
int TaskCount(uint64_t ticket) {
  return int(ticket & 0xffff);
}

}  // namespace

WorkerPool::WorkerPool(int threads) : queues_(size_t(std::max(threads, 1))) {
  for (int t = 1; t < threads; ++t) workers_.emplace_back([this, t] { Work(t); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_.store(true);
  }
  wake_.notify_all();
  for (std::thread& w : workers_) w.join();
}

int WorkerPool::Claim(uint32_t generation, int owner, int count) {
  std::atomic<uint64_t>& next = queues_[size_t(owner)].next;
  const int threads = Threads();
  uint64_t word = next.load(std::memory_order_acquire);
  for (;;) {
    if (Generation(word) != generation) return -1;
    const int task = owner + int(uint32_t(word)) * threads;
    if (task >= count) return -1;
    if (next.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return task;
  }
}

void WorkerPool::Drain(uint32_t generation, int thread) {
  const uint64_t ticket = ticket_.load(std::memory_order_acquire);
  if (Generation(ticket) != generation) return;
  const int count = TaskCount(ticket);
  const int threads = Threads();
  for (int k = 0; k < threads; ++k) {
    const int owner = (thread + k) % threads;
    for (int task; (task = Claim(generation, owner, count)) >= 0;) {
      task_(context_, task);
      // seq_cst against the caller's store of caller_asleep_ and its look at done_: either it
      // sees this count or this thread sees it asleep.
      if (done_.fetch_add(1) + 1 == count && caller_asleep_.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_cv_.notify_one();
      }
    }
  }
}

void WorkerPool::RunTasks(int count, Task task, void* context) {
  if (workers_.empty() || count <= 1 || count > 0xffff) {
    for (int t = 0; t < count; ++t) task(context, t);
    return;
  }
  task_ = task;
  context_ = context;
  done_.store(0, std::memory_order_relaxed);
  const uint32_t generation = ++generation_;
  for (Queue& q : queues_) q.next.store(uint64_t(generation) << 32, std::memory_order_relaxed);
  ticket_.store((uint64_t(generation) << 32) | uint64_t(count));
  // The workers still spinning take tasks at once; sleepers are woken only for the rest.
  const int asleep = sleepers_.load();
  Wake(std::min(kWakesPerThread, count - 1 - (Threads() - 1 - asleep)));
  Drain(generation, 0);
  auto finished = [&] { return done_.load() == count; };
  if (SpinUntil(finished)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  caller_asleep_.store(true);
  done_cv_.wait(lock, finished);
  caller_asleep_.store(false);
}

int WorkerPool::Unclaimed(uint32_t generation, int count) const {
  const int threads = Threads();
  int left = 0;
  for (int q = 0; q < threads && q < count; ++q) {
    const uint64_t word = queues_[size_t(q)].next.load(std::memory_order_relaxed);
    if (Generation(word) != generation) return 0;  // a later run has begun
    left += std::max(0, (count - q + threads - 1) / threads - int(uint32_t(word)));
  }
  return left;
}

void WorkerPool::Wake(int wanted) {
  // seq_cst against a worker's count of sleepers and its look at the ticket: either it sees
  // the new run or this thread sees it asleep.
  const int asleep = sleepers_.load();
  if (asleep == 0 || wanted <= 0) return;
  { std::lock_guard<std::mutex> lock(mutex_); }
  for (int k = std::min(wanted, asleep); k > 0; --k) wake_.notify_one();
}

void WorkerPool::Work(int thread) {
  uint32_t seen = 0;
  auto woken = [&] { return quit_.load() || Generation(ticket_.load()) != seen; };
  for (;;) {
    bool slept = false;
    if (!SpinUntil(woken)) {
      std::unique_lock<std::mutex> lock(mutex_);
      sleepers_.fetch_add(1);
      wake_.wait(lock, woken);
      sleepers_.fetch_sub(1);
      slept = true;
    }
    if (quit_.load()) return;
    const uint64_t ticket = ticket_.load(std::memory_order_acquire);
    seen = Generation(ticket);
    // Each woken worker wakes a few more while there are tasks left for them besides its own:
    // the wake-ups spread like a tree, and a run that the awake threads finish quickly does not
    // wake every sleeper for nothing.
    if (slept) Wake(std::min(kWakesPerThread, Unclaimed(seen, TaskCount(ticket)) - 1));
    Drain(seen, thread);
  }
}

}  // namespace orvolt
