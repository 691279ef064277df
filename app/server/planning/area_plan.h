// The postal areas that a search still has to cover, and the Maps query of one area.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/server/planning/search.h"
#include "common/json.h"
#include "common/sqlite.h"
#include "common/text.h"

namespace qm::planning {

// Areas one job may plan; one more is refused.
inline constexpr std::size_t MAX_AREAS_PER_JOB = 45000;

// An area of the area data in a plan. It points into the area data, which must outlive it.
struct PlanEntry {
  const json::Array* area;  // [id, place, postal code, number of postal codes, weight]
  std::string_view region;
  double weight;

  // The area followed by its region: the six values of the area plan file.
  json::Array to_json() const;
};

struct Plan {
  std::vector<PlanEntry> todo;   // heaviest first; equal weights in region and data order
  std::int64_t codes_total = 0;  // postal codes of the selected regions
  std::int64_t codes_done = 0;   // of these, in areas that coverage holds
  std::int64_t areas_total = 0;
  std::int64_t areas_done = 0;  // area ids that coverage holds for the selection
};

// The area ids that coverage holds for the niche key in these regions; rows recorded by
// `exclude_job` do not count. Runs no query for no regions. Throws sqlite::DatabaseError.
text::Set covered_ids(sqlite::Connection& con, std::string_view key, std::string_view country,
                      std::span<const std::string> regions,
                      std::optional<std::int64_t> exclude_job = std::nullopt);

// The plan of `req` over `areas` (country → region → record) when `covered` is done: covered
// areas stay out unless the request re-scrapes. Throws std::out_of_range for a region that the
// area data lacks.
Plan plan_areas(const json::Object& areas, const SearchRequest& req, const text::Set& covered);

// The same against the coverage table; no query for an empty niche key.
Plan plan_areas(sqlite::Connection& con, const json::Object& areas, const SearchRequest& req);

// The area plan file's content: the plan's areas as one JSON array, in ASCII on one line.
std::string plan_file_text(const Plan& plan);

// The Maps search of a plan entry of six values. Throws std::invalid_argument for another count.
std::string query_text(std::string_view niche, std::string_view country, const json::Array& entry);

}  // namespace qm::planning
