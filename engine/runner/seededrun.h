// The run of a set of seed jobs that a completion monitor watches, as every run mode that scrapes
// seeds makes it.
#pragma once

#include <functional>

#include "common/clock.h"
#include "common/context.h"
#include "engine/exiter/exiter.h"

namespace qm::runner {

enum class SeededEnd {
  ByItself,   // for lack of activity
  Completed,  // every seed and every place it found is done
  Deadline,   // the time it was given is up
};

struct SeededRun {
  int Seeds = 0;
  Duration Deadline{};  // 0: none
  qm::Clock* Clock = &qm::Clock::system();
  // Runs the scrape under a context and returns when it has ended.
  std::function<void(const Context&)> Start;
  // Ends the scrape's jobs and leaves the writers' context alive, as a lack of activity does.
  std::function<void()> Stop;
};

// Starts `run` under `context`, the monitor watching it. Completion and the deadline end the run
// through Stop, never by ending `context`: the writers keep that one, and a run that ends by
// itself lets them save with all the time their saving takes. Throws what Start throws, the cause
// of `context` when that ended first.
SeededEnd RunSeeded(const Context& context, exiter::Exiter& monitor, const SeededRun& run);

}  // namespace qm::runner
