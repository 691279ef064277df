/*
 * Moves new rows of a job's results file into the database in bounded steps. A step reads a chunk,
 * counts its raw rows per area, cleans them against DbSeen, inserts the leads, applies labels and
 * records finished areas, then commits. The validator is woken and the files in the job folder are
 * written only after the commit, with the read offset last. import_job repeats the step until the
 * stored offset reaches the file's end or stops moving.
 */
#include "app/server/running/import.h"

#include <mutex>
#include <optional>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/labels/apply.h"
#include "app/server/running/area_files.h"
#include "app/server/running/results_reader.h"
#include "common/files.h"

namespace qm::running {
namespace {

constexpr int MAX_STEPS = 100'001;

// The values are bound by position, so the column order here and the argument order in
// insert_leads must change together. OR IGNORE skips a row that breaks a uniqueness constraint
// instead of failing the step.
const char* const INSERT_LEAD =
    "INSERT OR IGNORE INTO leads (job_id, company, phone, email, website, address, city, state, "
    "postal, category, rating, reviews, place_id, toll_free, created_at, area_id, region, "
    "company_key, city_key) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Counts rows before cleaning, so an area whose rows are all dropped as duplicates still counts as
// productive for rollback_empty_areas. Rows without an input id are gathered under the empty id.
void count_area_rows(json::Object& counts, const NewRows& rows) {
  for (const clean_leads::RawRow& row : rows.rows()) {
    const std::optional<std::size_t> column = row.header().input_id();
    const std::string_view id = text::trim(column ? row.cell(*column).value_or("") : "");
    // A new id starts as a null value, which reads as 0 and becomes 1.
    json::Value& count = counts[id];
    count = static_cast<std::int64_t>(json::to_real(count).value_or(0)) + 1;
  }
}

void insert_leads(const core::App& app, sqlite::Connection& connection, std::int64_t job,
                  const std::vector<clean_leads::CleanRow>& leads) {
  const std::string created = core::now(app.clock);
  for (const clean_leads::CleanRow& lead : leads) {
    // An input id missing from the area index is stored as empty, and the lead's state then serves
    // as its region. In a known area the reverse holds too: a lead without a state takes the
    // area's region.
    const auto area = app.areas.index.find(lead.input_id);
    const bool known = area != app.areas.index.end();
    const std::string region = known ? area->second.region : lead.state;
    connection.execute(INSERT_LEAD, job, lead.company_name,
                       lead.phone.empty() ? sqlite::Value() : sqlite::Value(lead.phone), lead.email,
                       lead.website, lead.address, lead.city,
                       lead.state.empty() ? region : lead.state, lead.postal_code, lead.category,
                       lead.rating, lead.reviews, lead.place_id, lead.toll_free ? 1 : 0, created,
                       known ? lead.input_id : std::string(), region, core::fold(lead.company_name),
                       core::fold(lead.city));
  }
}

// Runs over the full list of finished areas at each step, so it has to be repeatable: queries_done
// is set, not increased. An area left in the resume file is therefore recorded again by the next
// step.
void record_coverage(const core::App& app, sqlite::Connection& connection, const sqlite::Row& job,
                     const std::vector<std::string>& completed) {
  // On a conflict, a rescrape takes the coverage row over for this job, while other jobs leave the
  // existing row as it is.
  const std::string verb = job["rescrape"].flag() ? "INSERT OR REPLACE" : "INSERT OR IGNORE";
  const std::string statement =
      verb +
      " INTO coverage (niche_key, country, region, area_id, ncodes, job_id, done_at) VALUES "
      "(?,?,?,?,?,?,?)";
  const std::string done_at = core::now(app.clock);
  // A set, so that a repeated id counts once: A, B, A and an id missing from the index give
  // queries_done = 2.
  text::Set kept;
  for (const std::string& id : completed) {
    const auto area = app.areas.index.find(id);
    if (area == app.areas.index.end()) continue;
    kept.insert(id);
    connection.execute(statement, job["niche_key"].text(), area->second.country,
                       area->second.region, id, area->second.ncodes, job["id"].integer(), done_at);
  }
  connection.execute("UPDATE jobs SET queries_done=? WHERE id=?",
                     static_cast<std::int64_t>(kept.size()), job["id"].integer());
}

clean_leads::Options cleaning_options(const sqlite::Row& job) {
  return {.include = clean_leads::keywords(job["include_kw"].text()),
          .exclude = clean_leads::keywords(job["exclude_kw"].text()),
          .no_website = job["no_website"].flag(),
          .country = text::lower(job["country"].text()),
          .require_phone = job["f_phone"].flag(),
          .require_website = job["f_website"].flag(),
          .require_email = job["f_email"].flag()};
}

// One step: at most one chunk of the results file, in one transaction under db_lock.
std::int64_t import_job_step(core::App& app, std::int64_t job_id) {
  // Held until the offset is saved, so that two imports cannot read the same chunk at once.
  const std::lock_guard lock(app.db_lock);
  const std::filesystem::path folder = core::job_dir(app, job_id);
  sqlite::Connection connection = core::db(app);
  const std::optional<sqlite::Row> job = connection.first("SELECT * FROM jobs WHERE id=?", job_id);
  if (!job) return 0;

  // Deferring hands the new offset back in `pending` instead of storing it, so that it can be
  // saved after the commit.
  ReadResult read = ResultsReader(folder).read_new_rows(/*defer=*/true);
  std::optional<json::Object> counts;
  bool wake_validator = false;
  if (!read.rows->empty()) {
    counts = area_rows(folder);
    count_area_rows(*counts, *read.rows);
    // The first write opens the step's transaction, so that the look-ups below read inside it
    // instead of locking the database one by one.
    connection.execute("UPDATE jobs SET raw_rows=raw_rows+? WHERE id=?",
                       static_cast<std::int64_t>(read.rows->rows().size()), job_id);
    // Lives for one step; leads of earlier steps are found through the database.
    DbSeen seen(connection, (*job)["niche_key"].optional_text());
    const clean_leads::Cleaned cleaned =
        clean_leads::process_rows(read.rows->rows(), cleaning_options(*job), &seen);
    insert_leads(app, connection, job_id, cleaned.rows);
    wake_validator = labels::apply_labels(connection, job_id).reopened;
    if ((*job)["validate"].flag() && !cleaned.rows.empty()) {
      connection.execute("UPDATE validations SET finished_at=NULL WHERE kind='list' AND job_id=?",
                         job_id);
      wake_validator = true;
    }
  }
  // Outside the block for new rows, because an area can finish without yielding any.
  if ((*job)["mode"].text() == "areas") {
    record_coverage(app, connection, *job, completed_inputs(folder));
  }
  const std::int64_t leads =
      connection.scalar("SELECT COUNT(*) FROM leads WHERE job_id=?", job_id).integer();
  connection.commit();
  // Only now can the validator read the new leads; a wake before the commit could be spent on a
  // pass that finds none, and the leads would wait for its next idle round.
  if (wake_validator) app.validator_wake.set();
  // Counts are saved before the offset. In the reverse order, a stop between the two would lose
  // the counts of rows that are not read again, and a productive area could look empty to
  // rollback_empty_areas.
  if (counts) save_area_rows(folder, *counts);
  if (read.pending) save_import_state(*read.pending);
  return leads;
}

}  // namespace

DbSeen::DbSeen(sqlite::Connection& connection, std::optional<std::string> niche)
    : connection_(connection), niche_(std::move(niche)) {}

bool DbSeen::contains(std::string_view key) {
  // Asked before the cache: a key cached as unknown may since have been added by `update`, and the
  // stale answer would let its duplicate through.
  if (local_.contains(key)) return true;
  if (const auto cached = cache_.find(key); cached != cache_.end()) return cached->second;
  bool found = !connection_.scalar("SELECT 1 FROM leads WHERE phone=?1 OR place_id=?1 LIMIT 1", key)
                    .is_null();
  if (!found && !niche_) {
    found = !connection_
                 .scalar("SELECT 1 FROM leads_unrelated WHERE phone=?1 OR place_id=?1 LIMIT 1", key)
                 .is_null();
  }
  if (!found && niche_) {
    // The left join keeps set-aside leads whose job is gone; an inner join would drop them and let
    // those businesses in again.
    found = !connection_
                 .scalar(
                     "SELECT 1 FROM leads_unrelated u LEFT JOIN jobs j ON j.id=u.job_id WHERE "
                     "(u.phone=?1 OR u.place_id=?1) AND (j.id IS NULL OR j.niche_key=?2) LIMIT 1",
                     key, *niche_)
                 .is_null();
  }
  // Misses are cached as well, as most of the saving would be lost if unknown keys went back to
  // the database.
  cache_.emplace(std::string(key), found);
  return found;
}

void DbSeen::update(std::span<const std::string_view> keys) {
  for (const std::string_view key : keys) local_.emplace(key);
}

std::int64_t import_job(core::App& app, std::int64_t job, bool /*final*/) {
  std::int64_t leads = import_job_step(app, job);
  const ResultsReader reader(core::job_dir(app, job));
  // The limit keeps a file that grows as fast as it is read from holding the caller forever.
  for (int step = 1; step < MAX_STEPS; ++step) {
    const std::uint64_t before = reader.stored_offset();
    // Asked anew in each round, as the engine may have appended rows meanwhile.
    const std::optional<std::uint64_t> size = files::size(reader.results_path());
    if (!size || before >= *size) break;
    leads = import_job_step(app, job);
    // A step without progress means an unfinished last line. With 1,000 bytes and the last line
    // feed ending at 900, the offset stays at 900 and the loop ends instead of spinning.
    if (reader.stored_offset() == before) break;
  }
  return leads;
}

}  // namespace qm::running
