#include "engine/runner/filerunner/filerunner.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/clock.h"
#include "common/error.h"
#include "common/files.h"
#include "common/scope_exit.h"
#include "engine/brindle/brindle.h"
#include "engine/deduper/deduper.h"
#include "engine/exiter/exiter.h"
#include "engine/runner/capacity.h"
#include "engine/runner/filerunner/results.h"
#include "engine/runner/filerunner/tracker.h"
#include "engine/runner/resume/resume.h"
#include "engine/runner/seededrun.h"
#include "engine/runner/seeds.h"
#include "engine/tlmt/tlmt.h"
#include "trawl/trawlapp/trawlapp.h"

namespace qm::filerunner {
namespace {

// A file run chooses its own reuse limits: a page serves 50 jobs, since a new page costs several
// reused ones, and a browser context is replaced after 10 pages (500 jobs), before it grows.
constexpr int PAGE_REUSE_LIMIT = 50;
constexpr int BROWSER_REUSE_LIMIT = 10;
constexpr Duration RESULTS_LOCK_POLL = 200ms;

using trawl::trawlapp::Option;

// Only a file on a disk can be synced: standard output may be a pipe or a terminal.
bool isRegularFile(const Descriptor& file) {
  struct stat status {};
  return ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode);
}

class FileRunner final : public runner::Runner {
 public:
  FileRunner(const runner::Config& config, std::shared_ptr<trawl::logging::Logger> logger)
      : config_(config), logger_(std::move(logger)) {
    if (config.Resume && !config.BrindleAPIKey.empty()) {
      throw runner::UsageError("-resume does not support Brindle output");
    }
    try {
      queries_ = files::read(config.InputFile);
    } catch (const std::exception&) {
      rethrow_as("cannot read the query file " + config.InputFile);
    }
    // Bad query lines and options are refused before any file is touched.
    runner::ParseQueryLines(queries_);
    trawl::trawlapp::NewConfig({NewResultsWriter({})}, appOptions());
    // With a Brindle key the places go to Brindle, and no results file is made.
    if (config.BrindleAPIKey.empty()) openResults();
  }

  void Run(const Context& context) override {
    if (config_.Resume && config_.BrindleAPIKey.empty()) openForResume(context);
    auto monitor = std::make_shared<exiter::Monitor>();
    auto seen = std::make_shared<deduper::Hashmap>();
    for (const std::string& key : existing_.Keys) seen->AddIfNotExists(context, key);
    std::vector<runner::SeedOption> options{[&](runner::SeedSettings& settings) {
      settings.MapsURL = config_.MapsURL;
      settings.CompletionTracker = tracker_;
      settings.DeriveIDs = config_.Resume;
      settings.WriterManagedCompletion = true;
      if (tracker_) {
        const std::set<std::string> done = tracker_->Completed();
        settings.IsCompleted = [done](const std::string& id) { return done.contains(id); };
      }
    }};
    std::vector<trawl::JobPtr> seeds =
        runner::CreateSeedJobs(config_.FastMode, config_.LangCode, queries_, config_.MaxDepth,
                               config_.Email, config_.GeoCoordinates, config_.Radius, config_.Zoom,
                               seen, monitor, config_.ExtraReviews, options);
    sendTelemetry(context, seeds.size());
    if (seeds.empty()) {
      logger_->Info("every query is done already");
      return;
    }
    std::shared_ptr<ResultsWriter> file;
    std::shared_ptr<trawl::ResultWriter> writer;
    if (!config_.BrindleAPIKey.empty()) {
      writer = brindlewriter::New(config_.BrindleAPIKey, {}, Clock::system(), monitor);
    } else {
      const bool onDisk = isRegularFile(results_);
      writer = file = NewResultsWriter({.File = std::move(results_),
                                        .WriteHeader = existing_.Empty,
                                        .Sync = onDisk,
                                        .Written = std::move(existing_.Keys),
                                        .Tracker = tracker_,
                                        .ExitMonitor = monitor});
    }
    auto app = trawl::trawlapp::NewTrawlCoreApp(trawl::trawlapp::NewConfig({writer}, appOptions()));
    // However the run ends, a failure too.
    const ScopeExit report([&] { logStatistics(app->Stats(), file.get()); });

    // A run that ends by itself leaves the writer's context alive: it saves what it holds with
    // all the time that takes, the retries of a Brindle export included.
    runner::SeededEnd end = runner::SeededEnd::ByItself;
    try {
      end = runner::RunSeeded(
          context, *monitor,
          {.Seeds = static_cast<int>(seeds.size()),
           .Start = [&](const Context& run) { app->Start(run, std::move(seeds)); },
           .Stop = [&] { app->Stop(); }});
    } catch (const Canceled&) {
      if (!context.done()) throw;
    }
    app->Close();
    logger_->Info(end == runner::SeededEnd::Completed ? "every query and place is done"
                                                      : "the run ended");
  }

  void Close() override {}

 private:
  void logStatistics(const trawl::LoopStats& jobs, const ResultsWriter* file) const {
    trawl::logging::Fields fields{{"succeeded", json::Value(jobs.Succeeded)},
                                  {"failed", json::Value(jobs.Failed)},
                                  {"retried", json::Value(jobs.Retries)}};
    // A Brindle export counts what it sent itself.
    if (file) fields.push_back({"places", json::Value(file->PlacesWritten())});
    logger_->Info("the run's jobs and places", fields);
  }

  void openResults() {
    const fs::path results = config_.ResultsFile;
    if (results == "stdout") {
      results_ = Descriptor(::dup(STDOUT_FILENO));
      return;
    }
    // With -resume, Run opens the results once no other engine writes them.
    if (config_.Resume) return;
    std::error_code ignored;
    fs::remove(resume::StatePath(results), ignored);
    results_ = files::open_truncated(results);
  }

  void openForResume(const Context& context) {
    const fs::path results = config_.ResultsFile;
    const fs::path statePath = resume::StatePath(results);
    lock_ = waitForResults(context, results);
    resume::State state = resume::Load(statePath);
    if (const std::uint64_t cut = RepairResults(results); cut > 0) {
      logger_->Warn("cut off an incomplete last record of the results file",
                    {{"file", json::Value(results.string())}, {"bytes", json::Value(cut)}});
    }
    existing_ = ReadExistingResults(results);
    results_ = files::open_for_append(results);
    tracker_ = std::make_shared<ResumeTracker>(statePath, std::move(state), existing_.Keys);
  }

  // An engine that its app lost (the app was killed before it could note the engine's id) may
  // still be appending to the results. Another engine on the same file waits for it to end, so
  // that the two never write at once and the resume state is whole when this one reads it.
  // A signal ends the wait, and the run, at once.
  Descriptor waitForResults(const Context& context, const fs::path& results) const {
    Descriptor file(::open(results.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!file)
      throw std::system_error(errno, std::generic_category(), "cannot open " + results.string());
    bool told = false;
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        throw std::system_error(errno, std::generic_category(), "cannot lock " + results.string());
      }
      if (!told) {
        logger_->Warn("another engine is still writing the results file; waiting for it to end",
                      {{"file", json::Value(results.string())}});
        told = true;
      }
      if (!Clock::system().sleep(context, RESULTS_LOCK_POLL)) context.throw_if_done();
    }
    return file;
  }

  std::vector<Option> appOptions() const {
    namespace app = trawl::trawlapp;
    std::vector<Option> options{app::WithConcurrency(config_.Concurrency),
                                app::WithExitOnInactivity(config_.ExitOnInactivityDuration),
                                app::WithLogger(logger_)};
    if (config_.FastMode) {
      options.push_back(app::WithStealth("firefox"));
    } else {
      std::vector<app::BrowserOption> browser{app::DisableImages(),
                                              app::Language(config_.LangCode)};
      if (config_.Debug) browser.push_back(app::Headfull());
      options.push_back(app::WithJS(std::move(browser)));
    }
    if (!config_.Proxies.empty()) options.push_back(app::WithProxies(config_.Proxies));
    options.push_back(app::WithPageReuseLimit(config_.DisablePageReuse ? 1 : PAGE_REUSE_LIMIT));
    options.push_back(app::WithBrowserReuseLimit(BROWSER_REUSE_LIMIT));
    return runner::AppendBrowserCapacityOptions(std::move(options), config_);
  }

  void sendTelemetry(const Context& context, std::size_t seeds) const {
    try {
      tlmt::Telemetry().Send(context, tlmt::NewEvent("run", {{"mode", "file"},
                                                             {"seeds", seeds},
                                                             {"concurrency", config_.Concurrency},
                                                             {"fast_mode", config_.FastMode}}));
    } catch (const std::exception&) {
      // Telemetry never stands in the way of a run.
    }
  }

  runner::Config config_;
  std::shared_ptr<trawl::logging::Logger> logger_;
  std::string queries_;
  Descriptor lock_;  // held for the whole run
  Descriptor results_;
  ExistingResults existing_;
  std::shared_ptr<ResumeTracker> tracker_;
};

}  // namespace

std::unique_ptr<runner::Runner> New(const runner::Config& config,
                                    std::shared_ptr<trawl::logging::Logger> logger) {
  return std::make_unique<FileRunner>(config, std::move(logger));
}

}  // namespace qm::filerunner
