#include "app/server/running/engine_stop.h"

#include <csignal>

namespace qm::running {
namespace {

constexpr int CHECKS = 40;
constexpr Duration CHECK_EVERY = 250ms;

}  // namespace

bool stop_group(const std::function<bool(int)>& signal, const std::function<bool()>& ended,
                Clock& clock) {
  if (!signal(SIGTERM)) return false;
  for (int check = 0; check < CHECKS; ++check) {
    if (ended()) return false;
    clock.sleep(CHECK_EVERY);
  }
  signal(SIGKILL);
  return true;
}

void kill_group(process::Child& child, Clock& clock) {
  const auto signal = [&child](int number) {
    // A child whose end was seen may have given its id to another process.
    if (child.poll()) return false;
    child.signal_group(number);
    return true;
  };
  stop_group(
      signal, [&child] { return child.poll().has_value(); }, clock);
}

}  // namespace qm::running
