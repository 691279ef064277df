// The self-updater: the signed offer and the check that the interface polls, and the
// installation, which downloads the new bundle, unpacks it, starts the swap script and quits the
// app, to be started again by the script. One object a server; a test makes its own on a
// temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/updater/config.h"
#include "app/updater/target.h"
#include "common/clock.h"
#include "common/context.h"
#include "common/event.h"
#include "common/json.h"
#include "common/thread_group.h"

namespace qm::updater {

inline constexpr Duration CHECK_EVERY = 21600s;
inline constexpr Duration DOWNLOAD_MAX = 1800s;
inline constexpr Duration QUIT_DELAY = 1s;

inline constexpr std::string_view NEWEST = "You already have the newest version.";
inline constexpr std::string_view NOT_BUILT = "Updates install in the built app only.";
inline constexpr std::string_view NO_APP = "The download doesn't contain the app. Try again later.";
inline constexpr std::string_view DAMAGED = "The download was damaged. Try again in a minute.";
inline constexpr std::string_view TOO_SLOW = "The download is too slow. Try again later.";

// How far an installation has got. `phase` is empty while none runs, also after a failed one,
// whose message stays in `error` until the next begins.
struct Progress {
  std::string phase;  // "", "downloading", "installing" or "restarting"
  std::string error;
  int progress = 0;  // percent: at most 99 while downloading, 100 when restarting
  std::int64_t got = 0;
  std::int64_t size = 0;  // 0 when the offer gives none

  bool operator==(const Progress&) const = default;
};

class Updater {
 public:
  explicit Updater(Config config, Clock& clock = Clock::system());
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;
  // Ends a running installation, without quitting the app, and waits for its thread.
  ~Updater();

  // Any thread may call these.

  // {current, latest, available, notes, download, can_install, phase, error, progress, got,
  // size}, and with a newer offer in the packaged app either install_to and
  // install_into_applications or blocked. Asks the service when `force` is set or the last
  // answer is older than CHECK_EVERY; otherwise, and when asking fails, answers from the last
  // offer. Calls wait for one another's asking.
  json::Object check(bool force = false);

  Progress state() const;

  // Starts an installation on a thread of its own and returns; nothing happens while another
  // runs. Once the swap script runs, calls `quit_fn` after QUIT_DELAY. The outcome is in state().
  void start_install(std::function<void()> quit_fn);

  // The installation itself, on the caller's thread. Returns at once while another runs.
  void install(const std::function<void()>& quit_fn);

  // Removes the update folder with all that it holds; never fails.
  void cleanup() const;

  // The steps, each throwing an error whose message is meant for the user.

  // The running app's bundle, and the bundle that an installation replaces.
  std::filesystem::path mac_bundle() const;
  Target mac_target() const;

  // Streams the offer's archive to `dest` through `dest`.part, keeping state() current, and keeps
  // it only when its size and SHA-256 digest are the offer's.
  void download(const json::Object& offer, const std::filesystem::path& dest);

  // Downloads and unpacks the bundle into `work`/new and writes `work`/swap.sh; returns the
  // command that swaps the bundles: /bin/sh, the script, this process's id, target, new bundle.
  std::vector<std::string> install_mac(const json::Object& offer,
                                       const std::filesystem::path& work);

  std::filesystem::path update_dir() const { return config_.home / "update"; }

 private:
  struct Cache {
    WallTime at{};
    std::optional<json::Object> info;
  };

  void install_inner(const std::function<void()>& quit_fn);
  void fail(const std::exception& error);
  void set_state(const std::function<void(Progress&)>& change);

  const Config config_;
  Clock& clock_;

  std::mutex lock_;  // around the check's asking and the cache
  Cache cache_;

  mutable std::mutex state_lock_;
  Progress state_;

  std::mutex install_gate_;
  CancelScope running_;  // ends the installations with the object
  Event ending_;

  ThreadGroup workers_;  // last, so that they end before what they use
};

}  // namespace qm::updater
