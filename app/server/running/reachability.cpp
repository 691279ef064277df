/*
 * Looks at the marker file and the environment before it tries the network, and turns failures
 * into plain answers for the caller.
 */
#include "app/server/running/reachability.h"

#include <system_error>

#include <sys/statvfs.h>

#include "app/server/core/app.h"
#include "common/env.h"
#include "common/files.h"
#include "common/socket.h"
#include "common/url.h"

namespace qm::running {
namespace {

constexpr int HTTPS_PORT = 443;
constexpr Duration CONNECT_TIMEOUT = 4s;
constexpr double UNKNOWN_FREE_MB = 1'000'000'000;

}  // namespace

std::string maps_host() {
  const std::string site = env::get_or("QM_MAPS_URL", "https://www.google.com");
  if (const std::optional<url::Parts> parts = url::split(site)) {
    std::string host = url::split_authority(parts->authority).host;
    if (!host.empty()) return host;
  }
  return "www.google.com";
}

bool online(const core::App& app) {
  // Checked first, so the marker wins even when KD_FAKE_ONLINE is set.
  if (files::exists(app.jobs_dir / SIM_OFFLINE)) return false;
  if (!env::get_or("KD_FAKE_ONLINE").empty()) return true;
  try {
    // Only whether connecting throws matters; no data is sent.
    tcp::Stream::connect(maps_host(), HTTPS_PORT, CONNECT_TIMEOUT);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

double free_mb(const core::App& app) {
  struct statvfs disk {};
  if (::statvfs(app.home.c_str(), &disk) != 0) return UNKNOWN_FREE_MB;
  // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize:
  // 2,500,000 blocks of 4096 bytes give 10240.
  return static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize) / 1e6;
}

}  // namespace qm::running
