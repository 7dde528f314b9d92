#include "base/thread_pool.h"

#include <stdexcept>
#include <string>

namespace vantrel {

ThreadPool::ThreadPool(int size) {
  if (size < 1) throw std::invalid_argument("ThreadPool: size must be at least 1, not " + std::to_string(size));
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
    running_ = static_cast<int>(workers_.size());
    ++loop_;
  }
  wake_.notify_all();
  runIndices(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
  task_ = nullptr;
}

void ThreadPool::work(int thread) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || loop_ != seen; });
      if (stopping_) return;
      seen = loop_;
    }
    runIndices(thread);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
    }
    done_.notify_one();
  }
}

}  // namespace vantrel
