#include "panel/serve/worker_pool.h"

#include <algorithm>
#include <utility>

namespace panel {

WorkerPool::WorkerPool(size_t most, size_t keep, std::chrono::milliseconds idle)
    : most_(std::max<size_t>(most, 1)), keep_(std::min(keep, most_)), idle_(idle) {}

WorkerPool::~WorkerPool() {
  shutdown();
}

void WorkerPool::enqueue(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  join_finished();
  tasks_.push_back(std::move(task));
  // A task that would wait while the pool may still grow gets a thread of its own.
  if (free_ < tasks_.size() && running_ < most_) {
    auto self = workers_.emplace(workers_.end());
    ++running_;
    ++free_;  // counted free until it takes a task
    self->thread = std::thread([this, self] { work(self); });
  }
  work_waiting_.notify_one();
}

void WorkerPool::shutdown() {
  std::list<Worker> all;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    work_waiting_.notify_all();
  }
  // The threads end once the queue is empty; they are joined outside the lock.
  while (true) {
    {
      std::lock_guard lock(mutex_);
      all.splice(all.end(), workers_);
    }
    if (all.empty()) break;
    for (Worker& w : all) {
      if (w.thread.joinable()) w.thread.join();
    }
    all.clear();
  }
}

size_t WorkerPool::threads() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void WorkerPool::work(std::list<Worker>::iterator self) {
  std::unique_lock lock(mutex_);
  while (true) {
    const bool woken =
        work_waiting_.wait_for(lock, idle_, [&] { return stopping_ || !tasks_.empty(); });
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      --free_;
      lock.unlock();
      task();
      lock.lock();
      ++free_;
      continue;
    }
    if (stopping_ || (!woken && running_ > keep_)) break;
  }
  --free_;
  --running_;
  self->finished = true;  // joined by the next enqueue or by shutdown
}

void WorkerPool::join_finished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (!it->finished) {
      ++it;
      continue;
    }
    if (it->thread.joinable()) it->thread.join();
    it = workers_.erase(it);
  }
}

}  // namespace panel
