/*
 * Cancels, queues again or deletes one job, with the status check inside the SQL statement that
 * writes, so that a row read earlier cannot decide the outcome. job_action reads the row, answers
 * 404 when there is none and passes on to the matching function. A cancel works through the jobs
 * table for a queued job and through app.cancel_flags for a running one. A delete removes the
 * database rows in one commit under app.db_lock and the folder after it. Refusals come back as an
 * ActionAnswer with a status and a text; an empty answer means 200.
 */
#include "app/server/running/job_actions.h"

#include <mutex>
#include <set>
#include <system_error>

#include <fmt/core.h>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"

namespace qm::running {
namespace {

constexpr std::string_view GONE = "That list no longer exists.";
constexpr std::string_view NOT_RESUMABLE =
    "This list can't be resumed. Start a new search instead.";
constexpr std::string_view RUNNING = "Stop the scrape first.";

// An empty column gives an empty set and damaged JSON gives no set at all, so that the caller can
// tell no regions from unreadable ones.
std::optional<std::set<std::string>> region_set(const sqlite::Value& regions) {
  const std::string text = regions.text();
  try {
    std::set<std::string> codes;
    const json::Value list = json::parse(text.empty() ? "[]" : text);
    for (const json::Value& code : json::elements(list)) {
      codes.insert(json::to_text(code));
    }
    return codes;
  } catch (const json::ParseError&) {
    return std::nullopt;
  }
}

// The later list of the same search whose leads lose their twins with this one's.
std::optional<std::string> overlap_warning(sqlite::Connection& connection, const sqlite::Row& job) {
  const std::optional<std::set<std::string>> mine = region_set(job["regions"]);
  if (!mine) return std::nullopt;
  // A higher id means a later list. Lists without raw rows have skipped nothing yet and are left
  // out, and the order by id makes the warning name the earliest one that overlaps.
  for (const sqlite::Row& later : connection.all(
           "SELECT id, regions FROM jobs WHERE id>? AND niche_key=? AND country=? AND raw_rows>0 "
           "ORDER BY id",
           job["id"].integer(), job["niche_key"].text(), job["country"].text())) {
    const std::optional<std::set<std::string>> theirs = region_set(later["regions"]);
    if (!theirs) return std::nullopt;
    for (const std::string& code : *theirs) {
      // One shared code is enough: for a list of TX and OK, a later list of NM is passed over and
      // a later one of OK is named.
      if (!mine->contains(code)) continue;
      return fmt::format(
          "Deleted. Note: a later list for the same search and states (#{}) skipped businesses "
          "this list already had, so those are gone now. Re-scrape the states to get them back.",
          later["id"].integer());
    }
  }
  return std::nullopt;
}

}  // namespace

ActionAnswer cancel_job(core::App& app, std::int64_t job) {
  sqlite::Connection connection = core::db(app);
  // Goes round again only when the job stopped running between the two status reads below; it may
  // then be queued once more and can be cancelled directly.
  while (true) {
    // The number of changed rows tells whether the job was still queued, so that check and write
    // are one step and the worker cannot start the job between them.
    const std::int64_t changed =
        connection
            .execute(
                "UPDATE jobs SET status='cancelled', finished_at=? WHERE id=? AND "
                "status='queued'",
                core::now(app.clock), job)
            .rows;
    connection.commit();
    if (changed > 0) return {};
    // Not queued (any more): when the worker has started it, the run stops it.
    const sqlite::Value status = connection.scalar("SELECT status FROM jobs WHERE id=?", job);
    if (status.is_null()) return {404, std::string(GONE)};
    // A job that has already ended needs no cancelling, so this is a success that changes nothing.
    if (status.text() != "running") return {};
    app.cancel_flags.add(job);
    // The run drops the flag only after it has written its end, so while the job still shows
    // running the flag is seen or dropped by this run. Otherwise the run ended in between, and
    // the job is looked at again.
    if (connection.scalar("SELECT status FROM jobs WHERE id=?", job).view() == "running") return {};
    // Takes the flag back, because no run is left to drop it and it would otherwise still stand
    // when the job runs again.
    app.cancel_flags.remove(job);
  }
}

ActionAnswer resume_job(core::App& app, const sqlite::Row& row) {
  const std::string status = row["status"].text();
  // The job is already where a resume would bring it, so a repeated request succeeds without a
  // write.
  if (status == "queued" || status == "running") return {};
  if (status != "failed" && status != "cancelled" && status != "interrupted" &&
      !(status == "done" && row["stop_reason"].text() == "partial")) {
    return {400, std::string(NOT_RESUMABLE)};
  }
  sqlite::Connection connection = core::db(app);
  // Repeats the check above in SQL, since `row` may be out of date. If the status has changed
  // since, no row matches and the job is left alone.
  connection.execute(
      "UPDATE jobs SET status='queued', error='', retry_at=NULL, block_retries=0, auto_retries=0 "
      "WHERE id=? AND (status IN ('failed','cancelled','interrupted') OR (status='done' AND "
      "stop_reason='partial'))",
      row["id"].integer());
  connection.commit();
  return {};
}

ActionAnswer delete_job(core::App& app, const sqlite::Row& row) {
  const std::int64_t job = row["id"].integer();
  // Refuses early on what the caller read; the guarded DELETE below has the last word.
  if (row["status"].text() == "running") return {400, std::string(RUNNING)};
  std::optional<std::string> warning;
  {
    // This connection lives in its own block, so it is closed before the lock is taken and the
    // writing begins.
    sqlite::Connection reading = core::db(app);
    warning = overlap_warning(reading, row);
  }
  {
    const std::lock_guard lock(app.db_lock);
    sqlite::Connection connection = core::db(app);
    // The job row goes first and only when it does not run; the worker's start then finds none.
    if (connection.execute("DELETE FROM jobs WHERE id=? AND status<>'running'", job).rows == 0) {
      // No deleted row means that the job runs or that it is gone, and this read tells 400 from
      // 404. The return comes before any other table is touched.
      const bool exists = !connection.scalar("SELECT 1 FROM jobs WHERE id=?", job).is_null();
      return {exists ? 400 : 404, std::string(exists ? RUNNING : GONE)};
    }
    connection.execute("DELETE FROM leads WHERE job_id=?", job);
    connection.execute("DELETE FROM leads_unrelated WHERE job_id=?", job);
    connection.execute("DELETE FROM coverage WHERE job_id=?", job);
    // The kind is part of the condition, so validations of other kinds stay even if they carry the
    // same job_id.
    connection.execute("DELETE FROM validations WHERE kind='list' AND job_id=?", job);
    // One commit covers all five deletes, so no reader sees leads or coverage whose job row is
    // already gone.
    connection.commit();
  }
  std::error_code ignored;
  // Runs after the commit, so files go only once the rows are gone. An error in removing them is
  // dropped, and the delete still counts as done.
  std::filesystem::remove_all(core::job_dir(app, job), ignored);
  return {.warning = warning};
}

ActionAnswer job_action(core::App& app, std::int64_t job, std::string_view action) {
  const std::optional<sqlite::Row> row = core::db(app).first("SELECT * FROM jobs WHERE id=?", job);
  if (!row) return {404, std::string(GONE)};
  if (action == "cancel") return cancel_job(app, job);
  if (action == "resume") return resume_job(app, *row);
  return delete_job(app, *row);
}

}  // namespace qm::running
