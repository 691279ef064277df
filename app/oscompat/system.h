// What each system's file gives oscompat.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qm::oscompat {

// The app home when KD_HOME says nothing.
std::filesystem::path default_home(const std::filesystem::path& user_home);

// The command that opens `address` in the default program.
std::vector<std::string> open_command(const std::string& address);

}  // namespace qm::oscompat
