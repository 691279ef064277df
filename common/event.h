#pragma once

#include <condition_variable>
#include <mutex>

#include "common/duration.h"

namespace qm {

// A flag that threads can wait for. Any thread may use it.
class Event {
 public:
  void set();
  void clear();
  bool is_set() const;

  void wait() const;

  // Whether it was set in time. This is real time: pauses and back-offs go through Clock::wait.
  bool wait_for(Duration timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace qm
