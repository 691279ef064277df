// The lead table of the interface: the kept leads, filtered, sorted and paged, with the facets
// that fill its state and category pickers.
#pragma once

#include "app/server/leads/filters.h"
#include "common/json.h"
#include "common/sqlite.h"

namespace qm::leads {

inline constexpr std::int64_t DEFAULT_PER = 50;

// {"total", "page", "per", "rows", "states", "categories"} for the parameters of GET /api/leads:
// the filters of lead_filters, `per` (10..200, default 50), `page` (1..1000000, default 1),
// `sort` (a key of the sort table, default id) and `dir` ("asc", else descending). Ties come
// newest first. The states facet honours `job` alone; the category facet `job` and `folder`, at
// most 300 categories, the most frequent first. Reads only; database errors pass.
json::Object list_leads(sqlite::Connection& connection, const core::Query& params);

}  // namespace qm::leads
