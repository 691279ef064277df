/*
 * Turns the lead, job and coverage tables into the numbers of the dashboard and the coverage map.
 * The dashboard's lead figures are counted row by row in one read, with a small query for each of
 * the others. For the map, SQL groups by region into two lookup tables, and the area data then
 * decides which regions are listed. A region that the database has but the area data lacks is
 * therefore left out.
 */
#include "app/server/leads/stats.h"

#include <map>
#include <string>

#include "app/clean_leads/website.h"
#include "common/number.h"
#include "common/text.h"

namespace qm::leads {
namespace {

text::Map<std::int64_t> counts_by_region(sqlite::Cursor rows) {
  text::Map<std::int64_t> counts;
  for (const sqlite::Row& row : rows) counts[row[0].text()] += row[1].integer();
  return counts;
}

// A region without rows counts 0, and looking it up adds nothing to the map.
std::int64_t count_of(const text::Map<std::int64_t>& counts, std::string_view region) {
  const auto found = counts.find(region);
  return found == counts.end() ? 0 : found->second;
}

}  // namespace

// Today counts as one of the days, hence `days - 1`: with 7 on the 10th, `since` is the 4th, and
// with 1 it is today.
json::Object lead_stats(sqlite::Connection& connection, std::int64_t days) {
  // From the first second of the local day days - 1 days ago.
  const std::string since =
      connection
          .scalar("SELECT date('now', ?, 'localtime')", "-" + std::to_string(days - 1) + " days")
          .text();
  // One pass over the leads gives every figure; the database would sort them for the series.
  std::map<std::string, std::int64_t, std::less<>> per_day;
  std::int64_t leads = 0, sms_ready = 0, validated = 0, not_validated = 0, no_website = 0,
               with_email = 0;
  for (const sqlite::Row& row :
       connection.query("SELECT created_at, line_type, phone, website, email FROM leads")) {
    ++leads;
    // Texts that run from year to second compare in order of time. `since` is a bare date and so
    // sorts before any time on that day, which lets midnight itself count.
    if (const std::string_view created = row[0].view(); created >= since) {
      const std::string_view day = created.substr(0, 10);
      if (const auto found = per_day.find(day); found != per_day.end()) {
        ++found->second;
      } else {
        per_day.emplace(std::string(day), 1);
      }
    }
    // A line type of any kind makes a lead validated. One without it is not validated only if it
    // has a phone, so a lead with neither is in neither figure and the two may add up to less than
    // `leads`.
    const bool classified = !row[1].is_null();
    sms_ready += classified && row[1].view() == "mobile";
    validated += classified;
    not_validated += !classified && !row[2].view().empty();
    no_website += !clean_leads::real_website(row[3].view());
    with_email += !row[4].view().empty();
  }
  json::Array series;
  // The map is ordered by day, which puts the oldest first. A day without leads has no entry, so
  // the series can be shorter than `days`.
  for (const auto& [day, n] : per_day) series.push_back(json::Object{{"d", day}, {"n", n}});
  return {{"leads", leads},
          {"sms_ready", sms_ready},
          {"validated", validated},
          {"not_validated", not_validated},
          {"no_website", no_website},
          {"with_email", with_email},
          {"searches", connection.scalar("SELECT COUNT(*) FROM jobs").integer()},
          {"areas", connection.scalar("SELECT COUNT(DISTINCT area_id) FROM coverage").integer()},
          {"niches", connection.scalar("SELECT COUNT(DISTINCT niche_key) FROM jobs").integer()},
          {"days", days},
          {"series", std::move(series)}};
}

json::Object coverage(sqlite::Connection& connection, const core::AreaData& areas,
                      std::string_view country, std::string_view niche_key) {
  const std::string code(country);
  const std::string key(niche_key);
  // Without a niche, an area searched for two niches with 30 and 20 codes counts once, as 30,
  // since the same codes may be in both; the areas of a region are then added up. With a niche,
  // its rows are summed directly.
  const text::Map<std::int64_t> done =
      key.empty()
          ? counts_by_region(connection.query(
                "SELECT region, SUM(n) c FROM (SELECT region, area_id, MAX(ncodes) n FROM "
                "coverage WHERE country=? GROUP BY region, area_id) GROUP BY region",
                code))
          : counts_by_region(connection.query(
                "SELECT region, SUM(ncodes) c FROM coverage WHERE country=? AND niche_key=? "
                "GROUP BY region",
                code, key));
  // The column is chosen from the supported codes, never taken from the request.
  const std::string column = code == "US" ? "l.state" : "l.region";
  const std::string leads_sql =
      "SELECT " + column + " r, COUNT(*) n FROM leads l JOIN jobs j ON j.id=l.job_id WHERE ";
  // The values are bound in the order of the question marks, the niche before the country. Both
  // are matched on the lead's job, not on the lead.
  const text::Map<std::int64_t> found =
      key.empty() ? counts_by_region(connection.query(leads_sql + "j.country=? GROUP BY r", code))
                  : counts_by_region(connection.query(
                        leads_sql + "j.niche_key=? AND j.country=? GROUP BY r", key, code));

  json::Object regions;
  std::int64_t touched = 0;
  const json::Value& by_region = json::member(areas.areas, code);
  if (by_region.is_object()) {
    for (const auto& entry : by_region.as_object()) {
      const std::string_view region = entry.key();
      const json::Value& record = entry.value();
      // Codes that are missing or not a number become 0, which the percentage below has to allow
      // for.
      const std::int64_t codes =
          number::truncate(json::to_real(json::member(record, "codes")).value_or(0));
      const std::int64_t covered = count_of(done, region);
      const std::int64_t leads = count_of(found, region);
      if (covered != 0 || leads != 0) ++touched;
      // 30 codes covered of 200 give 15.0, rounded to one decimal. With 0 codes the share is set
      // to 0 instead of dividing by zero.
      regions[region] = json::Object{
          {"name", json::member(record, "name")},
          {"codes", codes},
          {"done", covered},
          {"pct", codes == 0
                      ? json::Value(0)
                      : json::Value(number::round(
                            100.0 * static_cast<double>(covered) / static_cast<double>(codes), 1))},
          {"leads", leads}};
    }
  }
  // Taken before `regions` is moved into the result, after which its size would no longer be
  // reliable.
  const std::int64_t total = static_cast<std::int64_t>(regions.size());
  return {{"country", code},
          {"niche", key},
          {"regions", std::move(regions)},
          {"touched", touched},
          {"total", total}};
}

}  // namespace qm::leads
