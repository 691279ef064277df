// The web mode (-web, or neither -input nor -dsn): the web server of engine/web, and a worker that
// every second takes the newest pending job, scrapes it into <data folder>/<job id>.csv and
// records how it ended. A job ends "ok" when its run ended by itself, by its deadline or once all
// its places were done, and "failed" otherwise, also when its results file cannot be made or the
// engine is stopped while it runs; jobs that a killed engine left "working" become "failed" when
// the mode starts again. Their partial results files stay.
#pragma once

#include <functional>
#include <memory>

#include "common/descriptor.h"
#include "engine/exiter/exiter.h"
#include "engine/runner/config.h"
#include "engine/runner/runner.h"
#include "engine/web/job.h"
#include "trawl/job.h"
#include "trawl/logging/logger.h"

namespace qm::webrunner {

// The scraping run of one job.
class TrawlRunner {
 public:
  virtual ~TrawlRunner() = default;
  virtual void Start(const Context& context, std::vector<trawl::JobPtr> seeds) = 0;
  // Ends the run's jobs and lets its writer finish, as TrawlApp::Stop does.
  virtual void Stop() = 0;
  virtual void Close() = 0;
};

// `monitor` hears from the writer of each place that is in `output`.
using SetupTrawl = std::function<std::unique_ptr<TrawlRunner>(
    const Context&, const Descriptor& output, const web::Job&,
    std::shared_ptr<exiter::Monitor> monitor)>;

// The run of a job with the framework, its places written as CSV to `output`.
SetupTrawl defaultSetupTrawl(const runner::Config& config,
                             std::shared_ptr<trawl::logging::Logger> logger);

// Throws "data folder is required", or what keeps the store or the server from starting.
std::unique_ptr<runner::Runner> New(const runner::Config& config,
                                    std::shared_ptr<trawl::logging::Logger> logger,
                                    SetupTrawl setup = nullptr);

// The seconds that a job may run: from its MaxTime (at least 180), or without one from its
// number of seeds and depth.
int AllowedSeconds(const web::JobData& data, int seeds);

}  // namespace qm::webrunner
