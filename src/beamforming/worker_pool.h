// A fixed team of worker threads for the signal chain: Run spreads tasks 0..count-1 over the
// workers and the calling thread and returns when all are done. No allocation per Run.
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
    RunTasks(
        count, [](void* context, int task) { (*static_cast<Fn*>(context))(task); }, &fn);
  }

 private:
  using Task = void (*)(void*, int);
  void RunTasks(int count, Task task, void* context);
  void Work();
  void Drain();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  long generation_ = 0;  // guarded by mutex_
  bool quit_ = false;    // guarded by mutex_
  int busy_ = 0;         // workers still in the current generation, guarded by mutex_
  Task task_ = nullptr;  // guarded by mutex_ (read by workers after they see the generation)
  void* context_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
};

}  // namespace orvolt
