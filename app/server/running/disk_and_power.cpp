/*
 * Frees disk space held by finished area jobs and gathers the power and disk status. Freeing runs
 * in two phases: job ids are collected under the database lock, then files are deleted without it,
 * so slow disk work does not hold up other users of the database.
 */
#include "app/server/running/disk_and_power.h"

#include <mutex>
#include <system_error>

#include "app/oscompat/power.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/running/reachability.h"

namespace qm::running {

json::Object Freed::to_json() const { return {{"lists", lists}, {"freed_bytes", freed_bytes}}; }

Freed free_space(core::App& app) {
  std::vector<std::int64_t> jobs;
  {
    const std::lock_guard lock(app.db_lock);
    sqlite::Connection connection = core::db(app);
    for (const sqlite::Row& row : connection.query(
             "SELECT id FROM jobs WHERE status='done' AND mode='areas' AND stop_reason IN "
             "('complete','target','nothing_left')")) {
      jobs.push_back(row[0].integer());
    }
  }
  Freed freed;
  for (const std::int64_t job : jobs) {
    bool any = false;
    for (const char* name : {"raw.csv", "scraper.log", "queries.txt"}) {
      const std::filesystem::path file = core::job_dir(app, job) / name;
      std::error_code error;
      // The size has to be read before the removal, as it cannot be asked for afterwards.
      const std::uintmax_t size = std::filesystem::file_size(file, error);
      // A file counts only when this call removed it; a failed size query also skips the removal.
      if (error || !std::filesystem::remove(file, error) || error) continue;
      freed.freed_bytes += static_cast<std::int64_t>(size);
      any = true;
    }
    // A job counts once however many files went: 5,000 bytes of raw.csv and 200 of queries.txt
    // make one list and 5,200 bytes.
    if (any) ++freed.lists;
  }
  return freed;
}

json::Object PowerStatus::to_json() const {
  return {{"ac", ac},
          {"battery", json::or_null(battery)},
          {"kept_awake", kept_awake},
          {"disk_free_mb", disk_free_mb}};
}

PowerStatus power_status(const core::App& app) {
  PowerStatus status{.kept_awake = app.current.snapshot().job.has_value(),
                     .disk_free_mb = static_cast<std::int64_t>(free_mb(app))};
  // Without a reading, the defaults of PowerStatus stand.
  if (const std::optional<oscompat::PowerSource> source = oscompat::read_power_source()) {
    status.ac = source->ac;
    status.battery = source->battery;
  }
  return status;
}

}  // namespace qm::running
