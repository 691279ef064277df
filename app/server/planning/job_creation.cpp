/*
 * Takes a search through its checks, plan, estimate, job row and plan file, and offers the same
 * plan and estimate as a preview that stores nothing. create_job runs the cheap checks first, then
 * takes the lock and does the rest on one connection, committing at the very end. Expected
 * refusals come back as values, while database and file errors are thrown.
 */
#include "app/server/planning/job_creation.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/planning/area_plan.h"
#include "app/server/planning/estimate.h"
#include "app/server/planning/scope.h"
#include "app/server/validation/lines.h"
#include "common/files.h"

namespace qm::planning {
namespace {

std::string_view region_word(std::string_view country) {
  if (country == "CA") return "province";
  if (country == "GB") return "region";
  return "state";
}

// Looks for a waiting or running job with the same niche key, country and set of regions. Other
// settings, such as depth or keywords, do not make a search different. The regions are compared
// here rather than in SQL because their stored text may list the same codes in another order.
std::optional<std::int64_t> duplicate_of(sqlite::Connection& con, const SearchRequest& req) {
  for (const sqlite::Row& row :
       con.query("SELECT id, regions FROM jobs WHERE status IN ('queued','running') AND "
                 "niche_key=? AND country=?",
                 req.key, req.country)) {
    if (same_regions(row["regions"].optional_text(), req.regions)) return row["id"].integer();
  }
  return std::nullopt;
}

int bit(bool value) { return value ? 1 : 0; }

}  // namespace

// The caller passes in whether the engine exists, so the function touches no files and the result
// depends on its arguments alone.
std::optional<Refusal> check_search(const SearchRequest& req, bool engine_exists) {
  if (req.niche.empty())
    return Refusal{400, "Type what you're looking for, e.g. kitchen remodeler."};
  if (req.regions.empty()) {
    return Refusal{400, fmt::format("Pick at least one {} on the map.", region_word(req.country))};
  }
  if (req.website && req.no_website) {
    return Refusal{400, "'Website' and 'No website' can't be combined."};
  }
  if (!engine_exists) {
    return Refusal{400,
                   "The search engine file is missing. Reinstall Quillmoor or update it in "
                   "Settings → Updates."};
  }
  return std::nullopt;
}

std::optional<Refusal> check_plan(const std::string& niche, std::size_t todo) {
  if (todo == 0) {
    return Refusal{400, "Everything in this selection is already scraped for '" + niche +
                            "'. Turn on 'Re-scrape' to search it again."};
  }
  // A plan of exactly MAX_AREAS_PER_JOB areas is accepted.
  if (todo > MAX_AREAS_PER_JOB) {
    return Refusal{400, fmt::format("Too many areas ({}). Max {}.", todo, MAX_AREAS_PER_JOB)};
  }
  return std::nullopt;
}

bool same_regions(const std::optional<std::string>& stored,
                  const std::vector<std::string>& regions) {
  const std::string_view text = stored && !stored->empty() ? std::string_view(*stored) : "[]";
  json::Value parsed;
  try {
    parsed = json::parse(text);
  } catch (const json::ParseError&) {
    return false;
  }
  if (!parsed.is_array()) return false;
  // Sets drop order and repeats, so a stored ["TX","FL","TX"] matches FL and TX.
  std::set<std::string> theirs;
  for (const json::Value& code : parsed.get_array()) theirs.insert(json::to_text(code));
  return theirs == std::set<std::string>(regions.begin(), regions.end());
}

std::variant<Created, Refusal> create_job(core::App& app, const SearchRequest& req) {
  if (auto refusal = check_search(req, files::exists(app.scraper))) return *refusal;
  // Held until the function returns, so that two equal requests cannot both pass the duplicate
  // check before either has stored its job. The connection is declared later and is therefore
  // closed before the lock is released.
  const std::lock_guard lock(app.db_lock);
  sqlite::Connection con = core::db(app);
  const Plan plan = plan_areas(con, app.areas.areas, req);
  if (auto refusal = check_plan(req.niche, plan.todo.size())) return *refusal;
  // Comes after the plan check, so a search with nothing left to do is refused with 400 even if an
  // equal one is queued.
  if (const auto first = duplicate_of(con, req)) {
    return Refusal{409, fmt::format("This search is already in your queue (list #{}).", *first)};
  }
  const Estimate est = estimate(con, app.areas.areas, req, plan);
  // Where several folders share the niche key, the one with the lowest id is used.
  const sqlite::Value folder =
      con.scalar("SELECT id FROM folders WHERE niche_key=? ORDER BY id LIMIT 1", req.key);
  // The values are bound by position and must follow the column list; status and mode are literals
  // in the SQL and take none. The e-mail choice is bound twice, for f_email and want_email, since
  // filtering by address requires collecting it.
  const std::int64_t id =
      con.execute(
             "INSERT INTO jobs (niche, niche_key, country, regions, queries_total, depth, "
             "concurrency, include_kw, exclude_kw, no_website, f_phone, f_website, f_email, "
             "want_email, rescrape, target_leads, scope, status, mode, created_at, est_leads, "
             "est_seconds, folder_id, validate, skip_unrelated) VALUES "
             "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'queued','areas',?,?,?,?,?,?)",
             req.niche, req.key, req.country,
             json::write(json::array_of(req.regions), json::COMPACT), plan.todo.size(), req.depth,
             req.concurrency, req.include, req.exclude, bit(req.no_website), bit(req.phone),
             bit(req.website), bit(req.email), bit(req.email), bit(req.rescrape), req.amount,
             scope_label(app.areas.areas, req.country, req.regions), core::now(app.clock),
             est.main.leads, est.main.eta_s, folder, bit(req.validate), bit(req.skip_unrelated))
          .last_id;
  // Reads the row back over the same connection, which sees its own insert before the commit.
  if (req.validate) {
    validation::ensure_list_validation(con, *con.first("SELECT * FROM jobs WHERE id=?", id),
                                       app.clock);
  }
  const std::filesystem::path folder_path = core::job_dir(app, id);
  std::filesystem::create_directories(folder_path);
  // The plan is written before the commit, so the job does not become visible to other connections
  // without its areas.json. If writing throws, the commit is not reached.
  files::replace(folder_path / "areas.json", plan_file_text(plan));
  con.commit();
  return Created{id, static_cast<std::int64_t>(plan.todo.size())};
}

// Takes no lock and refuses nothing: a search over the limit still gets its figures, and
// `too_many` uses the same comparison as check_plan.
json::Object preview(core::App& app, const SearchRequest& req) {
  sqlite::Connection con = core::db(app);
  const Plan plan = plan_areas(con, app.areas.areas, req);
  json::Object answer = to_json(estimate(con, app.areas.areas, req, plan));
  answer["too_many"] = plan.todo.size() > MAX_AREAS_PER_JOB;
  return answer;
}

}  // namespace qm::planning
