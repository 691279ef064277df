#include "app/server/core/state.h"

namespace qm::core {

void CancelFlags::add(std::int64_t job) {
  const std::lock_guard lock(mutex_);
  jobs_.insert(job);
}

bool CancelFlags::contains(std::int64_t job) const {
  const std::lock_guard lock(mutex_);
  return jobs_.contains(job);
}

void CancelFlags::remove(std::int64_t job) {
  const std::lock_guard lock(mutex_);
  jobs_.erase(job);
}

ThreadGroup::~ThreadGroup() {
  const std::lock_guard lock(mutex_);
  for (std::thread& thread : threads_) thread.join();
}

void ThreadGroup::start(std::function<void()> work) {
  const std::lock_guard lock(mutex_);
  threads_.emplace_back(std::move(work));
}

}  // namespace qm::core
