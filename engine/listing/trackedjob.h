// A job that knows when it failed for good, so that the completion monitor and the resume state
// can count it as ended. The loop makes at most 1 + MaxRetries attempts at a job and keeps the
// response of each with SetResponse; an attempt fails when its fetch, its check or its processing
// fails.
#pragma once

#include "trawl/job.h"

namespace qm::listing {

class TrackedJob : public trawl::Job {
 public:
  trawl::Response BrowserActions(const Context& context, trawl::BrowserPage& page) final;
  trawl::ProcessResult Process(const Context& context, trawl::Response& response) final;
  void SetResponse(trawl::Response response) final;

  // The replies are judged by browse and process; this only passes on a failed fetch.
  bool CheckResponse(const trawl::Response& response) const override;

 protected:
  // One attempt. A failure is thrown or returned in Response::Error.
  virtual trawl::Response browse(const Context& context, trawl::BrowserPage& page) = 0;
  virtual trawl::ProcessResult process(const Context& context, trawl::Response& response) = 0;

  // Called once, after the last attempt failed; not when the run is ending.
  virtual void gaveUp() {}

  // For a CheckResponse of a subclass that refuses a reply.
  void refused() const { refused_ = true; }

  // The attempts made so far, the one under way not counted.
  int attempts() const { return attempts_; }

 private:
  int attempts_ = 0;
  bool failedProcessing_ = false;
  mutable bool refused_ = false;
  bool gaveUp_ = false;
};

}  // namespace qm::listing
