// The one seam for time: code that reads the time or pauses takes a Clock, and tests pass their
// own (see testing/clocks.h).
#pragma once

#include <string>

#include "common/context.h"
#include "common/duration.h"
#include "common/event.h"

namespace qm {

// Any thread may use a clock.
class Clock {
 public:
  // The real one, which lasts as long as the process.
  static Clock& system();

  virtual ~Clock() = default;

  virtual WallTime now() const = 0;
  virtual Instant monotonic() const = 0;

  // Waits until `event` is set, at most for `timeout`; returns whether it is set.
  virtual bool wait(const Event& event, Duration timeout) = 0;

  void sleep(Duration duration);

  // False when `context` ended first.
  bool sleep(const Context& context, Duration duration);
};

// `format` is that of strftime.
std::string format_local(WallTime time, const char* format);
std::string format_utc(WallTime time, const char* format);

}  // namespace qm
