// Shared records that several threads read and one or a few write, each change one step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/process.h"

namespace qm::core {

// A value that threads read as a whole and change in one step.
template <class T>
class Guarded {
 public:
  T snapshot() const {
    const std::lock_guard lock(mutex_);
    return value_;
  }

  void update(const std::function<void(T&)>& change) {
    const std::lock_guard lock(mutex_);
    change(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// The running job. Only the queue worker writes it.
struct Current {
  std::optional<std::int64_t> job;
  std::shared_ptr<process::Child> proc;
  std::optional<double> run_started;  // wall-clock seconds
  std::optional<bool> setup;          // true while the engine sets its browser up
};

// The developer rebuild of the engine.
struct ScraperUpdate {
  bool running = false;
  std::string output;
  std::optional<bool> ok;
};

// The jobs asked to cancel while they run.
class CancelFlags {
 public:
  void add(std::int64_t job);
  bool contains(std::int64_t job) const;
  void remove(std::int64_t job);

 private:
  mutable std::mutex mutex_;
  std::set<std::int64_t> jobs_;
};

}  // namespace qm::core
