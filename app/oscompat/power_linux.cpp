#include "app/oscompat/power.h"

namespace qm::oscompat {

std::optional<PowerSource> read_power_source() {
  return read_power_supplies("/sys/class/power_supply");
}

// Linux has no command that every desktop offers for this.
std::vector<std::string> keep_awake_prefix() { return {}; }

}  // namespace qm::oscompat
