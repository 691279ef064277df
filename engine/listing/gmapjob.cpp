/*
 * Turns one query into place jobs. browse loads the search page, scrolls the feed and leaves the
 * place links in links_; process then reduces them to distinct keys, lets FinishSearch choose
 * among these and makes one child for each index that it returns. The scripts that run in the page
 * take their selectors as the argument S, so none is written into them.
 */
#include "engine/listing/gmapjob.h"

#include <fmt/core.h>

#include "common/text.h"
#include "common/url.h"
#include "common/uuid.h"
#include "engine/listing/placejob.h"
#include "engine/listing/placelink.h"
#include "engine/listing/selectors.h"

namespace qm::listing {
namespace {

// Scrolls the feed to its bottom; gives {count, ended} as they were before the scroll.
constexpr std::string_view SCROLL_FEED_SCRIPT = R"((S) => {
  const feed = document.querySelector(S.feed);
  if (!feed) return { count: -1, ended: true };
  const count = feed.querySelectorAll(S.feedLink).length;
  const ended = feed.textContent.includes(S.endOfList);
  if (!ended) feed.scrollTop = feed.scrollHeight;
  return { count, ended };
})";

// True also when the feed is gone or shows its end, so that the wait stops at once instead of
// running out with nothing left to load.
constexpr std::string_view FEED_GREW_SCRIPT = R"(({S, n}) => {
  const feed = document.querySelector(S.feed);
  return !feed || feed.querySelectorAll(S.feedLink).length > n || feed.textContent.includes(S.endOfList);
})";

constexpr std::string_view FEED_LINKS_SCRIPT =
    R"((S) => Array.from(document.querySelectorAll(S.feed + ' ' + S.feedLink)).map((a) => a.href))";

}  // namespace

// The coordinates lose their spaces before the zoom is added: "39.7145, -104.9585" with zoom 15
// becomes "/@39.7145,-104.9585,15z". Without coordinates the zoom is not used.
std::string SearchURL(const std::string& mapsURL, const std::string& query,
                      const std::string& geoCoordinates, int zoom, const std::string& langCode) {
  std::string address = mapsURL + std::string(SELECTORS.SearchPath) + url::escape(query);
  if (!geoCoordinates.empty()) {
    address += fmt::format("/@{},{}z", text::replace_all(geoCoordinates, " ", ""), zoom);
  }
  return address + "?hl=" + url::escape(langCode);
}

std::shared_ptr<GmapJob> NewGmapJob(const GmapJobSettings& settings) {
  auto job = std::make_shared<GmapJob>();
  job->ID = settings.ID.empty() ? uuid::make_random() : settings.ID;
  job->InputID = settings.InputID;
  job->Query = settings.Query;
  job->MapsURL = settings.MapsURL;
  job->LangCode = settings.LangCode;
  job->MaxDepth = settings.MaxDepth;
  job->ExtractEmail = settings.ExtractEmail;
  job->ExtractExtraReviews = settings.ExtractExtraReviews;
  job->URL = SearchURL(settings.MapsURL, settings.Query, settings.GeoCoordinates, settings.Zoom,
                       settings.LangCode);
  job->Priority = 2;
  job->MaxRetries = 3;
  job->RetryPolicy = trawl::RetryPolicy::Backoff;
  job->MaxRetryDelay = 30s;
  job->Timeout = 5min;
  return job;
}

trawl::Response GmapJob::browse(const Context& context, trawl::BrowserPage& page) {
  // A retry may run browse again on the same job, and links of the failed attempt must not mix
  // with the new ones.
  links_.clear();
  trawl::Response response;
  const PageKind kind = LoadMapsPage(context, page, GetFullURL(), response);
  if (kind == PageKind::NoResults) return response;
  // The search can land on the page of a single place, which has no feed to scroll; the address
  // reached is then the only link.
  if (kind == PageKind::Place) {
    links_.push_back(response.URL);
    return response;
  }
  for (int depth = 0; depth < MaxDepth; ++depth) {
    const json::Value state =
        page.EvaluateExpression(context, SCROLL_FEED_SCRIPT, SCRIPT_TIMEOUT, PageSelectors(), true);
    // A missing feed reports ended as well, so the loop stops and the links are read as they are.
    if (json::is_set(json::member(state, "ended"))) break;
    const json::Value arg =
        json::Object{{"S", PageSelectors()}, {"n", json::member(state, "count")}};
    // The count was taken before the scroll, so growth means more than that number. No growth in
    // time ends the scrolling but does not fail the search.
    if (!page.WaitForFunction(context, FEED_GREW_SCRIPT, FEED_GROWTH_WAIT, arg)) break;
  }
  const json::Value links =
      page.EvaluateExpression(context, FEED_LINKS_SCRIPT, SCRIPT_TIMEOUT, PageSelectors(), true);
  for (const json::Value& link : json::elements(links)) {
    if (std::string text = json::to_text(link); IsPlaceLink(text))
      links_.push_back(std::move(text));
  }
  return response;
}

trawl::ProcessResult GmapJob::process(const Context& context, trawl::Response& /*response*/) {
  std::vector<std::string> keys;
  std::vector<const std::string*> links;
  text::Set mine;
  for (const std::string& link : links_) {
    std::string key = LinkKey(link);
    // Links with the same key lead to one place; the first is kept. keys and links grow together,
    // so one index serves both.
    if (!mine.insert(key).second) continue;
    keys.push_back(std::move(key));
    links.push_back(&link);
  }
  trawl::ProcessResult result;
  // This runs for an empty list of keys too, so a search without results is also handed to
  // FinishSearch.
  for (const std::size_t i :
       FinishSearch(context, ID, keys, Deduper.get(), ExitMonitor.get(), CompletionTracker.get())) {
    auto child = NewPlaceJob(ID, *links[i], InputID, keys[i], ExtractEmail, ExtractExtraReviews);
    child->WriterManagedCompletion = WriterManagedCompletion;
    child->ExitMonitor = ExitMonitor;
    child->CompletionTracker = CompletionTracker;
    result.Children.push_back(std::move(child));
  }
  return result;
}

// Only ExitMonitor hears of a search given up; FinishSearch is not called, so CompletionTracker
// gets no keys from it.
void GmapJob::gaveUp() {
  if (ExitMonitor) ExitMonitor->IncrSeedCompleted(1);
}

}  // namespace qm::listing
