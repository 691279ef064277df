/*
 * Finds the program file, the user's home and the app's home, and opens addresses. What differs by
 * system comes from default_home and open_command, which the system's own file defines.
 */
#include "app/oscompat/oscompat.h"

#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "app/oscompat/system.h"
#include "common/env.h"
#include "common/process.h"
#include "common/program.h"

namespace qm::oscompat {

std::filesystem::path program_path() { return program::path(); }

std::filesystem::path user_home() {
  if (const std::string home = env::get_or("HOME"); !home.empty()) return home;
  // The reentrant form: another thread may look up users at the same time.
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // A user who is not listed also gives 0, with found left null. pw_dir points into buffer, so the
  // returned path has to copy it.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return "/";
}

std::filesystem::path app_home() {
  if (const std::string home = env::get_or("KD_HOME"); !home.empty()) return home;
  return default_home(user_home());
}

bool open_url(const std::string& address) {
  try {
    // A command that cannot start, or that exits with a failure, gives false.
    return process::run({.argv = open_command(address)}, 60s).status.ok();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qm::oscompat
