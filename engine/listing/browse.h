// Loading Maps pages in a browser page and telling what they show.
#pragma once

#include <stdexcept>
#include <string>

#include "common/context.h"
#include "common/duration.h"
#include "common/json.h"
#include "trawl/browser.h"
#include "trawl/job.h"

namespace qm::listing {

inline constexpr Duration PAGE_TIMEOUT = 30s;     // a load, and the drawing of its content
inline constexpr Duration FEED_GROWTH_WAIT = 6s;  // the feed loads more within a few seconds
inline constexpr Duration SCRIPT_TIMEOUT = 10s;   // one script in the page
inline constexpr Duration WEBSITE_TIMEOUT = 15s;  // a company's own website
// A place page draws its details after its title: read it once a detail row is there, or once its
// pane has been still for PANE_QUIET, and at the latest after DETAILS_WAIT, with what it shows.
inline constexpr Duration DETAILS_WAIT = 10s;
inline constexpr Duration PANE_QUIET = 3s;

// The page refused to serve (status 5xx), or is not what was asked for. The job that met it fails
// its attempt and is retried later.
class PageRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The site refuses the run: status 429, or its page for suspected robots. The attempt fails, and
// every worker of the run holds back for a while (trawl::Blocked).
class PageBlocked : public trawl::Blocked {
 public:
  using trawl::Blocked::Blocked;
};

// What a Maps page shows once it is drawn.
enum class PageKind { Feed, Place, NoResults };

// Loads `url`, presses "Reject all" on a consent form, and waits until the page shows results, a
// place or the absence of results. Throws PageBlocked or PageRefused, and trawl::BrowserTimeout
// when the page shows none of these in time; the browser's own errors pass through.
PageKind LoadMapsPage(const Context& context, trawl::BrowserPage& page, const std::string& url,
                      trawl::Response& response);

// The selector table as the page scripts take it.
const json::Value& PageSelectors();

}  // namespace qm::listing
