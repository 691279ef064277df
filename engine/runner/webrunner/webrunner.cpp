#include "engine/runner/webrunner/webrunner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <thread>

#include <fmt/core.h>
#include <unistd.h>

#include "common/clock.h"
#include "common/error.h"
#include "common/files.h"
#include "common/scope_exit.h"
#include "common/text.h"
#include "engine/deduper/deduper.h"
#include "engine/exiter/exiter.h"
#include "engine/runner/capacity.h"
#include "engine/runner/filerunner/results.h"
#include "engine/runner/seededrun.h"
#include "engine/runner/seeds.h"
#include "engine/runner/stdlog.h"
#include "engine/tlmt/tlmt.h"
#include "engine/web/server.h"
#include "engine/web/sqlite/repo.h"
#include "trawl/trawlapp/trawlapp.h"

namespace qm::webrunner {
namespace {

namespace app = trawl::trawlapp;

// Status writes outlive the worker's context, so that a stopped engine still records them.
constexpr Duration STATUS_DEADLINE = 5s;

std::string durationText(Duration duration) {
  const double seconds = to_seconds(duration);
  const int hours = static_cast<int>(seconds / 3600);
  const int minutes = static_cast<int>(seconds / 60) % 60;
  const double rest = seconds - hours * 3600 - minutes * 60;
  std::string text;
  if (hours > 0) text += fmt::format("{}h", hours);
  if (hours > 0 || minutes > 0) text += fmt::format("{}m", minutes);
  return text + fmt::format("{}s", rest);
}

class AppRunner final : public TrawlRunner {
 public:
  explicit AppRunner(std::unique_ptr<app::TrawlApp> application) : app_(std::move(application)) {}
  void Start(const Context& context, std::vector<trawl::JobPtr> seeds) override {
    app_->Start(context, std::move(seeds));
  }
  void Stop() override { app_->Stop(); }
  void Close() override { app_->Close(); }

 private:
  std::unique_ptr<app::TrawlApp> app_;
};

class WebRunner final : public runner::Runner {
 public:
  WebRunner(const runner::Config& config, std::shared_ptr<trawl::logging::Logger> logger,
            SetupTrawl setup)
      : cfg_(config), logger_(std::move(logger)) {
    if (cfg_.DataFolder.empty()) throw std::invalid_argument("data folder is required");
    std::filesystem::create_directories(cfg_.DataFolder);
    svc_ = std::make_shared<web::Service>(
        web::sqlite::New(std::filesystem::path(cfg_.DataFolder) / "jobs.db"), cfg_.DataFolder);
    srv_ = std::make_unique<web::Server>(svc_, cfg_.Addr, web::PageHostsFromEnvironment());
    setupTrawl_ = setup ? std::move(setup) : defaultSetupTrawl(cfg_, logger_);
    // A job left "working" belongs to an engine that was killed while it ran.
    for (web::Job job : svc_->SelectByStatus({}, web::StatusWorking)) {
      job.Status = web::StatusFailed;
      svc_->Update({}, job);
      runner::StdLog(fmt::format("job {} was cut off by an earlier stop and failed", job.ID));
    }
  }

  void Run(const Context& context) override {
    CancelScope group(context);
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto fail = [&](std::exception_ptr error) {
      std::lock_guard lock(failureMutex);
      if (!failure) failure = error;
      group.cancel();
    };
    {
      std::jthread server([&] {
        try {
          srv_->Start(group.context());
        } catch (const std::exception&) {
          fail(std::current_exception());
        }
      });
      try {
        work(group.context());
      } catch (const std::exception&) {
        fail(std::current_exception());
      }
      group.cancel();
    }
    if (failure) std::rethrow_exception(failure);
    context.throw_if_done();
  }

  void Close() override {}

 private:
  void work(const Context& context) {
    while (Clock::system().sleep(context, 1s)) {
      const std::vector<web::Job> pending = svc_->SelectPending(context);
      for (const web::Job& found : pending) {
        if (context.done()) return;
        web::Job job = found;
        const Instant started = Clock::system().monotonic();
        std::exception_ptr error;
        try {
          scrapeJob(context, job);
        } catch (const std::exception&) {
          error = std::current_exception();
        }
        json::Object properties{{"job_count", job.Data.Keywords.size()},
                                {"duration", durationText(Clock::system().monotonic() - started)}};
        if (error) properties["error"] = message_of(error);
        try {
          tlmt::Telemetry().Send(context, tlmt::NewEvent("web_runner", properties));
        } catch (const std::exception&) {
        }
        if (error) {
          runner::StdLog(fmt::format("error scraping job {}: {}", job.ID, message_of(error)));
        } else {
          runner::StdLog(fmt::format("job {} scraped successfully", job.ID));
        }
      }
    }
  }

  void setStatus(web::Job& job, const std::string& status) {
    job.Status = status;
    CancelScope deadline(Context{}, STATUS_DEADLINE, Clock::system());
    svc_->Update(deadline.context(), job);
  }

  void failQuietly(web::Job& job) {
    try {
      setStatus(job, web::StatusFailed);
    } catch (const std::exception& error) {
      runner::StdLog(fmt::format("failed to update job status: {}", error.what()));
    }
  }

  void scrapeJob(const Context& context, web::Job& job) {
    job.Status = web::StatusWorking;
    svc_->Update(context, job);
    if (job.Data.Keywords.empty()) return setStatus(job, web::StatusFailed);

    Descriptor file;
    try {
      file = files::open_truncated(svc_->csvPath(job.ID));
    } catch (const std::exception&) {
      failQuietly(job);
      throw;
    }
    auto monitor = std::make_shared<exiter::Monitor>();
    std::unique_ptr<TrawlRunner> application;
    try {
      application = setupTrawl_(context, file, job, monitor);
    } catch (const std::exception&) {
      failQuietly(job);
      throw;
    }
    const ScopeExit closeApp([&] { application->Close(); });

    const std::string geo =
        !job.Data.Lat.empty() && !job.Data.Lon.empty() ? job.Data.Lat + "," + job.Data.Lon : "";
    auto seen = std::make_shared<deduper::Hashmap>();
    const double radius = job.Data.Radius > 0 ? job.Data.Radius : 10000;
    const bool extraReviews = cfg_.ExtraReviews || job.Data.ExtraReviews;
    std::vector<trawl::JobPtr> seeds;
    try {
      // The writer counts a place as done once it is in the file, so that the run does not end
      // while the last places are still on their way to it.
      const std::vector<runner::SeedOption> options{[&](runner::SeedSettings& settings) {
        settings.MapsURL = cfg_.MapsURL;
        settings.WriterManagedCompletion = true;
      }};
      seeds = runner::CreateSeedJobs(
          job.Data.FastMode, job.Data.Lang, text::join(job.Data.Keywords, "\n"), job.Data.Depth,
          job.Data.Email, geo, radius, job.Data.Zoom, seen, monitor, extraReviews, options);
    } catch (const std::exception&) {
      failQuietly(job);
      throw;
    }
    if (!seeds.empty()) {
      const int count = static_cast<int>(seeds.size());
      const int seconds = AllowedSeconds(job.Data, count);
      runner::StdLog(fmt::format("running job {} with {} seed jobs and {} allowed seconds", job.ID,
                                 count, seconds));
      try {
        runner::RunSeeded(
            context, *monitor,
            {.Seeds = count,
             .Deadline = std::chrono::seconds(seconds),
             .Start = [&](const Context& run) { application->Start(run, std::move(seeds)); },
             .Stop = [&] { application->Stop(); }});
      } catch (const Canceled&) {
      } catch (const DeadlineExceeded&) {
      } catch (const std::exception&) {
        failQuietly(job);
        throw;
      }
      // The engine is stopping: the job did not end by itself.
      if (context.done()) {
        failQuietly(job);
        context.throw_if_done();
      }
    }
    setStatus(job, web::StatusOK);
  }

  const runner::Config cfg_;
  const std::shared_ptr<trawl::logging::Logger> logger_;
  std::shared_ptr<web::Service> svc_;
  std::unique_ptr<web::Server> srv_;
  SetupTrawl setupTrawl_;
};

}  // namespace

int AllowedSeconds(const web::JobData& data, int seeds) {
  if (data.MaxTime <= Duration::zero()) {
    const long estimate = static_cast<long>(seeds) * data.Depth * 10 / 50;
    return estimate + 120 > 60 ? static_cast<int>(estimate + 120) : 60;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(data.MaxTime).count();
  return static_cast<int>(std::clamp<std::int64_t>(seconds, 180, std::numeric_limits<int>::max()));
}

SetupTrawl defaultSetupTrawl(const runner::Config& config,
                             std::shared_ptr<trawl::logging::Logger> logger) {
  return
      [config, logger](const Context&, const Descriptor& output, const web::Job& job,
                       std::shared_ptr<exiter::Monitor> monitor) -> std::unique_ptr<TrawlRunner> {
        app::Options options{app::WithConcurrency(config.Concurrency),
                             app::WithExitOnInactivity(3min), app::WithLogger(logger)};
        if (job.Data.FastMode) {
          options.push_back(app::WithStealth("firefox"));
        } else {
          options.push_back(app::WithJS({app::DisableImages(), app::Language(job.Data.Lang)}));
        }
        options = runner::AppendBrowserCapacityOptions(std::move(options), config);
        const std::vector<std::string>& proxies =
            !config.Proxies.empty() ? config.Proxies : job.Data.Proxies;
        if (!proxies.empty()) options.push_back(app::WithProxies(proxies));
        if (!config.DisablePageReuse) {
          options.push_back(app::WithPageReuseLimit(2));
          options.push_back(app::WithBrowserReuseLimit(200));
        }
        runner::StdLog(fmt::format("job {} has proxy: {}", job.ID, !proxies.empty()));
        auto writer = filerunner::NewResultsWriter({.File = Descriptor(::dup(output.get())),
                                                    .Sync = false,
                                                    .ExitMonitor = std::move(monitor)});
        return std::make_unique<AppRunner>(app::NewTrawlCoreApp(app::NewConfig({writer}, options)));
      };
}

std::unique_ptr<runner::Runner> New(const runner::Config& config,
                                    std::shared_ptr<trawl::logging::Logger> logger,
                                    SetupTrawl setup) {
  return std::make_unique<WebRunner>(config, std::move(logger), std::move(setup));
}

}  // namespace qm::webrunner
