// A fixed team of worker threads for the signal chain: RunTasks spreads tasks 0..count-1 over
// the workers and the calling thread and returns when all are done. No allocation per run.
// Thread w (the caller is 0) takes tasks w, w + threads, ... first and only then helps the others,
// so from ping to ping the same rows stay with the same core and its cache: the rows a task writes
// were written by the same core the ping before, not fetched line by line from another one.
// A ping runs several short stages back to back, so an idle worker spins for about as long as a
// hand-over from one stage to the next takes, then sleeps: the stages of a ping find it awake,
// the pause between pings costs no CPU. A run wakes only the sleepers its tasks need beyond the
// threads still awake, two at first and each woken worker two more while work is left, so a
// short run does not wake every thread for nothing. A run waits only for
// its tasks, never for a worker to turn up: on a busy machine a worker that is not scheduled in
// time simply misses the run and the others (the caller at least) take its share.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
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

  int Threads() const { return int(queues_.size()); }

  template <typename Fn>
  void Run(int count, Fn& fn) {
    RunTasks(
        count, [](void* context, int task) { (*static_cast<Fn*>(context))(task); }, &fn);
  }

  using Task = void (*)(void*, int);
  void RunTasks(int count, Task task, void* context);

 private:
  void Work(int thread);
  void Wake(int wanted);  // up to wanted sleeping workers
  // Tasks of run `generation` that no thread has claimed yet; 0 once a later run has begun.
  int Unclaimed(uint32_t generation, int count) const;
  // Runs tasks of run `generation` until none is left unclaimed: thread's own first.
  void Drain(uint32_t generation, int thread);
  // Claims the next task of the tasks thread `owner` comes first for; -1 when none is left.
  int Claim(uint32_t generation, int owner, int count);

  // Per thread: the generation (bits 32..63) and the next of its own tasks (0..31), one cache
  // line each so that the claims of different threads do not contend.
  struct alignas(64) Queue {
    std::atomic<uint64_t> next{0};
  };

  std::vector<Queue> queues_;  // one per thread, the caller's first
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_cv_;
  std::atomic<bool> quit_{false};
  // The current run in one word: generation (bits 32..63) and task count (0..15). A worker can
  // only claim a task of the run it saw, as the queues carry the generation too.
  std::atomic<uint64_t> ticket_{0};
  std::atomic<int> done_{0};                // tasks of the current run finished
  std::atomic<int> sleepers_{0};            // workers blocked on wake_
  std::atomic<bool> caller_asleep_{false};  // the caller blocked on done_cv_
  uint32_t generation_ = 0;                 // the caller's count of runs
  // Written by the caller before the ticket is published; read only by a thread that holds an
  // unfinished task of that run, so the caller cannot be writing them then.
  Task task_ = nullptr;
  void* context_ = nullptr;
};

// Runs fn(0..count-1) on the pool's threads, or in turn on the calling thread without a pool.
template <typename Fn>
void RunTasksOn(WorkerPool* pool, int count, Fn& fn) {
  if (pool != nullptr) return pool->Run(count, fn);
  for (int t = 0; t < count; ++t) fn(t);
}

}  // namespace orvolt
