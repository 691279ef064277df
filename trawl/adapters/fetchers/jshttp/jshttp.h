// The browser fetcher: jobs drive pages of Chromium through the Playwright driver.
//
// One driver process serves the fetcher; it launches one browser, in which a pool of browser
// contexts each hold up to PagesPerBrowser pages. A page serves PageReuseLimit jobs, and a
// context opens BrowserReuseLimit pages, before either is replaced. A browser that crashes or
// disappears is launched anew on the next fetch; the attempts that it failed are retried by the
// loop. The driver is installed on first use (see playwright/install.h).
//
// Close ends the browser and the driver, and removes the driver's temporary folder; a driver
// that does not end in time is killed with its process group.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "trawl/fetcher.h"
#include "trawl/logging/logger.h"

namespace qm::trawl::jshttp {

struct Options {
  int PoolSize = 1;         // browser contexts
  int PagesPerBrowser = 1;  // concurrent pages of a context
  int PageReuseLimit = 0;   // 0: no limit
  int BrowserReuseLimit = 0;
  bool Headfull = false;
  bool DisableImages = false;
  // The contexts take them in turn; credentials go to the browser, not to its command line.
  std::vector<std::string> Proxies;
};

// Starts nothing yet: the driver and the browser start with the first fetch. A fetch that cannot
// install or start them fails with the reason, and the reason is kept for the next fetches.
std::unique_ptr<Fetcher> NewFetcher(Options options, const logging::Logger& logger);

}  // namespace qm::trawl::jshttp
