#include "engine/listing/trackedjob.h"

namespace qm::listing {

void TrackedJob::countAttempt(const Context& context, bool failedAttempt) const {
  ++attempts_;
  if (failedAttempt) failed(context);
}

void TrackedJob::failed(const Context& context) const {
  if (context.done() || gaveUp_ || attempts_ <= MaxRetries) return;
  gaveUp_ = true;
  gaveUp();
}

trawl::Response TrackedJob::BrowserActions(const Context& context, trawl::BrowserPage& page) {
  ++attempts_;
  try {
    trawl::Response response = browse(context, page);
    if (response.Error) failed(context);
    return response;
  } catch (...) {
    failed(context);
    throw;
  }
}

trawl::ProcessResult TrackedJob::Process(const Context& context, trawl::Response& response) {
  try {
    return process(context, response);
  } catch (...) {
    failed(context);
    throw;
  }
}

bool TrackedJob::CheckResponse(const trawl::Response& response) const { return !response.Error; }

}  // namespace qm::listing
