#include "app/server/running/engine_stop.h"

#include <csignal>

namespace qm::running {
namespace {

constexpr int CHECKS = 40;
constexpr Duration CHECK_EVERY = 250ms;

}  // namespace

void kill_group(process::Child& child, Clock& clock) {
  if (child.poll()) return;
  child.signal_group(SIGTERM);
  for (int check = 0; check < CHECKS; ++check) {
    if (child.poll()) return;
    clock.sleep(CHECK_EVERY);
  }
  child.signal_group(SIGKILL);
}

}  // namespace qm::running
