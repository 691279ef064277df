/*
 * Reads a place page into an Entry and settles how it is passed on. browse loads the page, reads
 * it a second time if its details were not yet drawn, and stores the Entry in entry_ as its last
 * step. process relies on that and gives the Entry out as its result or hands it to an e-mail job.
 * gaveUp reports a place that yielded nothing.
 */
#include "engine/listing/placejob.h"

#include "common/uuid.h"
#include "engine/listing/browse.h"
#include "engine/listing/emailjob.h"
#include "engine/listing/placepage.h"
#include "engine/listing/selectors.h"

namespace qm::listing {
namespace {

constexpr int MOST_REVIEW_SCROLLS = 30;

// Opens the Reviews tab and scrolls its list until it stops growing.
std::vector<Review> extraReviews(const Context& context, trawl::BrowserPage& page) {
  const std::string tab(SELECTORS.ReviewsTab);
  // A place without this tab simply has no extra reviews, so the wait is short and the result
  // empty.
  if (!page.WaitForSelector(context, tab, 2s, trawl::ElementState::Attached)) return {};
  page.Click(context, tab, SCRIPT_TIMEOUT);
  if (!page.WaitForSelector(context, std::string(SELECTORS.Review), SCRIPT_TIMEOUT,
                            trawl::ElementState::Attached)) {
    return {};
  }
  // SCROLL_REVIEWS_SCRIPT takes an object with S inside, while REVIEWS_SCRIPT below takes the
  // selectors themselves.
  const json::Value arg = json::Object{{"S", PageSelectors()}};
  for (int scroll = 0; scroll < MOST_REVIEW_SCROLLS; ++scroll) {
    const json::Value count =
        page.EvaluateExpression(context, SCROLL_REVIEWS_SCRIPT, SCRIPT_TIMEOUT, arg, true);
    const std::optional<double> shown = json::to_real(count);
    // The script gives -1 when there are no reviews or nothing that scrolls. Leaving the loop
    // still reads the reviews already shown.
    if (!shown || *shown < 0) break;
    const json::Value more = json::Object{{"S", PageSelectors()}, {"n", *shown}};
    if (!page.WaitForFunction(context, MORE_REVIEWS_SCRIPT, FEED_GROWTH_WAIT, more)) break;
  }
  return ReviewsFromPage(
      page.EvaluateExpression(context, REVIEWS_SCRIPT, SCRIPT_TIMEOUT, PageSelectors(), true));
}

}  // namespace

std::shared_ptr<PlaceJob> NewPlaceJob(const std::string& parentID, const std::string& link,
                                      const std::string& inputID, const std::string& placeKey,
                                      bool extractEmail, bool extractExtraReviews) {
  auto job = std::make_shared<PlaceJob>();
  job->ID = uuid::make_random();
  job->ParentID = parentID;
  job->URL = link;
  job->InputID = inputID;
  job->PlaceKey = placeKey;
  job->ExtractEmail = extractEmail;
  job->ExtractExtraReviews = extractExtraReviews;
  job->Priority = 1;
  job->MaxRetries = 3;
  job->RetryPolicy = trawl::RetryPolicy::Backoff;
  job->MaxRetryDelay = 30s;
  job->Timeout = 3min;
  return job;
}

trawl::Response PlaceJob::browse(const Context& context, trawl::BrowserPage& page) {
  // Clears what an earlier attempt left, so that entry_ is set only after a complete reading.
  entry_.reset();
  trawl::Response response;
  const PageKind kind = LoadMapsPage(context, page, GetFullURL(), response);
  if (kind != PageKind::Place) {
    throw PageRefused("the place page shows no place: " + response.URL);
  }
  json::Value raw = page.EvaluateExpression(context, PLACE_AND_REVIEWS_SCRIPT, SCRIPT_TIMEOUT,
                                            PageSelectors(), true);
  // "settled" tells whether the detail rows were there at the first reading; if so, that reading
  // is used and the wait is spared.
  if (!json::is_set(json::member(raw, "settled"))) {
    const json::Value settle =
        json::Object{{"S", PageSelectors()},
                     {"quiet", std::chrono::duration<double, std::milli>(PANE_QUIET).count()}};
    // A page that never settles is read as it stands when the wait runs out.
    page.WaitForFunction(context, PLACE_SETTLED_SCRIPT, DETAILS_WAIT, settle);
    raw = page.EvaluateExpression(context, PLACE_AND_REVIEWS_SCRIPT, SCRIPT_TIMEOUT,
                                  PageSelectors(), true);
  }
  auto entry = std::make_shared<Entry>(EntryFromPlacePage(raw, URL));
  // EntryFromPlacePage has already tried the name in the link, so an empty title here means that
  // neither source had one.
  if (entry->Title.empty()) throw PageRefused("the place page has no title: " + response.URL);
  // This clicks away to another tab, so it has to follow the reading of the place itself.
  if (ExtractExtraReviews) entry->UserReviewsExtended = extraReviews(context, page);
  entry->ID = InputID;
  entry_ = std::move(entry);
  return response;
}

trawl::ProcessResult PlaceJob::process(const Context& /*context*/, trawl::Response& /*response*/) {
  trawl::ProcessResult result;
  // The child shares this Entry and takes over the completion settings, so this job neither
  // returns data nor counts the place.
  if (ExtractEmail && IsWebURL(entry_->WebSite)) {
    UsageInResults = false;
    auto child = NewEmailExtractJob(ID, entry_);
    child->WriterManagedCompletion = WriterManagedCompletion;
    child->ExitMonitor = ExitMonitor;
    child->CompletionTracker = CompletionTracker;
    child->PlaceKey = PlaceKey;
    result.Children.push_back(std::move(child));
    return result;
  }
  UsageInResults = true;
  result.Data = entry_;
  // With WriterManagedCompletion the count is left alone here, so that the place is not counted at
  // this point.
  if (ExitMonitor && !WriterManagedCompletion) ExitMonitor->IncrPlacesCompleted(1);
  return result;
}

void PlaceJob::gaveUp() {
  // Counted whatever WriterManagedCompletion says, since a failed place gives no Entry from here.
  // The tracker is told the key that the search registered, not one read from the page.
  if (ExitMonitor) ExitMonitor->IncrPlacesCompleted(1);
  if (CompletionTracker) CompletionTracker->PlaceFailed(PlaceKey);
}

}  // namespace qm::listing
