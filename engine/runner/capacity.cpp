/*
 * Appends browser capacity options only for settings above their thresholds, so 1 page and a pool
 * of 0 hand the given list back unchanged.
 */
#include "engine/runner/capacity.h"

namespace qm::runner {

trawl::trawlapp::Options AppendBrowserCapacityOptions(trawl::trawlapp::Options options,
                                                      const Config& config) {
  if (config.MaxPagesPerBrowser > 1) {
    options.push_back(trawl::trawlapp::WithMaxPagesPerBrowser(config.MaxPagesPerBrowser));
  }
  if (config.BrowserPoolSize > 0) {
    options.push_back(trawl::trawlapp::WithBrowserPoolSize(config.BrowserPoolSize));
  }
  return options;
}

}  // namespace qm::runner
