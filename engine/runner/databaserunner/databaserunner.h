// The database mode, for spreading a scrape over many machines through one PostgreSQL server.
//
// With -produce (run mode 3) the query file's lines ("stdin" for standard input) become search
// jobs in the table gmaps_jobs, and the run ends. Otherwise (run mode 2) the process is a
// consumer: it takes jobs from the table, pushes every job that they make back into it, and
// stores every place in the table results, until it is stopped or its inactivity limit ends it.
// A consumer that stops in order saves the places it holds and gives the jobs that it claimed
// and did not finish back to the queue.
#pragma once

#include <memory>

#include "engine/runner/config.h"
#include "engine/runner/runner.h"
#include "trawl/logging/logger.h"

namespace qm::databaserunner {

// Throws InvalidRunMode for a mode other than 2 and 3, and the database's error when it cannot
// be reached.
std::unique_ptr<runner::Runner> New(const runner::Config& config,
                                    std::shared_ptr<trawl::logging::Logger> logger);

}  // namespace qm::databaserunner
