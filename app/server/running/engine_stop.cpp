#include "app/server/running/engine_stop.h"

#include <cerrno>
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

bool group_alive(pid_t group) { return ::kill(-group, 0) == 0 || errno == EPERM; }

void kill_group(process::Child& child, Clock& clock) {
  // The child leads the group, whose id no new process can take while a member lives.
  const pid_t group = child.pid();
  const auto ended = [&child, group] { return child.poll().has_value() && !group_alive(group); };
  const auto signal = [&ended, group](int number) {
    return !ended() && ::kill(-group, number) == 0;
  };
  stop_group(signal, ended, clock);
}

}  // namespace qm::running
