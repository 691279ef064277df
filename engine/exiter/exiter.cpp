/*
 * Keeps the counts under one mutex and wakes Run at each change; Run compares them in done and
 * calls the cancel function once nothing is open. The seed count has to be set before Run starts,
 * since zero seeds count as done.
 */
#include "engine/exiter/exiter.h"

namespace qm::exiter {

void Monitor::SetSeedCount(int n) {
  std::lock_guard lock(mutex_);
  seeds_ = n;
  changed_.notify_all();
}

void Monitor::SetCancelFunc(std::function<void()> cancel) {
  std::lock_guard lock(mutex_);
  cancel_ = std::move(cancel);
}

void Monitor::IncrSeedCompleted(int n) {
  std::lock_guard lock(mutex_);
  seedsCompleted_ += n;
  changed_.notify_all();
}

void Monitor::IncrPlacesFound(int n) {
  std::lock_guard lock(mutex_);
  placesFound_ += n;
  changed_.notify_all();
}

void Monitor::IncrPlacesCompleted(int n) {
  std::lock_guard lock(mutex_);
  placesCompleted_ += n;
  changed_.notify_all();
}

// A search must report its places before its own completion: with one seed, the other order gives
// 1 >= 1 and 0 >= 0, and the run ends too early.
bool Monitor::done() const { return seedsCompleted_ >= seeds_ && placesCompleted_ >= placesFound_; }

void Monitor::Run(const Context& context) {
  std::function<void()> cancel;
  {
    std::unique_lock lock(mutex_);
    std::stop_token token = context.token();
    // False when the context ended with work still open; the cancel function is then not called.
    if (!changed_.wait(lock, token, [&] { return done(); })) return;
    cancel = cancel_;
  }
  // Called without the lock, so that it may use the monitor itself.
  if (cancel) cancel();
}

}  // namespace qm::exiter
