#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace panel {

// One published view of the live panel: immutable once it is on the board.
struct Snapshot {
  uint64_t version = 0;   // 1 for the first, one more for each after it
  std::string json;       // the whole view as one line of JSON
  uint64_t open_box = 0;  // the message box the page waits on; 0: none
  // What changed since the snapshot of the version before (snapshot_patch.h), as one line
  // of JSON; empty for the first, or when the publisher made none.
  std::string patch;
};

// Where the page thread puts its latest snapshot and the HTTP side picks it up. Any
// thread may read; one thread (the page's) publishes.
class SnapshotBoard {
 public:
  // Takes the view's JSON, the open message box and the patch from the latest snapshot to
  // this one; makes it the latest snapshot with the next version and wakes every reader
  // that waits. Does nothing once closed.
  void publish(std::string json, uint64_t open_box, std::string patch = {});

  // The latest snapshot; null before the first.
  std::shared_ptr<const Snapshot> latest() const;

  // Waits until there is a snapshot newer than `version`, the board is closed, or
  // `timeout` has passed; returns the latest snapshot then (null before the first).
  std::shared_ptr<const Snapshot> wait_newer(uint64_t version,
                                             std::chrono::milliseconds timeout) const;

  // No more snapshots: wakes every reader. The latest stays readable.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::shared_ptr<const Snapshot> latest_;
  bool closed_ = false;
};

}  // namespace panel
