/*
 * Keeps one status of the number database in app.numberdb_cache, which numberdb_status fills and
 * forget_numberdb_status empties, and runs the loop that starts syncs between waits that end early
 * on stop_event.
 */
#include "app/server/validation/numberdb.h"

#include <chrono>

#include "app/server/core/app.h"
#include "app/server/core/say.h"
#include "common/error.h"

namespace qm::validation {
namespace {

constexpr Duration FIRST_LOOK = 5s;
constexpr Duration LOOK_EVERY = 300s;

}  // namespace

phonetype::NumberDbStatus numberdb_status(core::App& app, Duration max_age) {
  const core::NumberDbCache cached = app.numberdb_cache.snapshot();
  const double now = to_seconds(app.clock.now().time_since_epoch());
  if (cached.st && now - cached.at <= to_seconds(max_age)) {
    return *cached.st;
  }
  phonetype::NumberDbStatus status = app.phonetype.status();
  app.numberdb_cache.update([&](core::NumberDbCache& cache) {
    // The time is the one read before the query, so a slow query shortens how long the status is
    // served.
    cache.at = now;
    cache.st = status;
  });
  return status;
}

void forget_numberdb_status(core::App& app) {
  app.numberdb_cache.update([](core::NumberDbCache& cache) { cache.st.reset(); });
}

void numberdb_keeper(core::App& app, const Online& online) {
  if (app.clock.wait(app.stop_event, FIRST_LOOK)) return;
  while (!app.stop_event.is_set()) {
    // An error ends only this look; the next one comes 300 seconds later.
    try {
      if (app.phonetype.needs_sync() != phonetype::SyncNeed::none && online(app)) {
        app.phonetype.start_sync_thread();
      }
    } catch (const std::exception& error) {
      core::say("numberdb: " + describe(error));
    }
    if (app.clock.wait(app.stop_event, LOOK_EVERY)) return;
  }
}

}  // namespace qm::validation
