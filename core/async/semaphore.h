#pragma once
// A counting semaphore on a mutex and a condition variable. The standard one, and
// std::atomic::wait, wake waiters through a futex on Linux; where there is none (MinGW's
// libstdc++ 12) they check the value and then wait without holding the lock the notifier takes,
// so a release in between is lost and the waiter sleeps for good.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tolka::core {

class Semaphore {
 public:
  explicit Semaphore(std::size_t count) : count_(count) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return count_ > 0; });
    --count_;
  }
  void release() {
    {
      const std::lock_guard lock(mutex_);
      ++count_;
    }
    available_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  std::size_t count_;
};

}  // namespace tolka::core
