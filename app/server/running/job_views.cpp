/*
 * Builds the JSON object that shows a job: the columns of its row, with time left, progress, lead
 * counts and validation state worked out on top. A run under way is known from app.current, which
 * job_view reads once and uses for both the run time and the setup mark. The time left comes from
 * the job's own rate when that says enough, else from the stored estimate. A queued job also adds
 * up the time of the jobs ahead of it.
 */
#include "app/server/running/job_views.h"

#include <algorithm>
#include <cmath>

#include "app/server/core/app.h"
#include "app/server/planning/scope.h"
#include "app/server/validation/lines.h"
#include "app/server/validation/numberdb.h"
#include "common/clock.h"

namespace qm::running {
namespace {

// Both limits must be reached before a rate is used, as a few early leads would give wild times.
constexpr std::int64_t RATE_AFTER_SECONDS = 30;
constexpr std::int64_t RATE_AFTER_LEADS = 20;

double now_seconds(const core::App& app) { return to_seconds(app.clock.now().time_since_epoch()); }

// A table name cannot be bound as a parameter, so it is joined into the text; callers must pass a
// fixed name and never input. The job id is bound.
std::int64_t count_of(sqlite::Connection& con, const char* table, std::int64_t job) {
  return con.scalar(std::string("SELECT COUNT(*) FROM ") + table + " WHERE job_id=?", job)
      .integer();
}

// The lead target when there is one, else the estimate; 0 for neither.
std::int64_t expected_of(const sqlite::Row& job) {
  const std::int64_t target = job["target_leads"].integer();
  return target != 0 ? target : job["est_leads"].integer();
}

// Time left at the job's own rate, bounded by its areas when it has no target; nothing when the
// rate says too little yet.
std::optional<double> rate_eta(const sqlite::Row& job, std::int64_t run_seconds,
                               std::int64_t leads) {
  const std::int64_t expected = expected_of(job);
  if (run_seconds < RATE_AFTER_SECONDS || leads < RATE_AFTER_LEADS || expected == 0) {
    return std::nullopt;
  }
  // When more leads came than expected, the remainder is 0 and not negative.
  const double remaining =
      static_cast<double>(std::max<std::int64_t>(0, std::max(expected, leads) - leads));
  // With 100 leads in 600 seconds and 300 expected, the 200 that remain take 200 / (100 / 600) =
  // 1200 seconds.
  double eta = remaining / (static_cast<double>(leads) / static_cast<double>(run_seconds));
  const std::int64_t done = job["queries_done"].integer();
  // Without a target the job also ends when its areas run out, so the shorter time holds. With 10
  // of 50 areas done in 600 seconds the other 40 take 2400, and the 1200 from the leads stays. The
  // check for 0 also keeps the division below possible.
  if (job["target_leads"].integer() == 0 && done != 0) {
    const double left =
        static_cast<double>(std::max<std::int64_t>(0, job["queries_total"].integer() - done));
    eta = std::min(eta, static_cast<double>(run_seconds) / static_cast<double>(done) * left);
  }
  return eta;
}

std::optional<double> estimate_eta(const sqlite::Row& job, std::int64_t run_seconds) {
  const std::int64_t estimate = job["est_seconds"].integer();
  if (estimate == 0) return std::nullopt;
  // The estimate counts down with the run time, 5000 - 29 = 4971, and stops at 0 when the run
  // takes longer.
  return static_cast<double>(std::max<std::int64_t>(0, estimate - run_seconds));
}

double progress_of(const sqlite::Row& job, std::int64_t leads) {
  const double total = static_cast<double>(job["queries_total"].integer());
  const double done = static_cast<double>(job["queries_done"].integer());
  double share = 0;
  if (job["mode"].text() == "areas") {
    const double target = static_cast<double>(job["target_leads"].integer());
    // The share that is further along counts: 10 of 50 areas is 0.2 and 100 of 300 leads is 0.333,
    // so the latter is shown. The cap is for a run that brought more leads than its target.
    share = std::min(1.0, std::max(total > 0 ? done / total : 0.0,
                                   target > 0 ? static_cast<double>(leads) / target : 0.0));
  } else if (job["status"].text() == "done") {
    // Other modes show a finished job as complete even if its counter of queries says less.
    share = 1;
  } else {
    share = total > 0 ? done / total : 0.0;
  }
  // Rounds to a tenth of a percent: 0.3333 becomes 333 and then 33.3.
  return std::nearbyint(share * 1000) / 10;
}

std::int64_t run_seconds_with(const core::App& app, const core::Current& current,
                              const sqlite::Row& job) {
  std::int64_t seconds = job["run_seconds"].integer();
  // The column holds the time stored so far, and the open run is added only for the job that
  // app.current names. `setup` is optional: only a plain true holds the clock, an unset one counts
  // as running.
  if (current.job == job["id"].integer() && current.run_started && current.setup != true) {
    seconds += static_cast<std::int64_t>(now_seconds(app) - *current.run_started);
  }
  return seconds;
}

}  // namespace

std::int64_t live_run_seconds(const core::App& app, const sqlite::Row& job) {
  return run_seconds_with(app, app.current.snapshot(), job);
}

std::optional<double> job_view_eta(const core::App& app, sqlite::Connection& con,
                                   const sqlite::Row& job) {
  const std::int64_t leads = count_of(con, "leads", job["id"].integer());
  const std::int64_t run_seconds = live_run_seconds(app, job);
  // The rate comes first, and the estimate steps in when the rate has no answer.
  if (auto eta = rate_eta(job, run_seconds, leads)) return eta;
  return estimate_eta(job, run_seconds);
}

json::Object job_view(core::App& app, sqlite::Connection& con, const sqlite::Row& job) {
  const std::int64_t id = job["id"].integer();
  const std::string status = job["status"].text();
  // Starts with the columns as they are; keys set below under the same name, such as regions and
  // run_seconds, replace them.
  json::Object view = job.to_json();

  const std::string regions_text = job["regions"].text();
  // The codes are kept twice: as text to look up their names, and as the parsed values for the
  // view itself.
  std::vector<std::string> regions;
  json::Array region_list;
  try {
    const json::Value parsed = json::parse(regions_text.empty() ? "[]" : regions_text);
    for (const json::Value& code : json::elements(parsed)) {
      regions.push_back(json::to_text(code));
      region_list.push_back(code);
    }
  } catch (const json::ParseError&) {
    // A damaged column shows as no region.
  }
  view["regions"] = std::move(region_list);
  // One reading of the run record, so that a run ending meanwhile cannot mix two states.
  const core::Current current = app.current.snapshot();
  const std::int64_t run_seconds = run_seconds_with(app, current, job);
  view["run_seconds"] = run_seconds;

  view["region_names"] =
      json::array_of(planning::region_names(app.areas.areas, job["country"].text(), regions));
  const std::int64_t leads = count_of(con, "leads", id);
  view["new_leads"] = leads;

  std::optional<double> eta;
  // Only a running job has a rate worth using. A queued one goes by its estimate, and one that has
  // ended keeps no time left, so eta_s and finish_at become null.
  if (status == "running") eta = rate_eta(job, run_seconds, leads);
  if (!eta && (status == "running" || status == "queued")) eta = estimate_eta(job, run_seconds);
  std::optional<std::int64_t> eta_s;
  if (eta) eta_s = static_cast<std::int64_t>(*eta);
  std::optional<std::int64_t> starts_in;
  if (status == "queued" && eta_s) {
    // Adds up the jobs ahead: the running one with its time left, the queued ones with their whole
    // estimate, unknown times as 0. With 1200 seconds left on the running job and a queued job
    // without an estimate, the wait is 1200, and an own estimate of 900 gives an eta_s of 2100.
    double wait = 0;
    for (const sqlite::Row& ahead :
         con.all("SELECT * FROM jobs WHERE (status='running') OR (status='queued' AND id<?)", id)) {
      wait += ahead["status"].text() == "running"
                  ? job_view_eta(app, con, ahead).value_or(0)
                  : static_cast<double>(ahead["est_seconds"].integer());
    }
    starts_in = static_cast<std::int64_t>(wait);
    eta_s = static_cast<std::int64_t>(wait + static_cast<double>(*eta_s));
  }
  view["eta_s"] = json::or_null(eta_s);

  // Either true or null, never false.
  view["setup"] = current.job == id && current.setup == true ? json::Value(true) : json::Value();
  const std::int64_t expected = expected_of(job);
  // Never lower than the leads already found, so expected and remaining leads always fit together.
  view["expected_leads"] = expected == 0 ? json::Value() : json::Value(std::max(expected, leads));
  view["remaining_leads"] =
      expected == 0 ? json::Value()
                    : json::Value(std::max<std::int64_t>(0, std::max(expected, leads) - leads));
  // This key is left out when there is nothing to tell, while the others are set to null.
  if (starts_in) view["starts_in_s"] = *starts_in;
  view["finish_at"] = eta_s
                          ? json::Value(format_local(app.clock.now() + std::chrono::seconds(*eta_s),
                                                     "%Y-%m-%d %H:%M:%S"))
                          : json::Value();
  view["progress"] = progress_of(job, leads);
  view["unrelated"] = count_of(con, "leads_unrelated", id);

  json::Value lines;
  std::string validation = "off";
  if (job["validate"].flag()) {
    // Counts only leads that have a phone, so one without a number cannot keep the list pending
    // for ever.
    json::Object counts = validation::line_counts(
        con, "leads", "job_id=? AND " + std::string(validation::HAS_PHONE), {id});
    // Pending phones are either being checked or waiting for the number database. With none
    // pending, a list that is still queued or running may bring more and is "live"; an ended one
    // is "done".
    if (json::to_real(json::member(counts, "pending")).value_or(0) > 0) {
      validation = validation::numberdb_status(app).ready ? "validating" : "waiting_db";
    } else {
      validation = status == "running" || status == "queued" ? "live" : "done";
    }
    // Moves the counts away, so the pending count must be read before this.
    lines = std::move(counts);
  }
  view["lines"] = std::move(lines);
  view["validation"] = validation;
  return view;
}

}  // namespace qm::running
