// The fixed model of how many businesses a selection holds and how a search finds them. Pure
// functions of their arguments and the tables below; any thread may call them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "common/json.h"

namespace qm::planning {

// Basis texts: where a figure comes from.
inline constexpr std::string_view FROM_TABLE = "table";
inline constexpr std::string_view FROM_DEFAULT = "default";

// The same for the four countries.
inline constexpr int DEFAULT_DENSITY = 50;  // businesses per 100,000 people
inline constexpr double YIELD_GAMMA = 2.5;  // steepness of `curve`
inline constexpr double AREA_BASE = 1.5;    // businesses per area beyond the population share

// Thousands of people in a region; 0 for a region the table lacks. Throws std::invalid_argument
// for a country other than US, CA, GB and AU.
int population(std::string_view country, std::string_view region);

// The steepness of the yield curve in the country; throws as `population` does.
double yield_gamma(std::string_view country);

struct NicheDensity {
  int density;             // businesses per 100,000 people
  std::string_view basis;  // FROM_TABLE or FROM_DEFAULT
};

// The density of the longest niche fragment found in `key`, fragments such as "service" counting
// only when nothing more specific matches; DEFAULT_DENSITY when none does. Throws as
// `population` does.
NicheDensity niche_density(std::string_view country, std::string_view key);

// Businesses expected in a region at `dens` per 100,000 people, with AREA_BASE for each of its
// areas in `areas` (country → region → record). Throws as `population` does.
double region_total(const json::Object& areas, std::string_view country, std::string_view code,
                    double dens);

// Businesses found after searching `k` of `a_total` areas, heaviest first, when all of them hold
// `t_total`: 0 at k = 0, t_total from k = a_total on, and 0 when a_total ≤ 0.
double curve(double t_total, std::int64_t a_total, double gamma, double k);

// Result rows that one area's search yields at a scroll depth.
double rows_per_area_formula(int depth);

// The factor on the share of rows that become leads at a scroll depth: 1 at depth 6, more for
// shallower and less for deeper searches, which list more marginal places.
double depth_eff(int depth);

}  // namespace qm::planning
