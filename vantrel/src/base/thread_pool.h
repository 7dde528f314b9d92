#ifndef VANTREL_THREAD_POOL_H
#define VANTREL_THREAD_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel {

// A fixed set of threads that run the indices of one loop between them: the calling thread and
// size() - 1 workers started once and kept until the pool is destroyed, so a loop costs a wake-up,
// not a thread start. One loop at a time, started from one thread.
//
// A search runs a loop every few hundred microseconds with short serial work in between, about the
// time a sleeping thread takes to wake up. So workers, and the caller waiting for them, first spin
// for a short while before they sleep; they never spin when the pool has more threads than the
// machine has cores, where spinning would take the core from a thread with work to do.
class ThreadPool {
 public:
  // size 1 starts no thread: loops run on the caller alone. size must be at least 1.
  explicit ThreadPool(int size);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls task(index, thread) once for every index in [0, count), in no particular order, and
  // returns when every call has returned. thread names the running thread, 0 (the caller) to
  // size() - 1, so that a task can use scratch space of its own thread. The task must not throw.
  void forEach(int count, const std::function<void(int, int)>& task);

 private:
  void work(int thread);
  void runIndices(int thread);
  // True once done() holds, after spinning at most the spin budget (none when spinning is off).
  template <class Done>
  bool spinUntil(const Done& done) const;

  std::vector<std::thread> workers_;
  bool spin_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  // The current loop; written before loop_ is advanced, read after a worker sees the new loop_.
  const std::function<void(int, int)>* task_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  std::atomic<int> running_{0};         // workers still in the current loop
  std::atomic<std::uint64_t> loop_{0};  // number of loops started, so that a worker runs each loop once
  std::atomic<bool> stopping_{false};
};

}  // namespace vantrel

#endif
