/*
 * Reads and writes the two progress files in a job's folder and undoes areas that finished without
 * a result. The rollback joins both: it takes the finished ids from the resume file, looks each up
 * in the row counts, and removes those with no rows first from the resume file and then from the
 * database. Readers turn a missing or malformed file into an empty result, so a new job needs no
 * set-up.
 */
#include "app/server/running/area_files.h"

#include <mutex>
#include <system_error>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "common/files.h"

namespace qm::running {
namespace {

constexpr const char* RESUME_FILE = "raw.csv.resume.json";
constexpr const char* AREA_ROWS_FILE = "area_rows.json";

}  // namespace

std::vector<std::string> completed_inputs(const std::filesystem::path& job_folder) {
  std::vector<std::string> ids;
  const json::Value state = json::load(job_folder / RESUME_FILE);
  for (const json::Value& id : json::elements(json::member(state, "completed_inputs"))) {
    ids.push_back(json::to_text(id));
  }
  return ids;
}

json::Object area_rows(const std::filesystem::path& job_folder) {
  json::Value counts = json::load(job_folder / AREA_ROWS_FILE);
  return counts.is_object() ? std::move(counts.as_object()) : json::Object{};
}

void save_area_rows(const std::filesystem::path& job_folder, const json::Object& counts) {
  files::replace(job_folder / AREA_ROWS_FILE, json::write(counts, json::SPACED));
}

std::int64_t rollback_empty_areas(core::App& app, std::int64_t job,
                                  const std::set<std::string>& since_completed) {
  const std::filesystem::path folder = core::job_dir(app, job);
  const json::Object counts = area_rows(folder);
  std::set<std::string> empty;
  for (const std::string& id : completed_inputs(folder)) {
    // Areas finished before the caller's starting point keep their state, even those with no rows.
    if (since_completed.contains(id)) continue;
    const json::Value& count = json::member(counts, id);
    // Counts are created when a first row arrives, so an area without rows has no entry; that
    // reads as 0, like a stored zero.
    if (json::to_real(count).value_or(0) == 0) empty.insert(id);
  }
  if (empty.empty()) return 0;

  const std::filesystem::path resume = folder / RESUME_FILE;
  if (std::optional<std::string> text = files::try_read(resume)) {
    if (std::optional<json::Object> state = json::parse_object(*text)) {
      json::Array kept;
      // The list is filtered from a fresh read of the file, so ids added since the first read are
      // kept.
      for (const json::Value& id : json::elements(json::member(*state, "completed_inputs"))) {
        if (!empty.contains(json::to_text(id))) kept.push_back(id);
      }
      (*state)["completed_inputs"] = std::move(kept);
      try {
        files::replace(resume, json::write(*state, json::INDENTED));
      } catch (const std::system_error&) {
        // The database is put right all the same; the engine still skips these areas.
      }
    }
  }

  const std::lock_guard lock(app.db_lock);
  sqlite::Connection connection = core::db(app);
  // Matching the job as well leaves the coverage that another job recorded for the same area.
  for (const std::string& id : empty) {
    connection.execute("DELETE FROM coverage WHERE job_id=? AND area_id=?", job, id);
  }
  // The count stops at zero: 2 done less 3 rolled back gives 0, not -1.
  connection.execute("UPDATE jobs SET queries_done=MAX(0, queries_done-?) WHERE id=?",
                     static_cast<std::int64_t>(empty.size()), job);
  connection.commit();
  return static_cast<std::int64_t>(empty.size());
}

}  // namespace qm::running
