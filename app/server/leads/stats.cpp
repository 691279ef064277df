#include "app/server/leads/stats.h"

#include <string>

#include "app/server/leads/filters.h"
#include "common/number.h"
#include "common/text.h"

namespace qm::leads {
namespace {

text::Map<std::int64_t> counts_by_region(sqlite::Cursor rows) {
  text::Map<std::int64_t> counts;
  for (const sqlite::Row& row : rows) counts[row[0].text()] += row[1].integer();
  return counts;
}

std::int64_t count_of(const text::Map<std::int64_t>& counts, std::string_view region) {
  const auto found = counts.find(region);
  return found == counts.end() ? 0 : found->second;
}

}  // namespace

json::Object lead_stats(sqlite::Connection& connection, std::int64_t days) {
  json::Array series;
  for (const sqlite::Row& row :
       connection.query("SELECT substr(created_at, 1, 10) d, COUNT(*) n FROM leads "
                        "WHERE created_at >= date('now', ?, 'localtime') GROUP BY d ORDER BY d",
                        "-" + std::to_string(days - 1) + " days")) {
    series.push_back(json::Object{{"d", row[0].to_json()}, {"n", row[1].integer()}});
  }
  const sqlite::Row totals = *connection.first(
      "SELECT COUNT(*), TOTAL(line_type='mobile'), TOTAL(line_type IS NOT NULL), "
      "TOTAL(line_type IS NULL AND " +
      std::string(HAS_PHONE) +
      "), "
      "TOTAL(website IS NULL OR website='' OR " +
      std::string(SOCIAL_SITE_SQL) +
      "), "
      "TOTAL(email<>'') FROM leads");
  const auto total = [&](std::size_t column) { return totals[column].integer(); };
  return {{"leads", total(0)},
          {"sms_ready", total(1)},
          {"validated", total(2)},
          {"not_validated", total(3)},
          {"no_website", total(4)},
          {"with_email", total(5)},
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
      const std::int64_t codes =
          number::truncate(json::to_real(json::member(record, "codes")).value_or(0));
      const std::int64_t covered = count_of(done, region);
      const std::int64_t leads = count_of(found, region);
      if (covered != 0 || leads != 0) ++touched;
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
  const std::int64_t total = static_cast<std::int64_t>(regions.size());
  return {{"country", code},
          {"niche", key},
          {"regions", std::move(regions)},
          {"touched", touched},
          {"total", total}};
}

}  // namespace qm::leads
