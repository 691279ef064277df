/*
 * Visits a company's website and adds the e-mail addresses found there to a copy of its place
 * record. browse fetches the page and turns most failures into a response without a body, from
 * which process then finds no addresses. gaveUp settles the counts for a job that never got that
 * far.
 */
#include "engine/listing/emailjob.h"

#include "common/url.h"
#include "common/uuid.h"
#include "engine/listing/browse.h"
#include "engine/listing/emails.h"

namespace qm::listing {

bool IsWebURL(std::string_view address) {
  const std::optional<url::Parts> parts = url::split(address);
  return parts && (parts->scheme == "http" || parts->scheme == "https") &&
         !url::split_authority(parts->authority).host.empty();
}

// `entry` must not be null. The monitor, the tracker, `PlaceKey` and `WriterManagedCompletion` are
// left for the caller to set.
std::shared_ptr<EmailExtractJob> NewEmailExtractJob(const std::string& parentID,
                                                    std::shared_ptr<listing::Entry> entry) {
  auto job = std::make_shared<EmailExtractJob>();
  job->ID = uuid::make_random();
  job->ParentID = parentID;
  // Read before the next line moves `entry` away.
  job->URL = entry->WebSite;
  job->Entry = std::move(entry);
  job->Priority = 0;
  // One retry, for a browser that went away under the page.
  job->MaxRetries = 1;
  job->RetryPolicy = trawl::RetryPolicy::Immediate;
  job->Timeout = 1min;
  return job;
}

trawl::Response EmailExtractJob::browse(const Context& context, trawl::BrowserPage& page) {
  trawl::Response response;
  response.URL = URL;
  if (!IsWebURL(URL)) return response;
  try {
    const trawl::PageResponse loaded =
        page.Goto(context, URL, WEBSITE_TIMEOUT, trawl::WaitUntil::DOMContentLoaded);
    response.URL = loaded.URL;
    response.StatusCode = loaded.Status;
    if (loaded.Status >= 200 && loaded.Status <= 299) {
      response.Body = page.Content(context, SCRIPT_TIMEOUT);
    }
  } catch (const trawl::BrowserClosed&) {
    // With MaxRetries at 1, a closed browser is thrown on while attempts() is 0; at 1 the place
    // goes on without addresses.
    if (context.done() || attempts() < MaxRetries) throw;
  } catch (const std::exception&) {
    // A run that is ending must not pass for a website without addresses.
    if (context.done()) throw;
  }
  return response;
}

trawl::ProcessResult EmailExtractJob::process(const Context& /*context*/,
                                              trawl::Response& response) {
  // A copy, so that the record the job holds stays unchanged.
  auto entry = std::make_shared<listing::Entry>(*Entry);
  entry->Emails = FindEmails(response.Body);
  if (ExitMonitor && !WriterManagedCompletion) ExitMonitor->IncrPlacesCompleted(1);
  return {.Data = std::move(entry), .Children = {}};
}

void EmailExtractJob::gaveUp() {
  if (ExitMonitor) ExitMonitor->IncrPlacesCompleted(1);
  if (CompletionTracker) CompletionTracker->PlaceFailed(PlaceKey);
}

}  // namespace qm::listing
