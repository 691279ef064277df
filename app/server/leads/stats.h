// The dashboard's figures and the coverage map. Read only; database errors pass.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/server/core/areas.h"
#include "common/json.h"
#include "common/sqlite.h"

namespace qm::leads {

// Totals over all leads and jobs, and the leads created per day over the last `days` days
// (today counts as one), oldest first. A lead without a real company site (none, or a social or
// directory page) counts under no_website.
json::Object lead_stats(sqlite::Connection& connection, std::int64_t days);

// Per region of the country, in the area data's order, the postal codes covered for the niche
// (all niches for an empty key, each area once at its largest count) and the kept leads found
// there; American leads by their state, others by their region.
json::Object coverage(sqlite::Connection& connection, const core::AreaData& areas,
                      std::string_view country, std::string_view niche_key);

}  // namespace qm::leads
