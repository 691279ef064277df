// The bundle swap script, run by /bin/sh with the app's process id, the bundle to replace and the
// new bundle. It waits up to 60 seconds for the app to end, moves the old bundle aside, moves the
// new one into its place (the old one back when that fails), clears the download's quarantine
// flag and opens the bundle with --updated. When the old bundle cannot be moved aside it opens
// that one again, without --updated, and exits with status 1.
#pragma once

#include <string>

namespace qm::updater {

std::string mac_swap();

}  // namespace qm::updater
