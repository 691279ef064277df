#include <system_error>

#include "app/oscompat/power.h"
#include "common/files.h"
#include "common/process.h"

namespace qm::oscompat {
namespace {

constexpr const char* CAFFEINATE = "/usr/bin/caffeinate";

}  // namespace

std::optional<PowerSource> read_power_source() {
  try {
    const process::Outcome outcome = process::run({.argv = {"pmset", "-g", "batt"}}, 5s);
    if (outcome.timed_out) return std::nullopt;
    return parse_pmset(outcome.output);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// Keeps the system and the disk from idle sleep while the child runs.
std::vector<std::string> keep_awake_prefix() {
  if (!files::exists(CAFFEINATE)) return {};
  return {CAFFEINATE, "-is"};
}

}  // namespace qm::oscompat
