// The place-page job: reads one place into an Entry, with its extra reviews when asked, and hands
// it on to an EmailExtractJob when e-mail addresses are wanted and the place has a website.
#pragma once

#include <memory>
#include <string>

#include "engine/exiter/exiter.h"
#include "engine/listing/completion.h"
#include "engine/listing/entry.h"
#include "engine/listing/trackedjob.h"

namespace qm::listing {

class PlaceJob final : public TrackedJob {
 public:
  std::string InputID;
  std::string PlaceKey;  // the identity that the search found the place by
  bool UsageInResults = true;
  bool ExtractEmail = false;
  bool ExtractExtraReviews = false;
  bool WriterManagedCompletion = false;

  std::shared_ptr<exiter::Exiter> ExitMonitor;
  std::shared_ptr<listing::CompletionTracker> CompletionTracker;

  bool UseInResults() const override { return UsageInResults; }

 protected:
  trawl::Response browse(const Context& context, trawl::BrowserPage& page) override;
  trawl::ProcessResult process(const Context& context, trawl::Response& response) override;
  void gaveUp() override;

 private:
  std::shared_ptr<Entry> entry_;
};

std::shared_ptr<PlaceJob> NewPlaceJob(const std::string& parentID, const std::string& link,
                                      const std::string& inputID, const std::string& placeKey,
                                      bool extractEmail, bool extractExtraReviews);

}  // namespace qm::listing
