#include "engine/runner/seededrun.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "common/event.h"
#include "common/testing/clocks.h"
#include "engine/exiter/exiter.h"

namespace qm::runner {
namespace {

// A scrape that returns once it is stopped, or at once when told to end by itself.
struct Scrape {
  Event stopped;
  std::atomic<int> stops = 0;
  bool contextAlive = false;

  SeededRun run(std::function<void(const Context&)> body) {
    return {.Seeds = 1, .Start = std::move(body), .Stop = [this] {
              ++stops;
              stopped.set();
            }};
  }
};

TEST(SeededRun, EndsACompletedRunWithoutEndingTheWritersContext) {
  exiter::Monitor monitor;
  Scrape scrape;
  const SeededEnd end = RunSeeded({}, monitor, scrape.run([&](const Context& context) {
    monitor.IncrSeedCompleted(1);
    scrape.stopped.wait();
    scrape.contextAlive = !context.done();
  }));
  EXPECT_EQ(end, SeededEnd::Completed);
  EXPECT_TRUE(scrape.contextAlive);
  EXPECT_EQ(scrape.stops, 1);
}

TEST(SeededRun, EndsARunAtItsDeadlineTheSameWay) {
  exiter::Monitor monitor;
  Scrape scrape;
  test::FakeClock clock;
  SeededRun run = scrape.run([&](const Context& context) {
    scrape.stopped.wait();
    scrape.contextAlive = !context.done();
  });
  run.Deadline = 10min;
  run.Clock = &clock;
  EXPECT_EQ(RunSeeded({}, monitor, run), SeededEnd::Deadline);
  EXPECT_TRUE(scrape.contextAlive);
  EXPECT_EQ(scrape.stops, 1);
}

TEST(SeededRun, LeavesARunThatEndsByItselfOrByItsContextAlone) {
  exiter::Monitor monitor;
  Scrape scrape;
  SeededRun inactive = scrape.run([](const Context&) {});
  inactive.Deadline = 1h;
  EXPECT_EQ(RunSeeded({}, monitor, inactive), SeededEnd::ByItself);

  CancelScope engine;
  std::jthread signal([&] { engine.cancel(); });
  EXPECT_THROW(RunSeeded(engine.context(), monitor, scrape.run([](const Context& context) {
                 context.wait();
                 context.throw_if_done();
               })),
               Canceled);
  EXPECT_EQ(scrape.stops, 0);
}

}  // namespace
}  // namespace qm::runner
