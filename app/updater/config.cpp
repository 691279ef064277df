/*
 * Fills the updater's configuration from the build macros, the caller's values and the machine
 * itself, whose type from uname decides the update channel.
 */
#include "app/updater/config.h"

#include <sys/utsname.h>

#include "app/oscompat/oscompat.h"

namespace qm::updater {
namespace {

std::string machine_type() {
  utsname names{};
  // A failed call gives an empty type, which channel_of turns into the plain "mac" channel instead
  // of an error.
  return ::uname(&names) == 0 ? names.machine : "";
}

}  // namespace

std::string channel_of(std::string_view machine) {
  return machine == "x86_64" ? std::string(OS) + "-intel" : std::string(OS);
}

Config Config::of_build(std::filesystem::path home, std::string app_version,
                        std::string service_base_url) {
  return {.app_version = std::move(app_version),
          .service_base_url = std::move(service_base_url),
          .update_public_key = QUILLMOOR_UPDATE_KEY,
          .compiled = QUILLMOOR_PACKAGED,
          .channel = channel_of(machine_type()),
          .home = std::move(home),
          .program = oscompat::program_path(),
          .user_home = oscompat::user_home()};
}

}  // namespace qm::updater
