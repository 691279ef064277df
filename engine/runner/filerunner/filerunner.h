// The file run: the searches of a query file, their places appended to a CSV results file. With
// -resume it continues an earlier run in the same folder: query lines recorded as finished are
// skipped, places already in the file are not written again, and a torn last record is cut off
// first. Without it the results file starts empty and a left-over resume file is removed.
#pragma once

#include <memory>

#include "engine/runner/config.h"
#include "engine/runner/runner.h"
#include "trawl/logging/logger.h"

namespace qm::filerunner {

// Reads the query file and, without -resume, empties the results file; throws what keeps the run
// from starting ("invalid query line …", a file that cannot be opened, runner::UsageError for
// settings that cannot go together). With -resume, Run first waits until no other engine writes
// the results file, or until its context ends, and then reads the resume state and the results
// ("unsupported resume state version: …").
std::unique_ptr<runner::Runner> New(const runner::Config& config,
                                    std::shared_ptr<trawl::logging::Logger> logger);

}  // namespace qm::filerunner
