// The browser capacity that the engine's settings ask for, as options of the scraping run: every
// run mode builds its run with these.
#pragma once

#include "engine/runner/config.h"
#include "trawl/trawlapp/config.h"

namespace qm::runner {

// Appends WithMaxPagesPerBrowser when MaxPagesPerBrowser is above 1 and WithBrowserPoolSize when
// BrowserPoolSize is above 0; the framework's defaults hold otherwise.
trawl::trawlapp::Options AppendBrowserCapacityOptions(trawl::trawlapp::Options options,
                                                      const Config& config);

}  // namespace qm::runner
