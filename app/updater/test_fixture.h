// What the updater's tests share: a service with a key of its own, and an app on a temporary
// folder whose bundle lies in a folder with blanks in its name.
#pragma once

#include <filesystem>
#include <string>

#include "app/updater/config.h"
#include "common/files.h"
#include "common/json.h"
#include "tests/standins/update/update_service.h"

namespace qm::updater::test {

struct Fixture {
  Fixture() {
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    files::replace(bundle / "Contents" / "MacOS" / "Quillmoor", "old program");
    std::filesystem::create_directories(config.home);
    std::filesystem::create_directories(config.user_home);
  }

  // Offers `archive` at `version`, signed, for this app's channel.
  json::Object offer(const std::string& version, const std::string& archive) {
    json::Object payload =
        standin::offer_for(config.channel, version,
                           service.put_file("Quillmoor-" + version + ".zip", archive), archive);
    sign(payload);
    return payload;
  }

  void sign(const json::Object& payload) {
    service.set_reply(key.reply(json::write(payload, json::COMPACT)));
  }

  files::TempDir folder;
  standin::SigningKey key;
  standin::UpdateService service;
  std::filesystem::path bundle = folder / "My Apps" / "Quillmoor.app";
  Config config{.app_version = "1.2",
                .service_base_url = service.url(),
                .update_public_key = key.public_hex(),
                .compiled = true,
                .channel = "mac-intel",
                .home = folder / "home",
                .program = bundle / "Contents" / "MacOS" / "Quillmoor",
                .system_applications = folder / "Applications",
                .user_home = folder / "user"};
};

}  // namespace qm::updater::test
