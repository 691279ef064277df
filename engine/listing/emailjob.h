// The e-mail job: reads the company's own website for e-mail addresses and hands the place on.
// A website that fails, or is not http or https, costs the place its e-mail, never its row.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/exiter/exiter.h"
#include "engine/listing/completion.h"
#include "engine/listing/entry.h"
#include "engine/listing/trackedjob.h"

namespace qm::listing {

class EmailExtractJob final : public TrackedJob {
 public:
  std::shared_ptr<listing::Entry> Entry;
  bool WriterManagedCompletion = false;
  std::shared_ptr<exiter::Exiter> ExitMonitor;
  // For a job that fails for good, which only a browser that cannot give pages makes it do.
  std::shared_ptr<listing::CompletionTracker> CompletionTracker;
  std::string PlaceKey;

 protected:
  trawl::Response browse(const Context& context, trawl::BrowserPage& page) override;
  trawl::ProcessResult process(const Context& context, trawl::Response& response) override;
  void gaveUp() override;
};

std::shared_ptr<EmailExtractJob> NewEmailExtractJob(const std::string& parentID,
                                                    std::shared_ptr<Entry> entry);

// Whether the address is an absolute http or https URL.
bool IsWebURL(std::string_view address);

}  // namespace qm::listing
