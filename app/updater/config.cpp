#include "app/updater/config.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "app/oscompat/oscompat.h"
#include "common/env.h"

namespace qm::updater {
namespace {

std::string machine_type() {
  utsname names{};
  return ::uname(&names) == 0 ? names.machine : "";
}

std::filesystem::path home_of_user() {
  if (const std::string home = env::get_or("HOME"); !home.empty()) return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

}  // namespace

std::string channel_of(std::string_view machine) {
  return machine == "x86_64" ? std::string(OS) + "-intel" : std::string(OS);
}

Config Config::of_build(std::filesystem::path home, std::string app_version) {
  return {.app_version = std::move(app_version),
          .service_base_url = env::get("QM_SERVICE_URL").value_or(QUILLMOOR_SERVICE_URL),
          .update_public_key = QUILLMOOR_UPDATE_KEY,
          .compiled = QUILLMOOR_PACKAGED,
          .channel = channel_of(machine_type()),
          .home = std::move(home),
          .program = oscompat::program_path(),
          .user_home = home_of_user()};
}

}  // namespace qm::updater
