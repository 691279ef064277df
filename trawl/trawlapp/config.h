// The configuration of a scraping run, made by NewConfig from result writers and options.
//
// An option changes the configuration or throws ConfigError; the first that throws ends
// NewConfig with its error. Texts of the errors are the users' to read.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/duration.h"
#include "trawl/logging/logger.h"
#include "trawl/provider.h"
#include "trawl/writer.h"

namespace qm::trawl::trawlapp {

class ConfigError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

enum class FetcherKind {
  Http,     // a plain HTTP client
  Browser,  // a headless browser, through the Playwright driver
  Stealth,  // an HTTP client that sends a named browser's headers
};

struct BrowserOptions {
  bool Headfull = false;        // a visible window
  bool DisableImages = false;   // browsers start with images turned off
  std::string Language = "en";  // of the pages, which the browser's locale follows
};

using BrowserOption = std::function<void(BrowserOptions&)>;

BrowserOption Headfull();
BrowserOption DisableImages();
BrowserOption Language(std::string language);

struct Config {
  int Concurrency = 1;
  int MaxPagesPerBrowser = 1;   // concurrent pages of one browser context
  int BrowserPoolSize = 0;      // browser contexts; 0 gives one per MaxPagesPerBrowser workers
  int PageReuseLimit = 0;       // jobs a page serves before it is replaced; 0 means no limit
  int BrowserReuseLimit = 0;    // pages a browser context opens before it is replaced; 0: no limit
  Duration ExitOnInactivity{};  // 0: no inactivity exit

  FetcherKind Fetcher = FetcherKind::Http;
  BrowserOptions Browser;
  std::string StealthPreset;
  // Each "scheme://[user:password@]host:port"; the fetchers take them in turn.
  std::vector<std::string> Proxies;

  std::vector<std::shared_ptr<ResultWriter>> Writers;
  // Absent: the in-memory priority queue.
  std::shared_ptr<JobProvider> Provider;

  std::shared_ptr<logging::Logger> Logger;  // absent: JSON lines on standard error
  qm::Clock* Clock = &qm::Clock::system();
};

// Throws ConfigError when a field breaks its rule: concurrency at least 1, browser pool size 0 or
// more, pages per browser at least 1, at least one result writer.
void Validate(const Config& config);

using Option = std::function<void(Config&)>;
using Options = std::vector<Option>;

// Starts from concurrency 1 and one page per browser, applies `options` in order, and validates.
Config NewConfig(std::vector<std::shared_ptr<ResultWriter>> writers, const Options& options = {});

// These three validate at once.
Option WithConcurrency(int n);
Option WithMaxPagesPerBrowser(int n);
Option WithBrowserPoolSize(int n);

// Throws "provider cannot be nil" for an absent provider.
Option WithProvider(std::shared_ptr<JobProvider> provider);

// Negative durations are refused.
Option WithExitOnInactivity(Duration duration);

Option WithJS(std::vector<BrowserOption> options = {});

// The only preset is "firefox".
Option WithStealth(std::string preset);

// Each must be an http, https or socks5 URL with a host and a port.
Option WithProxies(std::vector<std::string> proxies);

// Negative limits are refused.
Option WithPageReuseLimit(int n);
Option WithBrowserReuseLimit(int n);

// Seams for the embedding program and tests.
Option WithLogger(std::shared_ptr<logging::Logger> logger);
Option WithClock(Clock& clock);

}  // namespace qm::trawl::trawlapp
