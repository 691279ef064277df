// The machine's power source and the command that keeps it awake, as each system tells them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::oscompat {

struct PowerSource {
  bool ac = true;              // draws mains power
  std::optional<int> battery;  // charge in percent

  bool operator==(const PowerSource&) const = default;
};

// Asks the system, waiting at most about 5 seconds; nothing when it cannot tell. Never throws.
std::optional<PowerSource> read_power_source();

// What macOS's `pmset -g batt` printed: mains power when it names the AC power source, and the
// first number directly followed by a percent sign.
PowerSource parse_pmset(std::string_view output);

// Linux's power supply folder (/sys/class/power_supply): mains power when a supply of type
// Mains is online, or when no battery discharges; the capacity of the first battery. Nothing
// when the folder holds no supply.
std::optional<PowerSource> read_power_supplies(const std::filesystem::path& folder);

// The command that a long-running child is started behind to keep the machine from sleeping;
// empty when the system has none.
std::vector<std::string> keep_awake_prefix();

}  // namespace qm::oscompat
