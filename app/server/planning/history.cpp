/*
 * Turns rows of the jobs, leads and coverage tables into run-time figures, shares and a calibrated
 * density. A method sums or counts its sample in SQL or in a loop, compares it with a minimum of
 * its own and returns either the measured ratio or a fixed or formula value. fit_time_params and
 * the free filter_share are plain arithmetic; time_params and the member filter_share gather their
 * inputs from the database first. An aggregate without GROUP BY yields one row even when nothing
 * matches, so the results of first() are dereferenced directly, and the NULL sums of an empty
 * table must read as 0 for the fallbacks to work.
 */
#include "app/server/planning/history.h"

#include <algorithm>
#include <vector>

#include "app/server/planning/yield_model.h"
#include "common/text.h"

namespace qm::planning {

std::optional<TimeParams> fit_time_params(std::span<const TimedRun> runs) {
  struct Best {
    double error;
    TimeParams params;
  };
  std::optional<Best> best;
  // For a fixed k the model is linear in the other two parameters: seconds × c ÷ (c + k) = a ×
  // areas + b × rows. So k is tried on a grid, and a and b are solved directly for each try.
  for (int step = 0; step <= 20; ++step) {
    const double k = step / 2.0;
    double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
    for (const TimedRun& run : runs) {
      // Takes the saturation out of the run time: 150 seconds at concurrency 1 with k = 4 become
      // 150 × 1 ÷ 5 = 30, which a = 2 and b = 0.1 match for 10 areas and 100 rows.
      const double y = run.seconds * run.concurrency / (run.concurrency + k);
      a11 += run.areas * run.areas;
      a12 += run.areas * run.rows;
      a22 += run.rows * run.rows;
      b1 += run.areas * y;
      b2 += run.rows * y;
    }
    // The determinant is zero without runs or when rows are one fixed multiple of areas, as then
    // no single pair of a and b is best. Skipping the step also keeps a zero out of the divisors
    // below.
    const double det = a11 * a22 - a12 * a12;
    if (det <= 0) continue;
    // A negative cost is raised to 0 before the error is taken, so this k competes with the values
    // that would be returned.
    const double a = std::max(0.0, (b1 * a22 - b2 * a12) / det);
    const double b = std::max(0.0, (a11 * b2 - a12 * b1) / det);
    double error = 0;
    for (const TimedRun& run : runs) {
      const double predicted =
          (a * run.areas + b * run.rows) * (run.concurrency + k) / run.concurrency;
      // Relative error lets a run of one minute weigh as much as a run of an hour when k is
      // chosen. It needs seconds above 0, which time_params ensures with its 30-second minimum.
      error += (predicted - run.seconds) * (predicted - run.seconds) / (run.seconds * run.seconds);
    }
    if (!best || error < best->error) best = Best{error, {a, b, k}};
  }
  // Two zero costs would predict a run time of 0 for any job, so they count as no fit.
  if (!best || best->params.area_sec + best->params.row_sec <= 0) return std::nullopt;
  return best->params;
}

Figure History::sec_per_row_c1(bool email) {
  const sqlite::Row row = *con_.first(
      "SELECT SUM(run_seconds*concurrency) s, SUM(raw_rows) n FROM jobs "
      "WHERE run_seconds>0 AND raw_rows>=30 AND want_email=?",
      email ? 1 : 0);
  if (row["n"].integer() != 0) return {row["s"].real() / row["n"].real(), FROM_HISTORY};
  // Without e-mail history the plain figure is scaled, and that one may itself be learned: 200
  // worker-seconds over 300 rows give 0.667 × 15 = 10. The basis stays default because the factor
  // is not measured.
  if (email) return {sec_per_row_c1(false).value * EMAIL_FACTOR, FROM_DEFAULT};
  return {SEC_PER_ROW_C1, FROM_DEFAULT};
}

Figure History::rows_per_sec(int concurrency) {
  double total_seconds = 0;
  double weighted = 0;
  for (const sqlite::Row& row :
       con_.query("SELECT run_seconds s, raw_rows n, concurrency c FROM jobs WHERE mode='areas' "
                  "AND run_seconds>=30 AND raw_rows>=30 AND want_email=0")) {
    const double s = row["s"].real();
    const double c = row["c"].real();
    total_seconds += s;
    // Scales the job's rate up to unlimited concurrency and weighs it by run time: 300 rows in 100
    // seconds at concurrency 2 are 3 × 3.6 ÷ 2 = 5.4 rows per second, so 540 is added. The return
    // statement scales back down to the concurrency asked for.
    weighted += row["n"].real() / s * (c + THROUGHPUT_K) / c * s;
  }
  const bool learned = total_seconds >= 120;
  const double rate = learned ? weighted / total_seconds : THROUGHPUT_R;
  return {rate * concurrency / (concurrency + THROUGHPUT_K), learned ? FROM_HISTORY : FROM_DEFAULT};
}

TimeParams History::time_params() {
  constexpr TimeParams DEFAULTS{AREA_SEC, BIZ_SEC, SAT_K};
  std::vector<TimedRun> runs;
  for (const sqlite::Row& row : con_.query(
           "SELECT concurrency c, run_seconds s, raw_rows n, queries_done q, queries_total t, "
           "stop_reason r FROM jobs WHERE mode='areas' AND want_email=0 AND run_seconds>=30 "
           "AND status='done' AND raw_rows>=30")) {
    const double c = row["c"].real();
    const double planned = row["t"].real();
    // An unfinished run also worked on the areas that its workers had open.
    const double areas =
        row["r"].view() == "complete" ? planned : std::min(planned, row["q"].real() + c);
    runs.push_back({c, row["s"].real(), areas, row["n"].real()});
  }
  // The count is of jobs that passed the query, so short, failed or e-mail jobs do not help to
  // reach it.
  if (runs.size() < 8) return DEFAULTS;
  return fit_time_params(runs).value_or(DEFAULTS);
}

double History::biz_per_area() {
  const sqlite::Row row = *con_.first(
      "SELECT SUM(raw_rows) n, SUM(queries_done) q FROM jobs WHERE mode='areas' AND "
      "queries_done>0");
  if (row["q"].integer() < 20) return BIZ_PER_AREA;
  return row["n"].real() / row["q"].real();
}

double History::leads_per_row() {
  // The leads are counted in a subquery per job; joining them would repeat a job's raw_rows for
  // each of its leads and inflate the divisor.
  const sqlite::Row row = *con_.first(
      "SELECT SUM(j.raw_rows) n, SUM((SELECT COUNT(*) FROM leads l WHERE l.job_id=j.id)) l "
      "FROM jobs j WHERE j.mode='areas' AND j.f_website=0 AND j.no_website=0 AND j.f_email=0");
  if (row["n"].integer() < 200) return LEADS_PER_ROW;
  return std::min(1.0, row["l"].real() / row["n"].real());
}

double History::rows_per_area(int depth) {
  const sqlite::Row row = *con_.first(
      "SELECT SUM(raw_rows) n, SUM(queries_done) q FROM jobs WHERE mode='areas' AND depth=? "
      "AND queries_done>=5",
      depth);
  // The minimum of 5 areas applies per job in the query, so one such job is enough here. A
  // measured yield below 1 is raised to 1.
  if (row["q"].integer() == 0) return rows_per_area_formula(depth);
  return std::max(1.0, row["n"].real() / row["q"].real());
}

double History::website_share() {
  // A NULL website makes the comparison NULL, which SUM skips but COUNT(*) still counts, so such a
  // lead counts as having no website.
  const sqlite::Row row = *con_.first("SELECT COUNT(*) n, SUM(website<>'') w FROM leads");
  if (row["n"].integer() < 50) return WEBSITE_SHARE;
  return row["w"].real() / row["n"].real();
}

// Queries that filter jobs start from them (CROSS JOIN fixes SQLite's order), so that only the
// leads of the matching jobs are read, through leads_job.

double History::email_share() {
  const sqlite::Row row = *con_.first(
      "SELECT COUNT(*) n, SUM(l.email<>'') e FROM jobs j CROSS JOIN leads l ON l.job_id=j.id "
      "WHERE j.want_email=1 AND j.f_email=0");
  if (row["n"].integer() < 50) return EMAIL_SHARE;
  return row["e"].real() / row["n"].real();
}

// Tries the niche within the country first, then the whole country, and takes the first sample of
// at least 100 classified leads. The country comes first among the bound values because its
// placeholder stands first in QUERY.
MobileShare History::mobile_share(std::string_view niche_key, std::string_view country) {
  constexpr std::string_view QUERY =
      "SELECT COUNT(*) n, SUM(l.line_type='mobile') m FROM leads l JOIN jobs j ON "
      "j.id=l.job_id WHERE j.country=? AND l.line_type IS NOT NULL AND ";
  const auto answer = [](const sqlite::Row& row,
                         std::string_view basis) -> std::optional<MobileShare> {
    const std::int64_t n = row["n"].integer();
    if (n < 100) return std::nullopt;
    return MobileShare{row["m"].real() / static_cast<double>(n), basis, n};
  };
  if (auto niche = answer(*con_.first(std::string(QUERY) + "j.niche_key=?", country, niche_key),
                          FROM_NICHE)) {
    return *niche;
  }
  if (auto all = answer(*con_.first(std::string(QUERY) + "1=1", country), FROM_ALL)) return *all;
  return {std::nullopt, "", 0};
}

double filter_share(const LeadShares& shares, bool website, bool no_website, bool email) {
  double share = 1.0;
  if (website) share *= shares.website;
  // The floor keeps the product above zero when nearly all known leads have a website: a website
  // share of 1.0 gives 0.02, not 0.
  if (no_website) share *= std::max(0.02, 1 - shares.website);
  if (email) share *= shares.email;
  return share;
}

double History::filter_share(bool website, bool no_website, bool email) {
  // A share is queried only when a chosen filter needs it; the 0.0 put in its place is not read by
  // the free function.
  const LeadShares shares{website || no_website ? website_share() : 0.0,
                          email ? email_share() : 0.0};
  return planning::filter_share(shares, website, no_website, email);
}

Figure History::density(std::string_view niche_key, std::string_view country) {
  const NicheDensity table = niche_density(country, niche_key);
  const Figure uncalibrated{static_cast<double>(table.density), table.basis};
  if (niche_key.empty()) return uncalibrated;

  struct Covered {
    std::string region;
    std::int64_t areas;
  };
  std::vector<Covered> covered;
  std::int64_t covered_areas = 0;
  for (const sqlite::Row& row :
       con_.query("SELECT region, COUNT(*) k FROM coverage WHERE niche_key=? AND country=? "
                  "GROUP BY region",
                  niche_key, country)) {
    covered.push_back({row["region"].text(), row["k"].integer()});
    covered_areas += covered.back().areas;
  }
  // Counts areas over all covered regions, including those that the area data does not know.
  if (covered_areas < 10) return uncalibrated;

  const double gamma = yield_gamma(country);
  const json::Value& regions = json::member(areas_, country);
  double predicted = 0;
  sqlite::Values parameters = {niche_key, country};
  for (const Covered& entry : covered) {
    // The region is bound before the record check, since the IN list has one placeholder per
    // covered region, known or not. The order niche, country, regions must match the SQL below.
    parameters.emplace_back(entry.region);
    const json::Value& record = json::member(regions, entry.region);
    if (!record.is_object()) continue;
    const auto a_total =
        static_cast<std::int64_t>(json::elements(json::member(record, "areas")).size());
    predicted += curve(region_total(areas_, country, entry.region, table.density), a_total, gamma,
                       static_cast<double>(entry.areas));
  }
  // What the niche's unfiltered area jobs stored in the covered regions, known to the area data
  // or not. One count over them all is the sum of their counts, and needs no grouping.
  const std::string leads_sql =
      "SELECT COUNT(*) FROM jobs j CROSS JOIN leads l ON l.job_id=j.id WHERE j.niche_key=? AND "
      "j.country=? AND j.mode='areas' AND j.f_website=0 AND j.no_website=0 AND j.f_email=0 AND "
      "l.region IN (" +
      sqlite::placeholders(covered.size()) + ")";
  const double actual = con_.scalar(leads_sql, parameters).real();
  // Without a prediction there is nothing to divide by, and without leads the ratio would be 0 and
  // drag the density down to a fifth.
  if (predicted <= 0 || actual <= 0) return uncalibrated;
  return {table.density * std::max(0.2, std::min(5.0, actual / predicted)), FROM_NICHE};
}

}  // namespace qm::planning
