// A job that knows when it failed for good, so that the completion monitor and the resume state
// can count it as ended. The loop makes at most 1 + MaxRetries attempts at a job; an attempt
// fails when its browsing or its processing fails.
#pragma once

#include "trawl/job.h"

namespace qm::listing {

class TrackedJob : public trawl::Job {
 public:
  trawl::Response BrowserActions(const Context& context, trawl::BrowserPage& page) final;
  trawl::ProcessResult Process(const Context& context, trawl::Response& response) final;

  // The replies are judged by browse and process themselves.
  bool CheckResponse(const trawl::Response& response) const override;

 protected:
  // One attempt. A failure is thrown or returned in Response::Error.
  virtual trawl::Response browse(const Context& context, trawl::BrowserPage& page) = 0;
  virtual trawl::ProcessResult process(const Context& context, trawl::Response& response) = 0;

  // Called once, after the last attempt failed; not when the run is ending. Jobs hold their
  // services by pointer, so this may be const.
  virtual void gaveUp() const {}

  // For an attempt that does not go through BrowserActions, as an HTTP fetch does not: counts it,
  // and reports whether it failed.
  void countAttempt(const Context& context, bool failedAttempt) const;

  // Whether the attempt under way is the last that the loop makes.
  bool lastAttempt() const { return attempts_ > MaxRetries; }

 private:
  void failed(const Context& context) const;

  mutable int attempts_ = 0;
  mutable bool gaveUp_ = false;
};

}  // namespace qm::listing
