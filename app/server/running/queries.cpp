/*
 * Turns the area plan of a job into the engine's query file. Areas covered by other jobs and areas
 * finished by this one are gathered into two sets first, then the plan is walked once in order. A
 * covered area drops out of both the total and the file, a finished one out of the file alone.
 */
#include "app/server/running/queries.h"

#include <stdexcept>

#include "app/server/core/app.h"
#include "app/server/core/helpers.h"
#include "app/server/planning/area_plan.h"
#include "app/server/running/area_files.h"
#include "common/files.h"

namespace qm::running {

std::int64_t prepare_queries(core::App& app, sqlite::Connection& con, const sqlite::Row& job) {
  const std::int64_t id = job["id"].integer();
  const std::filesystem::path folder = core::job_dir(app, id);
  const json::Value plan = json::parse(files::read(folder / "areas.json"));
  if (!plan.is_array()) throw std::invalid_argument("the area plan is not a list");

  text::Set covered;
  if (!job["rescrape"].flag()) {
    const json::Value regions = json::parse(job["regions"].text());
    std::vector<std::string> codes;
    for (const json::Value& code : json::elements(regions)) codes.push_back(json::to_text(code));
    covered = planning::covered_ids(con, job["niche_key"].text(), job["country"].text(), codes, id);
  }
  const std::vector<std::string> finished = completed_inputs(folder);
  const text::Set done(finished.begin(), finished.end());

  std::string lines;
  std::int64_t count = 0;
  std::int64_t total = 0;
  for (const json::Value& entry : plan.as_array()) {
    const json::Array& area = entry.as_array();
    const std::string area_id = json::to_text(area.at(0));
    if (covered.contains(area_id)) continue;
    // Counted before the finished check: of 10 planned areas with 3 covered and 2 others finished,
    // the total is 7 and 5 lines are written.
    ++total;
    if (done.contains(area_id)) continue;
    lines += planning::query_text(job["niche"].text(), job["country"].text(), area);
    lines += " #!# " + area_id + "\n";
    ++count;
  }
  // Written before the database changes, so a failed write throws and leaves queries_total as it
  // was.
  files::replace(folder / "queries.txt", lines);
  con.execute("UPDATE jobs SET queries_total=? WHERE id=?", total, id);
  con.commit();
  return count;
}

}  // namespace qm::running
