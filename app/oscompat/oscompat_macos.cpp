/*
 * Supplies the macOS wording, data folder, open command and power settings addresses that the
 * shared code asks for.
 */
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/oscompat/oscompat.h"
#include "app/oscompat/system.h"

namespace qm::oscompat {

const std::string_view DEVICE = "Mac";
const std::string_view REOPEN_HOW = "Open Quillmoor again from your <b>Applications</b> folder.";

std::filesystem::path default_home(const std::filesystem::path& user_home) {
  return user_home / "Library" / "Application Support" / "Quillmoor";
}

std::vector<std::string> open_command(const std::string& address) {
  // The full path makes the command independent of PATH.
  return {"/usr/bin/open", address};
}

namespace {
// power_settings_addresses returns a view of this array, so it needs static storage; its order is
// the order of the attempts.
constexpr std::array<std::string_view, 2> POWER_SETTINGS = {
    "x-apple.systempreferences:com.apple.Battery-Settings.extension",
    "x-apple.systempreferences:com.apple.preference.battery",
};
}  // namespace

std::span<const std::string_view> power_settings_addresses() { return POWER_SETTINGS; }

}  // namespace qm::oscompat
