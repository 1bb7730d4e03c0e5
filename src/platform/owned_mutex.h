// A mutex that knows whether the calling thread holds it, so that an operation which must wait
// for another thread (stopping the link) can let go of the lock while it waits, whoever called it.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace orvolt {

class OwnedMutex {
 public:
  void lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }
  // Only the owner can see its own id here, so the answer is exact for the calling thread.
  bool HeldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
};

// Lets go of the mutex for the lifetime of the object if the calling thread holds it, and takes
// it back at the end.
class UnlockWhileWaiting {
 public:
  explicit UnlockWhileWaiting(OwnedMutex& mutex) : mutex_(mutex), held_(mutex.HeldByThisThread()) {
    if (held_) mutex_.unlock();
  }
  ~UnlockWhileWaiting() {
    if (held_) mutex_.lock();
  }
  UnlockWhileWaiting(const UnlockWhileWaiting&) = delete;
  UnlockWhileWaiting& operator=(const UnlockWhileWaiting&) = delete;

 private:
  OwnedMutex& mutex_;
  bool held_;
};

}  // namespace orvolt
