/*
 * Hands the page thread's latest view to any number of readers: publish() replaces the shared
 * pointer under the mutex, and a reader that still holds an older snapshot keeps it alive and
 * unchanged.
 */
#include "panel/session/snapshot_board.h"

namespace panel {

void SnapshotBoard::publish(std::string json, uint64_t open_box, std::string patch) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    auto next = std::make_shared<Snapshot>();
    next->version = latest_ ? latest_->version + 1 : 1;
    next->json = std::move(json);
    next->open_box = open_box;
    // The first snapshot has no earlier one to differ from, so a patch given with it is dropped.
    if (latest_) next->patch = std::move(patch);
    latest_ = std::move(next);
  }
  changed_.notify_all();
}

std::shared_ptr<const Snapshot> SnapshotBoard::latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

std::shared_ptr<const Snapshot> SnapshotBoard::wait_newer(uint64_t version,
                                                          std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is also tested before waiting, so a snapshot that is already newer returns at
  // once.
  changed_.wait_for(lock, timeout,
                    [&] { return closed_ || (latest_ && latest_->version > version); });
  return latest_;
}

void SnapshotBoard::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool SnapshotBoard::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace panel
