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

#include "common/context.h"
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
  // The language of the pages, such as "en"; with the machine's region and time zone it makes the
  // browser's locale (playwright/presentation.h).
  std::string Language = "en";
  // The contexts take them in turn; credentials go to the browser, not to its command line, and
  // a socks5 proxy's to a relay on this machine (proxy/socks5relay.h), as Chromium cannot send
  // them.
  std::vector<std::string> Proxies;
};

// Installs the driver, and a browser when the machine has none, unless they are there; throws
// playwright::InstallError when it cannot. Starts no process yet: the driver and the browser
// start with the first fetch, and a fetch that cannot start them fails with the reason.
// `logger` must outlive the fetcher.
std::unique_ptr<Fetcher> NewFetcher(const Context& context, Options options,
                                    const logging::Logger& logger);

}  // namespace qm::trawl::jshttp
