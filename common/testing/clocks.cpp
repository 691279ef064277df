#include "common/testing/clocks.h"

namespace qm::test {

WallTime FakeClock::now() const {
  return start_ + std::chrono::duration_cast<WallTime::duration>(elapsed());
}

Instant FakeClock::monotonic() const { return Instant(elapsed()); }

bool FakeClock::wait(const Event& event, Duration timeout) {
  if (event.is_set()) return true;
  const std::lock_guard lock(mutex_);
  elapsed_ += timeout;
  waits_.push_back(timeout);
  return false;
}

void FakeClock::advance(Duration duration) {
  const std::lock_guard lock(mutex_);
  elapsed_ += duration;
}

std::vector<Duration> FakeClock::waits() const {
  const std::lock_guard lock(mutex_);
  return waits_;
}

Duration FakeClock::elapsed() const {
  const std::lock_guard lock(mutex_);
  return elapsed_;
}

WallTime FastClock::now() const {
  return wall_start_ + std::chrono::duration_cast<WallTime::duration>(monotonic() - start_);
}

Instant FastClock::monotonic() const {
  return start_ + (std::chrono::steady_clock::now() - start_) * speed_;
}

bool FastClock::wait(const Event& event, Duration timeout) {
  return event.wait_for(timeout / speed_);
}

bool eventually(const std::function<bool()>& condition, Duration timeout) {
  Clock& clock = Clock::system();
  const Instant deadline = clock.monotonic() + timeout;
  while (!condition()) {
    if (clock.monotonic() > deadline) return false;
    clock.sleep(10ms);
  }
  return true;
}

}  // namespace qm::test
