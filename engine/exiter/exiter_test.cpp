/*
 * Drives the monitor by hand through its ways to end: all work done, its context cancelled, and
 * nothing to do at all.
 */
#include "engine/exiter/exiter.h"

#include <thread>

#include <gtest/gtest.h>

#include "common/event.h"

namespace qm::exiter {
namespace {

TEST(Exiter, CancelsOnceEverySeedAndEveryPlaceIsDone) {
  Monitor monitor;
  Event cancelled;
  monitor.SetSeedCount(2);
  monitor.SetCancelFunc([&] { cancelled.set(); });
  // Run blocks until the end, so it needs a thread of its own while the test moves the counts.
  std::jthread runner([&] { monitor.Run({}); });
  monitor.IncrPlacesFound(3);
  monitor.IncrSeedCompleted(1);
  // All 3 places are done, but only 1 of the 2 seeds, so the run must go on.
  monitor.IncrPlacesCompleted(3);
  monitor.IncrSeedCompleted(1);  // a search that failed for good counts too
  monitor.IncrPlacesFound(1);
  EXPECT_FALSE(cancelled.wait_for(50ms)) << "a place is still open";
  monitor.IncrPlacesCompleted(1);
  EXPECT_TRUE(cancelled.wait_for(10s));
}

TEST(Exiter, EndsWithItsContextWithoutCancelling) {
  Monitor monitor;
  bool cancelled = false;
  // This seed is never completed, so only the context can end Run.
  monitor.SetSeedCount(1);
  monitor.SetCancelFunc([&] { cancelled = true; });
  CancelScope scope;
  std::jthread runner([&] { monitor.Run(scope.context()); });
  scope.cancel();
  // The flag is a plain bool, and may be read only once the runner has ended.
  runner.join();
  EXPECT_FALSE(cancelled);
}

TEST(Exiter, ARunWithoutSeedsIsDoneAtOnce) {
  Monitor monitor;
  bool cancelled = false;
  monitor.SetCancelFunc([&] { cancelled = true; });
  // Zero of zero seeds and places are done, so this returns without a second thread to move the
  // counts.
  monitor.Run({});
  EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace qm::exiter
