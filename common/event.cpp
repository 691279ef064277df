#include "common/event.h"

#include <algorithm>

namespace qm {

void Event::set() {
  // Notifying under the lock lets a woken waiter destroy the event at once.
  const std::lock_guard lock(mutex_);
  set_ = true;
  changed_.notify_all();
}

void Event::clear() {
  const std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::is_set() const {
  const std::lock_guard lock(mutex_);
  return set_;
}

void Event::wait() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return set_; });
}

bool Event::wait_for(Duration timeout) const {
  constexpr Duration LONGEST = Duration::max() / 2;  // the deadline must not overflow
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::min(timeout, LONGEST), [this] { return set_; });
}

}  // namespace qm
