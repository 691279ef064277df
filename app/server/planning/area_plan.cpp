/*
 * Turns a search request into the list of postal areas left to search, and each area into a Maps
 * query. The connection form of plan_areas reads the covered ids through covered_ids, then hands
 * over to the other form, which walks the requested regions, sums the counts and sorts by weight.
 * Plan entries keep a pointer and a view into the area data and copy nothing until to_json builds
 * the six values that plan_file_text writes and query_text takes apart.
 */
#include "app/server/planning/area_plan.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace qm::planning {
namespace {

// The region's member of the area data, whose key outlives the request that names it.
const json::Object::value_type& region_record(const json::Object& areas, std::string_view country,
                                              std::string_view region) {
  const json::Value& regions = json::member(areas, country);
  // A country that is no object here ends in the same exception as an unknown region.
  if (regions.is_object()) {
    const json::Object& known = regions.get_object();
    const auto found = known.find(region);
    if (found != known.end() && found->value().is_object()) return *found;
  }
  throw std::out_of_range("no region " + std::string(region) + " in " + std::string(country));
}

std::string id_of(const json::Array& area) {
  return area.empty() ? std::string() : json::to_text(area[0]);
}

std::int64_t ncodes_of(const json::Array& area) {
  return area.size() > 3 ? static_cast<std::int64_t>(json::to_real(area[3]).value_or(0)) : 0;
}

}  // namespace

json::Array PlanEntry::to_json() const {
  json::Array entry = *area;
  entry.emplace_back(region);
  return entry;
}

text::Set covered_ids(sqlite::Connection& con, std::string_view key, std::string_view country,
                      std::span<const std::string> regions,
                      std::optional<std::int64_t> exclude_job) {
  text::Set ids;
  if (regions.empty()) return ids;
  std::string sql = "SELECT area_id FROM coverage WHERE niche_key=? AND country=? AND region IN (" +
                    sqlite::placeholders(regions.size()) + ")";
  sqlite::Values parameters = {key, country};
  parameters.insert(parameters.end(), regions.begin(), regions.end());
  if (exclude_job) {
    // Comparing NULL with <> gives NULL in SQL, so without the IS NULL test the rows that have no
    // job would drop out as well.
    sql += " AND (job_id IS NULL OR job_id<>?)";
    parameters.emplace_back(*exclude_job);
  }
  for (const sqlite::Row& row : con.query(sql, parameters)) ids.insert(row[0].text());
  return ids;
}

Plan plan_areas(const json::Object& areas, const SearchRequest& req, const text::Set& covered) {
  Plan plan;
  for (const std::string& code : req.regions) {
    const json::Object::value_type& member = region_record(areas, req.country, code);
    const std::string_view region = member.key();
    const json::Object& record = member.value().get_object();
    const json::Array& entries = json::elements(json::member(record, "areas"));
    // The totals are summed before covered areas are skipped, so they describe the whole selection
    // and not just what is left.
    plan.codes_total +=
        static_cast<std::int64_t>(json::to_real(json::member(record, "codes")).value_or(0));
    plan.areas_total += static_cast<std::int64_t>(entries.size());
    plan.todo.reserve(plan.todo.size() + entries.size());
    for (const json::Value& value : entries) {
      const json::Array& area = value.get_array();
      if (!covered.empty() && covered.contains(id_of(area))) {
        // The codes of a covered area count as done even when a re-scrape puts the area back into
        // the plan.
        plan.codes_done += ncodes_of(area);
        if (!req.rescrape) continue;
      }
      const double weight = area.size() > 4 ? json::to_real(area[4]).value_or(0) : 0;
      plan.todo.push_back({&area, region, weight});
    }
  }
  // The sort must be stable: areas of equal weight stay in the order of the requested regions,
  // then of the data.
  std::ranges::stable_sort(plan.todo, std::ranges::greater(), &PlanEntry::weight);
  plan.areas_done = static_cast<std::int64_t>(covered.size());
  return plan;
}

Plan plan_areas(sqlite::Connection& con, const json::Object& areas, const SearchRequest& req) {
  const text::Set covered =
      req.key.empty() ? text::Set() : covered_ids(con, req.key, req.country, req.regions);
  return plan_areas(areas, req, covered);
}

std::string plan_file_text(const Plan& plan) {
  json::Array entries;
  entries.reserve(plan.todo.size());
  for (const PlanEntry& entry : plan.todo) entries.emplace_back(entry.to_json());
  return json::write(entries, json::SPACED_ASCII);
}

std::string query_text(std::string_view niche, std::string_view country, const json::Array& entry) {
  // The region is read from index 5, which a bare five-value area lacks.
  if (entry.size() != 6) {
    throw std::invalid_argument(
        fmt::format("an area plan entry has {} values, not 6", entry.size()));
  }
  // Values go through to_text, so a postal code stored as the number 2000 reads the same as text.
  const std::string place = json::to_text(entry[1]);
  const std::string postal = json::to_text(entry[2]);
  const std::string region = json::to_text(entry[5]);
  if (country == "US" || country == "CA") {
    return fmt::format("{} in {}, {} {}", niche, place, region, postal);
  }
  if (country == "AU") return fmt::format("{} in {} {} {}", niche, place, region, postal);
  return fmt::format("{} in {} {}", niche, place, postal);
}

}  // namespace qm::planning
