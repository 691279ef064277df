#include "trawl/trawlapp/trawlapp.h"

#include <mutex>
#include <thread>

#include "common/error.h"
#include "common/scope_exit.h"
#include "common/url.h"
#include "trawl/adapters/fetchers/jshttp/jshttp.h"
#include "trawl/adapters/fetchers/nethttp/nethttp.h"
#include "trawl/adapters/fetchers/stealth/stealth.h"
#include "trawl/adapters/providers/memory/memory.h"
#include "trawl/loop.h"

namespace qm::trawl::trawlapp {
namespace {

std::unique_ptr<Fetcher> makeFetcher(const Config& config, const Context& context,
                                     const logging::Logger& logger) {
  switch (config.Fetcher) {
    case FetcherKind::Browser: {
      jshttp::Options options;
      options.PagesPerBrowser = config.MaxPagesPerBrowser;
      options.PoolSize =
          config.BrowserPoolSize > 0
              ? config.BrowserPoolSize
              : (config.Concurrency + config.MaxPagesPerBrowser - 1) / config.MaxPagesPerBrowser;
      options.PageReuseLimit = config.PageReuseLimit;
      options.BrowserReuseLimit = config.BrowserReuseLimit;
      options.Headfull = config.Browser.Headfull;
      options.DisableImages = config.Browser.DisableImages;
      options.Language = config.Browser.Language;
      options.Proxies = config.Proxies;
      return jshttp::NewFetcher(context, options, logger);
    }
    case FetcherKind::Stealth:
      return stealth::NewFetcher(config.StealthPreset, config.Proxies);
    case FetcherKind::Http:
      break;
  }
  return nethttp::NewFetcher(config.Proxies);
}

// The first error of the run's tasks, which also ends the run.
class FirstError {
 public:
  explicit FirstError(CancelScope& run) : run_(run) {}

  void Set(std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = error;
    }
    run_.cancel(error);
  }

  std::exception_ptr Get() {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  CancelScope& run_;
  std::mutex mutex_;
  std::exception_ptr error_;
};

}  // namespace

TrawlApp::TrawlApp(Config config) : config_(std::move(config)) {}

TrawlApp::~TrawlApp() = default;

void TrawlApp::Start(const Context& context, std::vector<JobPtr> seeds) {
  Validate(config_);
  const std::shared_ptr<logging::Logger> logger =
      config_.Logger ? config_.Logger : std::make_shared<logging::Logger>();
  for (const std::string& proxy : config_.Proxies) {
    if (const auto parts = url::split(proxy)) {
      logger->AddSecret(url::split_authority(parts->authority).password);
    }
  }
  const std::shared_ptr<JobProvider> provider =
      config_.Provider ? config_.Provider : memory::NewProvider();
  const std::unique_ptr<Fetcher> fetcher = makeFetcher(config_, context, *logger);

  ResultStream results;
  CancelScope run(context);
  {
    std::lock_guard lock(stopMutex_);
    running_ = &run;
    if (stopped_) run.cancel();
  }
  const ScopeExit forget([&] {
    std::lock_guard lock(stopMutex_);
    running_ = nullptr;
  });
  FirstError firstError(run);
  std::vector<std::jthread> writers;
  for (const auto& writer : config_.Writers) {
    // Writers keep the caller's context, so that a run that ends by itself lets them save all.
    writers.emplace_back([&, writer] {
      try {
        writer->Run(context, results);
      } catch (const std::exception&) {
        firstError.Set(std::current_exception());
      }
    });
  }
  std::jthread seeding([&] {
    try {
      for (JobPtr& seed : seeds) provider->Push(run.context(), std::move(seed));
    } catch (const std::exception&) {
      if (!run.context().done()) firstError.Set(std::current_exception());
    }
  });

  Loop loop({.Concurrency = config_.Concurrency, .ExitOnInactivity = config_.ExitOnInactivity},
            *provider, *fetcher, results, *logger, *config_.Clock);
  try {
    loop.Run(run.context());
  } catch (const std::exception&) {
    // The run's end: its cause is the context's or a task's error, both reported below.
  }
  stats_ = loop.Stats();
  run.cancel();
  seeding.join();
  fetcher->Close();
  results.close();
  for (std::jthread& writer : writers) writer.join();

  // A writer that could not store what the run found fails the run, however the run ended.
  const std::exception_ptr error = firstError.Get();
  if (error && !caused_by<Canceled>(error)) std::rethrow_exception(error);
  context.throw_if_done();
  if (error) std::rethrow_exception(error);
}

void TrawlApp::Stop() {
  std::lock_guard lock(stopMutex_);
  stopped_ = true;
  if (running_) running_->cancel();
}

void TrawlApp::Close() {}

std::unique_ptr<TrawlApp> NewTrawlCoreApp(Config config) {
  return std::make_unique<TrawlApp>(std::move(config));
}

}  // namespace qm::trawl::trawlapp
