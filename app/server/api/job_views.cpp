/*
 * Reads job rows and hands each to running::job_view together with the connection that read it,
 * which therefore stays open until the view is built.
 */
#include "app/server/api/job_views.h"

#include "app/server/core/db.h"
#include "app/server/running/job_views.h"

namespace qm::api {

void api_jobs(core::App& app, Handler& handler) {
  sqlite::Connection con = core::db(app);
  json::Array views;
  for (const sqlite::Row& job : con.all("SELECT * FROM jobs ORDER BY id DESC")) {
    views.push_back(running::job_view(app, con, job));
  }
  handler.send_json(views);
}

void api_job(core::App& app, Handler& handler, std::int64_t job) {
  sqlite::Connection con = core::db(app);
  const std::optional<sqlite::Row> row = con.first("SELECT * FROM jobs WHERE id=?", job);
  // An unknown id must end here, since the next line dereferences the row.
  if (!row) return handler.send_error(404, "not found");
  handler.send_json(running::job_view(app, con, *row));
}

}  // namespace qm::api
