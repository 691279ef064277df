// Short-lived threads of an object that runs for hours.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace qm {

// Threads that the end of the object waits for. Each start first joins the threads whose work has
// returned, so that a long-lived owner holds only those still at work. Any thread may start one.
class ThreadGroup {
 public:
  ThreadGroup() = default;
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;
  ~ThreadGroup();

  // Runs `work`, which must not throw, on a new thread. Throws std::system_error when no thread
  // can be made.
  void start(std::function<void()> work);

  // The threads held: those at work, and those that have finished since the last start.
  std::size_t size() const;

 private:
  struct Member {
    std::atomic<bool> done = false;
    std::thread thread;
  };

  mutable std::mutex mutex_;
  std::list<Member> members_;  // nodes stay put, so that a thread may keep its own flag
};

}  // namespace qm
