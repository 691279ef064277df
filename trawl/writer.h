// Where results go.
#pragma once

#include "common/channel.h"
#include "common/context.h"
#include "trawl/job.h"

namespace qm::trawl {

// The engine's one unbuffered stream of results: a worker's send returns once a writer took it.
using ResultStream = Channel<Result>;

class ResultWriter {
 public:
  virtual ~ResultWriter() = default;

  // Takes results until the stream is closed, which happens when the engine stops, and returns
  // once all that it took is saved. It runs in a thread of its own, started once per run. An
  // engine that stops on its own leaves `context` alive so that the writer can save what it
  // holds; when `context` ends, the writer may stop early. Throwing ends the run with that error.
  virtual void Run(const Context& context, ResultStream& results) = 0;
};

}  // namespace qm::trawl
