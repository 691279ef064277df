/*
 * Answers whether a newer version is there. check() refreshes the cached offer under lock_, copies
 * it out, and builds the answer from that copy and a snapshot of the progress taken under
 * state_lock_, so a slow service does not hold up state(). On a Mac the answer also names the
 * bundle that would be replaced, or the reason why none can be.
 */
#include "app/updater/updater.h"

#include <system_error>

#include "app/updater/offer.h"
#include "app/updater/version.h"

namespace qm::updater {

namespace fs = std::filesystem;

Updater::Updater(Config config, Clock& clock) : config_(std::move(config)), clock_(clock) {}

Updater::~Updater() {
  // The members are destroyed after this body, workers_ first, so the threads are told to end
  // before they are waited for.
  ending_.set();
  running_.cancel();
}

Progress Updater::state() const {
  const std::lock_guard lock(state_lock_);
  return state_;
}

void Updater::set_state(const std::function<void(Progress&)>& change) {
  // The change runs with the lock held, so it must not call state() or set_state(): the mutex is
  // not recursive.
  const std::lock_guard lock(state_lock_);
  change(state_);
}

json::Object Updater::check(bool force) {
  json::Object info;
  {
    const std::lock_guard lock(lock_);
    if (force || clock_.now() - cache_.at > CHECK_EVERY) {
      try {
        cache_.info = fetch_info(config_, running_.context());
      } catch (const std::exception&) {
        // The last offer stands until the service answers again.
      }
      // Set after a failure too: a service that is down is asked again only after six hours
      // (21,600 s) or with force.
      cache_.at = clock_.now();
    }
    if (cache_.info) info = *cache_.info;
  }

  const json::Value& offered = json::member(info, "version");
  // Without an offered version the running one counts as the latest, which makes `available` false
  // below.
  const json::Value latest = json::is_set(offered) ? offered : json::Value(config_.app_version);
  const bool available = ver(latest) > ver(json::Value(config_.app_version));
  const json::Value& notes = json::member(info, "notes");
  const json::Value& url = json::member(info, "url");
  const Progress now = state();
  json::Object answer{
      {"current", config_.app_version},
      {"latest", latest},
      {"available", available},
      {"notes", json::is_set(notes) ? notes : json::Value("")},
      {"download", json::is_set(url) ? url : json::Value("")},
      {"can_install", config_.compiled},
      {"phase", now.phase},
      {"error", now.error},
      {"progress", now.progress},
      {"got", now.got},
      {"size", now.size},
  };
  if (available && OS == "mac" && config_.compiled) {
    const Target target = mac_target();
    if (target.path) {
      answer["install_to"] = target.path->string();
      answer["install_into_applications"] = mac_bundle() != *target.path;
    } else {
      answer["can_install"] = false;
      answer["blocked"] = target.reason;
    }
  }
  return answer;
}

fs::path Updater::mac_bundle() const { return bundle_of(config_.program); }

Target Updater::mac_target() const {
  return choose_target(mac_bundle(), config_.system_applications, config_.user_home);
}

void Updater::cleanup() const {
  std::error_code ignored;
  fs::remove_all(update_dir(), ignored);
}

}  // namespace qm::updater
