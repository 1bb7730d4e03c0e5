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

void WorkerPool::Drain() {
  for (int t = next_.fetch_add(1); t < count_; t = next_.fetch_add(1)) task_(context_, t);
}

void WorkerPool::RunTasks(int count, Task task, void* context) {
  if (workers_.empty() || count <= 1) {
    for (int t = 0; t < count; ++t) task(context, t);
    return;
  }
  task_ = task;
  context_ = context;
  count_ = count;
  next_.store(0);
  busy_.store(int(workers_.size()));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation_.fetch_add(1);
  }
  wake_.notify_all();
  Drain();
  if (SpinUntil([this] { return busy_.load() == 0; })) return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_.load() == 0; });
}

void WorkerPool::Work() {
  long seen = 0;
  for (;;) {
    if (!SpinUntil([&] { return quit_.load() || generation_.load() != seen; })) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_.load() || generation_.load() != seen; });
    }
    if (quit_.load()) return;
    seen = generation_.load();
    Drain();
    if (busy_.fetch_sub(1) == 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
  }
}

}  // namespace orvolt
