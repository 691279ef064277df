// Time in tests.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "common/clock.h"

namespace qm::test {

// Stands still, except that a wait passes at once and moves it on. For code on one thread.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(WallTime start = std::chrono::system_clock::now()) : start_(start) {}

  WallTime now() const override;
  Instant monotonic() const override;
  bool wait(const Event& event, Duration timeout) override;

  void advance(Duration duration);

  // The length of every wait that ran out, in order.
  std::vector<Duration> waits() const;

 private:
  Duration elapsed() const;

  const WallTime start_;
  mutable std::mutex mutex_;
  Duration elapsed_{};
  std::vector<Duration> waits_;
};

// Real time, `speed` times as fast. For loops that watch other threads or processes.
class FastClock final : public Clock {
 public:
  explicit FastClock(int speed) : speed_(speed) {}

  WallTime now() const override;
  Instant monotonic() const override;
  bool wait(const Event& event, Duration timeout) override;

 private:
  const int speed_;
  const WallTime wall_start_ = std::chrono::system_clock::now();
  const Instant start_ = std::chrono::steady_clock::now();
};

// Whether `condition` comes true. The time-out only keeps a failing test from hanging.
[[nodiscard]] bool eventually(const std::function<bool()>& condition, Duration timeout = 120s);

}  // namespace qm::test
