/*
 * Runs the engine against a job queue in PostgreSQL that many processes can share, either filling
 * the queue or working through it. New checks the run mode, and the DbRunner constructor then
 * connects and, for a consumer, builds the whole app around the provider, the source of its jobs,
 * and the result writer. Run either pushes seed jobs through that provider or starts the app, and
 * once the app has ended it returns the jobs still claimed. Provider and writer share one
 * connection pool.
 */
#include "engine/runner/databaserunner/databaserunner.h"

#include <iostream>
#include <iterator>

#include <fmt/core.h>

#include "common/files.h"
#include "engine/postgres/pg.h"
#include "engine/postgres/provider.h"
#include "engine/postgres/resultwriter.h"
#include "engine/runner/capacity.h"
#include "engine/runner/seeds.h"
#include "engine/tlmt/tlmt.h"
#include "trawl/trawlapp/trawlapp.h"

namespace qm::databaserunner {
namespace {

// The cap holds for the provider and the result writer together, since both work through the same
// pool.
constexpr std::size_t MAX_CONNECTIONS = 10;
constexpr Duration SAVE_INTERVAL = 60s;

namespace app = trawl::trawlapp;

std::shared_ptr<postgres::Pool> openPsqlConn(const std::string& dsn) {
  auto pool = std::make_shared<postgres::Pool>(dsn);
  // The ping makes a server that cannot be reached fail New, before an app is built or a seed is
  // pushed.
  pool->Ping({});
  pool->SetMaxOpen(MAX_CONNECTIONS);
  return pool;
}

void sendTelemetry(const Context& context, const std::string& name,
                   const json::Object& properties) {
  try {
    tlmt::Telemetry().Send(context, tlmt::NewEvent(name, properties));
  } catch (const std::exception&) {
    // Telemetry never stands in the way of a run.
  }
}

class DbRunner final : public runner::Runner {
 public:
  DbRunner(const runner::Config& config, std::shared_ptr<trawl::logging::Logger> logger)
      : cfg_(config),
        logger_(std::move(logger)),
        conn_(openPsqlConn(config.Dsn)),
        provider_(postgres::NewProvider(conn_, {postgres::WithLogger(logger_)})),
        produce_(config.ProduceOnly) {
    // A producer needs neither writer nor app. app_ stays null, which Close takes as the sign to
    // close the pool itself.
    if (produce_) return;
    auto writer = postgres::NewResultWriter(conn_, {.SaveInterval = SAVE_INTERVAL});
    app::Options options{app::WithConcurrency(cfg_.Concurrency), app::WithProvider(provider_),
                         app::WithExitOnInactivity(cfg_.ExitOnInactivityDuration),
                         app::WithLogger(logger_)};
    if (!cfg_.Proxies.empty()) options.push_back(app::WithProxies(cfg_.Proxies));
    // Fast mode wins over Debug: with both set, no browser options are passed, so no window is
    // asked for.
    if (cfg_.FastMode) {
      options.push_back(app::WithStealth("firefox"));
    } else if (cfg_.Debug) {
      options.push_back(
          app::WithJS({app::Headfull(), app::DisableImages(), app::Language(cfg_.LangCode)}));
    } else {
      options.push_back(app::WithJS({app::DisableImages(), app::Language(cfg_.LangCode)}));
    }
    options = runner::AppendBrowserCapacityOptions(std::move(options), cfg_);
    // A page serves 2 jobs and a browser context 200 pages, so a context is replaced after 400
    // jobs. With reuse disabled neither limit is set here, whereas the file run then passes a page
    // limit of 1.
    if (!cfg_.DisablePageReuse) {
      options.push_back(app::WithPageReuseLimit(2));
      options.push_back(app::WithBrowserReuseLimit(200));
    }
    app_ = app::NewTrawlCoreApp(app::NewConfig({writer}, options));
  }

  void Run(const Context& context) override {
    sendTelemetry(context, "databaserunner.Run", {});
    if (produce_) return produceSeedJobs(context);
    try {
      app_->Start(context, {});
    } catch (...) {
      // giveBack keeps its own exceptions to itself, so the rethrow below still carries the error
      // that ended the app. Without this call a failed run would skip the release.
      giveBack();
      throw;
    }
    giveBack();
  }

  void Close() override {
    if (app_) {
      app_->Close();
    } else {
      conn_->Close();
    }
  }

 private:
  // The workers have stopped and the writer has saved what it held.
  void giveBack() {
    try {
      // A count of zero is not logged: the consumer had nothing left to return.
      if (const long given = provider_->Release(); given > 0) {
        logger_->Info("gave unfinished jobs back to the queue", {{"count", json::Value(given)}});
      }
    } catch (const std::exception&) {
      logger_->Error("could not give unfinished jobs back to the queue",
                     {trawl::logging::ErrorField(std::current_exception())});
    }
  }

  void produceSeedJobs(const Context& context) {
    std::string queries;
    if (cfg_.InputFile == "stdin") {
      // Reads until the input ends, so with a terminal or an open pipe the producer waits here
      // before it pushes anything.
      queries.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
      queries = files::read(cfg_.InputFile);
    }
    const std::vector<runner::SeedOption> options{
        [&](runner::SeedSettings& settings) { settings.MapsURL = cfg_.MapsURL; }};
    // The two null arguments stand where the file run passes its deduper and its completion
    // monitor. A producer ends after the push and follows no job to its completion.
    const std::vector<trawl::JobPtr> seeds = runner::CreateSeedJobs(
        cfg_.FastMode, cfg_.LangCode, queries, cfg_.MaxDepth, cfg_.Email, cfg_.GeoCoordinates,
        cfg_.Radius, cfg_.Zoom, nullptr, nullptr, cfg_.ExtraReviews, options);
    // If a push throws, the run ends there with the earlier seeds already handed to the provider,
    // and neither the count nor the event below is sent.
    for (const trawl::JobPtr& seed : seeds) provider_->Push(context, seed);
    logger_->Info("pushed the seed jobs", {{"count", json::Value(seeds.size())}});
    sendTelemetry(context, "databaserunner.produceSeedJobs", {{"job_count", seeds.size()}});
  }

  // Members are initialised in the order of their declaration, whatever the constructor's list
  // says. provider_ is built from logger_ and conn_ and must stay below both; app_, declared last,
  // is destroyed first.
  const runner::Config cfg_;
  const std::shared_ptr<trawl::logging::Logger> logger_;
  const std::shared_ptr<postgres::Pool> conn_;
  const std::shared_ptr<postgres::Provider> provider_;
  const bool produce_;
  std::unique_ptr<app::TrawlApp> app_;
};

}  // namespace

std::unique_ptr<runner::Runner> New(const runner::Config& config,
                                    std::shared_ptr<trawl::logging::Logger> logger) {
  // Checked before the runner is made, so a wrong mode is refused without a connection.
  if (config.RunMode != runner::RunModeDatabase &&
      config.RunMode != runner::RunModeDatabaseProduce) {
    throw runner::InvalidRunMode(fmt::format("invalid run mode: {}", config.RunMode));
  }
  return std::make_unique<DbRunner>(config, std::move(logger));
}

}  // namespace qm::databaserunner
