#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace panel {

// The HTTP server's threads: made when requests wait and none is free, up to `most`, and
// ended again after `idle` without work, down to `keep`. A thread that ends gives its stack
// and its allocator caches back, so the memory that a burst of tabs took goes with them;
// cpp-httplib's own pool keeps all its threads for the server's life.
class WorkerPool : public httplib::TaskQueue {
 public:
  WorkerPool(size_t most, size_t keep, std::chrono::milliseconds idle);
  ~WorkerPool() override;

  void enqueue(std::function<void()> task) override;
  // Runs what is queued still, then ends every thread.
  void shutdown() override;

  // How many threads there are now, for tests and diagnostics.
  size_t threads() const;

 private:
  struct Worker {
    std::thread thread;
    bool finished = false;
  };
  void work(std::list<Worker>::iterator self);
  void join_finished();  // mutex_ held

  const size_t most_;
  const size_t keep_;
  const std::chrono::milliseconds idle_;
  mutable std::mutex mutex_;
  std::condition_variable work_waiting_;
  std::deque<std::function<void()>> tasks_;
  std::list<Worker> workers_;
  size_t running_ = 0;  // threads not finished
  size_t free_ = 0;     // of them, those waiting for work
  bool stopping_ = false;
};

}  // namespace panel
