/*
 * Works on the jobs.validate switch: validate_lists turns it on under db_lock, and
 * unvalidated_jobs finds the jobs where it is still off.
 */
#include "app/server/validation/scraped_lists.h"

#include <mutex>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/validation/lines.h"

namespace qm::validation {

std::size_t validate_lists(core::App& app, const std::vector<std::int64_t>& jobs) {
  {
    const std::lock_guard lock(app.db_lock);
    sqlite::Connection con = core::db(app);
    for (const std::int64_t id : jobs) {
      const std::optional<sqlite::Row> job = con.first("SELECT * FROM jobs WHERE id=?", id);
      if (!job) continue;
      con.execute("UPDATE jobs SET validate=1 WHERE id=?", id);
      ensure_list_validation(con, *job, app.clock);
    }
    con.commit();
  }
  // Set after the commit and outside the lock, so that the woken validator finds the new lists
  // stored and is not held up by this call.
  app.validator_wake.set();
  return jobs.size();
}

std::vector<std::int64_t> unvalidated_jobs(core::App& app) {
  std::vector<std::int64_t> ids;
  for (const sqlite::Row& row : core::db(app).all("SELECT id FROM jobs WHERE validate=0")) {
    ids.push_back(row[0].integer());
  }
  return ids;
}

}  // namespace qm::validation
