// A fixed team of worker threads for the signal chain: RunTasks spreads tasks 0..count-1 over
// the workers and the calling thread and returns when all are done. No allocation per run.
// A ping runs several short stages back to back, so idle workers spin briefly before they sleep:
// waking a sleeping thread costs more than most stages.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvolt {

class WorkerPool {
 public:
  explicit WorkerPool(int threads);  // threads in all, the caller included
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Threads() const { return int(workers_.size()) + 1; }

  template <typename Fn>
  void Run(int count, Fn& fn) {
    RunTasks(count, [](void* context, int task) { (*static_cast<Fn*>(context))(task); }, &fn);
  }

  using Task = void (*)(void*, int);
  void RunTasks(int count, Task task, void* context);

 private:
  void Work();
  void Drain();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::atomic<long> generation_{0};  // bumped under mutex_ to start a run
  std::atomic<bool> quit_{false};
  std::atomic<int> busy_{0};  // workers still in the current run
  // Set before the generation is bumped and read after it is seen, so the atomics order them.
  Task task_ = nullptr;
  void* context_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
};

}  // namespace orvolt
