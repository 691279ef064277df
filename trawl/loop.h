// The job loop: workers that take jobs from a provider, fetch them, retry failed attempts,
// process them, push their children and send their data to the result stream.
#pragma once

#include <cstdint>
#include <memory>

#include "common/clock.h"
#include "common/context.h"
#include "common/duration.h"
#include "trawl/fetcher.h"
#include "trawl/logging/logger.h"
#include "trawl/provider.h"
#include "trawl/writer.h"

namespace qm::trawl {

// After an attempt met a block (Blocked), no worker starts an attempt for BLOCK_PAUSE. Each block
// met by an attempt that began after the last pause was set doubles the next pause, up to
// MOST_BLOCK_PAUSE; attempts that were under way together count as one. A success brings the pause
// back to BLOCK_PAUSE.
inline constexpr Duration BLOCK_PAUSE = 5s;
inline constexpr Duration MOST_BLOCK_PAUSE = 80s;

struct LoopSettings {
  int Concurrency = 1;
  Duration ExitOnInactivity{};  // 0: the loop runs until its context ends
};

// Counts since the loop started; any thread may read them.
struct LoopStats {
  std::uint64_t Succeeded = 0;
  std::uint64_t Failed = 0;
  std::uint64_t Retries = 0;
};

class Loop {
 public:
  // The references must outlive the loop.
  Loop(LoopSettings settings, JobProvider& provider, Fetcher& fetcher, ResultStream& results,
       const logging::Logger& logger, Clock& clock);
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;
  ~Loop();

  // Runs the workers until `context` ends, when it throws the context's cause, or until no job
  // succeeded for ExitOnInactivity, when it returns. Either way every worker has stopped by then.
  // The result stream is left open: its owner closes it.
  //
  // A job is fetched and processed up to 1 + MaxRetries times; a failed attempt waits as the
  // job's RetryPolicy says, and a blocked one holds every worker back as well (BLOCK_PAUSE), which
  // is logged. A job whose last attempt failed is logged at error level, a blocked one too. After a
  // successful attempt its children are pushed one by one, and the first push that fails fails the
  // job; only then is its data sent, when UseInResults.
  void Run(const Context& context);

  LoopStats Stats() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm::trawl
