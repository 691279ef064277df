/*
 * Provides the process-wide real clock, the two sleeps and the formatting of times. Both sleeps go
 * through the virtual wait, so a clock that replaces it controls them too.
 */
#include "common/clock.h"

#include <array>
#include <ctime>
#include <stop_token>

namespace qm {
namespace {

class SystemClock final : public Clock {
 public:
  WallTime now() const override { return std::chrono::system_clock::now(); }
  Instant monotonic() const override { return std::chrono::steady_clock::now(); }
  bool wait(const Event& event, Duration timeout) override { return event.wait_for(timeout); }
};

std::string format_with(std::tm* (*break_down)(const std::time_t*, std::tm*), WallTime time,
                        const char* format) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm fields{};
  break_down(&seconds, &fields);
  std::array<char, 128> text{};
  // strftime returns 0 when the text and its final null exceed the 128 bytes, which gives an empty
  // string.
  return {text.data(), std::strftime(text.data(), text.size(), format, &fields)};
}

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

// Nobody can set this temporary event, so the wait lasts the full duration.
void Clock::sleep(Duration duration) { wait(Event(), duration); }

bool Clock::sleep(const Context& context, Duration duration) {
  Event ended;
  // Runs at once if the context has already ended. Declared after the event, it is unregistered
  // before the event goes away.
  const std::stop_callback on_end(context.token(), [&] { ended.set(); });
  return !wait(ended, duration);
}

std::string format_local(WallTime time, const char* format) {
  return format_with(::localtime_r, time, format);
}

std::string format_utc(WallTime time, const char* format) {
  return format_with(::gmtime_r, time, format);
}

}  // namespace qm
