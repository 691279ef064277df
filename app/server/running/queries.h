// The engine's query file of a job planned by areas.
#pragma once

#include <cstdint>

#include "common/sqlite.h"

namespace qm::core {
struct App;
}

namespace qm::running {

// Rewrites queries.txt in the job folder with one line "<query> #!# <area id>" for each area of
// the job's plan (areas.json) that is still to scrape, in plan order: areas that other jobs have
// covered are left out unless the job re-scrapes, and areas that the engine finished for this job
// always are. Sets queries_total to the plan's areas less those covered elsewhere, and commits
// `con`. Returns the number of lines. Throws for a missing or malformed plan, malformed regions
// and files that cannot be written.
std::int64_t prepare_queries(core::App& app, sqlite::Connection& con, const sqlite::Row& job);

}  // namespace qm::running
