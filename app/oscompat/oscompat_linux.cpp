#include <filesystem>
#include <string>
#include <vector>

#include "app/oscompat/oscompat.h"
#include "app/oscompat/system.h"
#include "common/env.h"

namespace qm::oscompat {

const std::string_view DEVICE = "computer";
const std::string_view REOPEN_HOW = "Open Quillmoor again from your applications.";

std::filesystem::path default_home(const std::filesystem::path& user_home) {
  // The XDG base directory rule: a relative value is to be ignored.
  const std::filesystem::path data = env::get_or("XDG_DATA_HOME");
  return (data.is_absolute() ? data : user_home / ".local" / "share") / "Quillmoor";
}

std::vector<std::string> open_command(const std::string& address) { return {"xdg-open", address}; }

// No desktop of Linux has an address for its power settings that xdg-open knows.
std::span<const std::string_view> power_settings_addresses() { return {}; }

}  // namespace qm::oscompat
