#include "base/thread_pool.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace vantrel {

namespace {

// Longer than the serial work between two loops of a search on small data, far shorter than a
// search: a pool left idle gives its cores back after this.
constexpr std::chrono::microseconds spin_budget{2000};

}  // namespace

ThreadPool::ThreadPool(int size) {
  if (size < 1) throw std::invalid_argument("ThreadPool: size must be at least 1, not " + std::to_string(size));
  const unsigned cores = std::thread::hardware_concurrency();
  spin_ = cores == 0 || static_cast<unsigned>(size) <= cores;
  workers_.reserve(static_cast<size_t>(size - 1));
  try {
    for (int t = 1; t < size; ++t) workers_.emplace_back(&ThreadPool::work, this, t);
  } catch (...) {
    // Threads already started must be stopped before the members they use go away.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    throw;
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

template <class Done>
bool ThreadPool::spinUntil(const Done& done) const {
  if (!spin_) return done();
  const auto end = std::chrono::steady_clock::now() + spin_budget;
  for (int round = 0;; ++round) {
    if (done()) return true;
    // The clock is read now and then only: reading it costs more than a look at an atomic.
    if ((round & 63) == 63 && std::chrono::steady_clock::now() > end) return done();
    std::this_thread::yield();
  }
}

void ThreadPool::runIndices(int thread) {
  for (int index = next_.fetch_add(1); index < count_; index = next_.fetch_add(1)) (*task_)(index, thread);
}

void ThreadPool::forEach(int count, const std::function<void(int, int)>& task) {
  if (count <= 0) return;
  if (workers_.empty() || count == 1) {
    for (int index = 0; index < count; ++index) task(index, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    next_.store(0);
    running_.store(static_cast<int>(workers_.size()));
    loop_.fetch_add(1);  // after the loop's fields: a spinning worker that sees it sees them
  }
  wake_.notify_all();
  runIndices(0);
  if (!spinUntil([this] { return running_.load() == 0; })) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return running_.load() == 0; });
  }
  task_ = nullptr;
}

void ThreadPool::work(int thread) {
  std::uint64_t seen = 0;
  for (;;) {
    const auto started = [&] { return stopping_.load() || loop_.load() != seen; };
    if (!spinUntil(started)) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, started);
    }
    if (stopping_.load()) return;
    seen = loop_.load();
    runIndices(thread);
    if (running_.fetch_sub(1) == 1) {
      // Taking the mutex orders this with a caller that has just found running_ non-zero and is
      // about to sleep: it either sees zero or is asleep when notified.
      { std::lock_guard<std::mutex> lock(mutex_); }
      done_.notify_one();
    }
  }
}

}  // namespace vantrel
