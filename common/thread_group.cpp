/*
 * Keeps threads in a list guarded by one mutex and joins a finished one at the next start or in
 * the destructor.
 */
#include "common/thread_group.h"

#include <utility>

namespace qm {

ThreadGroup::~ThreadGroup() {
  const std::lock_guard lock(mutex_);
  for (Member& member : members_) member.thread.join();
}

void ThreadGroup::start(std::function<void()> work) {
  const std::lock_guard lock(mutex_);
  std::erase_if(members_, [](Member& member) {
    if (!member.done) return false;
    member.thread.join();  // at once: its work has returned
    return true;
  });
  Member& member = members_.emplace_back();
  try {
    member.thread = std::thread([work = std::move(work), &done = member.done] {
      work();
      // Set last, since start() takes it to mean that join() will not wait long.
      done = true;
    });
  } catch (...) {
    // A member without a thread would make the destructor's join() throw.
    members_.pop_back();
    throw;
  }
}

std::size_t ThreadGroup::size() const {
  const std::lock_guard lock(mutex_);
  return members_.size();
}

}  // namespace qm
