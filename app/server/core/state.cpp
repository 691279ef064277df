/*
 * Guards one set of job ids with a mutex, so that one thread can flag a job while another asks;
 * adding twice or removing an absent id changes nothing.
 */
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

}  // namespace qm::core
