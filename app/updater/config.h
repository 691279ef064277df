// What an updater is built from: the build's settings and the places it looks at.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::updater {

// The platform family: this app ships as a macOS bundle only.
inline constexpr std::string_view OS = "mac";

// The update channel for a machine type as the system reports it: "mac-intel" for "x86_64",
// "mac" for any other.
std::string channel_of(std::string_view machine);

struct Config {
  std::string app_version;
  // The makers' service; empty for none, and so no offer.
  std::string service_base_url;
  // The Ed25519 key that signs offers, as 64 hexadecimal digits. With anything else no offer
  // verifies.
  std::string update_public_key;
  // Whether this is the packaged app, the only one that installs updates.
  bool compiled = false;
  std::string channel;
  // The app home, which holds the update folder.
  std::filesystem::path home;
  // The running program, Contents/MacOS/<name> inside its bundle.
  std::filesystem::path program;
  // The folders into which an update goes when the running bundle cannot be replaced.
  std::filesystem::path system_applications = "/Applications";
  std::filesystem::path user_home;

  // The build's settings (QUILLMOOR_UPDATE_KEY, QUILLMOOR_PACKAGED) with the given service
  // address, this machine's channel, the running program and the user's home folder.
  static Config of_build(std::filesystem::path home, std::string app_version,
                         std::string service_base_url);
};

}  // namespace qm::updater
