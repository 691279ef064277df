// Where workers take jobs from, and where seed and child jobs go.
#pragma once

#include <memory>

#include "common/context.h"
#include "trawl/job.h"

namespace qm::trawl {

// A worker's feed of jobs, which it uses from its own thread only.
class JobStream {
 public:
  virtual ~JobStream() = default;

  // Blocks until a job is there and gives it; it never ends for lack of jobs. Throws the
  // provider's error when it cannot give jobs any more (the worker then asks for a new stream),
  // and the cause of `context` when that ends first.
  virtual JobPtr Next(const Context& context) = 0;
};

// The job source. Any thread may use it.
class JobProvider {
 public:
  virtual ~JobProvider() = default;

  // A stream of jobs for one worker, valid until `context` ends. Jobs are handed out once.
  virtual std::unique_ptr<JobStream> Jobs(const Context& context) = 0;

  // Adds a job. Throws when it cannot, and the cause of `context` when that ends first.
  virtual void Push(const Context& context, JobPtr job) = 0;
};

}  // namespace qm::trawl
