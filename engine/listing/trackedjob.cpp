#include "engine/listing/trackedjob.h"

namespace qm::listing {

trawl::Response TrackedJob::BrowserActions(const Context& context, trawl::BrowserPage& page) {
  return browse(context, page);
}

trawl::ProcessResult TrackedJob::Process(const Context& context, trawl::Response& response) {
  try {
    return process(context, response);
  } catch (...) {
    failedProcessing_ = true;
    throw;
  }
}

bool TrackedJob::CheckResponse(const trawl::Response& response) const {
  if (response.Error) refused();
  return !response.Error;
}

void TrackedJob::SetResponse(trawl::Response response) {
  // The loop keeps each attempt's response here, and only while the run goes on.
  const bool failed = response.Error || failedProcessing_ || refused_;
  failedProcessing_ = false;
  refused_ = false;
  ++attempts_;
  Job::SetResponse(std::move(response));
  if (failed && attempts_ > MaxRetries && !gaveUp_) {
    gaveUp_ = true;
    gaveUp();
  }
}

}  // namespace qm::listing
