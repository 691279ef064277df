// Signals to this process.
#pragma once

#include <functional>
#include <thread>

namespace qm {

// While it exists, SIGINT and SIGTERM call `on_signal`, on a thread of the watcher's own, instead
// of ending the process. A process has at most one at a time.
class StopSignals {
 public:
  explicit StopSignals(std::function<void()> on_signal);
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

 private:
  std::jthread watcher_;
};

// Makes writing to a closed pipe an error instead of the end of the process.
void ignore_broken_pipes();

}  // namespace qm
