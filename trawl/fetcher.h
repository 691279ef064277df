// What fetches jobs for the loop.
#pragma once

#include "common/context.h"
#include "trawl/job.h"

namespace qm::trawl {

// Any thread may fetch; each call serves one job.
class Fetcher {
 public:
  virtual ~Fetcher() = default;

  // One attempt at `job`. A failure is returned in Response::Error, never thrown, except the
  // cause of `context` when that ended.
  virtual Response Fetch(const Context& context, IJob& job) = 0;

  // Ends what the fetcher started (browsers, drivers, connections). Fetch must not run any more.
  virtual void Close() {}
};

}  // namespace qm::trawl
