// What the interface needs before the user composes a search: the countries with their regions
// and region groups, and the preset niches.
#pragma once

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "app/server/core/areas.h"
#include "common/json.h"

namespace qm::leads {

struct RegionGroup {
  std::string_view name;
  std::vector<std::string_view> regions;
};

// Per country, its region groups in order.
const std::vector<std::pair<std::string_view, std::vector<RegionGroup>>>& region_groups();

// The niches offered to every country, in this order.
inline constexpr std::array<std::string_view, 18> PRESETS = {
    "kitchen remodeler", "roofing contractor",  "plumber",
    "HVAC contractor",   "electrician",         "landscaper",
    "painter",           "pool service",        "tree service",
    "pressure washing",  "garage door repair",  "fence contractor",
    "cabinet maker",     "flooring contractor", "bathroom remodeler",
    "window installer",  "solar installer",     "pest control"};

// Country code → {"label", "name", "unit", "regions" (sorted by name), "groups"}, one per
// country of the area data, in its order.
json::Object countries(const core::AreaData& areas);

// Country code → the preset list, for each supported country.
json::Object presets();

}  // namespace qm::leads
