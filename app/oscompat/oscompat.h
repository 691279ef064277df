// All that differs between the systems the app runs on. Each system has a file of its own,
// oscompat_<system>.cpp; the build takes one.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qm::oscompat {

// The file name of the engine program.
inline constexpr std::string_view ENGINE_NAME = "quillmoor-engine";

// The word for the computer in texts meant for the user.
extern const std::string_view DEVICE;

// How the user opens the app again, as an HTML fragment of the moved-app page.
extern const std::string_view REOPEN_HOW;

// KD_HOME when it is set and not empty, else the system's place for the app's data. Creates
// nothing.
std::filesystem::path app_home();

// The user's home folder: HOME when it is set and not empty, else the user's entry in the system's
// user list, else "/".
std::filesystem::path user_home();

// The app's own program file, symbolic links resolved.
std::filesystem::path program_path();

// Opens an address with the system's default program. False when that fails; never throws.
bool open_url(const std::string& address);

// The addresses of the system's power settings, to be tried in order.
std::span<const std::string_view> power_settings_addresses();

}  // namespace qm::oscompat
