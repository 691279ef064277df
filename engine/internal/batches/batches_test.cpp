/*
 * Runs the batch loop with batches of two and an interval of an hour, and checks what is saved and
 * which error comes out for several ways a run can end. A test sends titles into `results`, then
 * cancels `running` or sends data that is no place, and calls join() for the error that ended the
 * run. The loop's thread records saved titles and a failed last save under one mutex, while its
 * error is read only after the join.
 */
#include "engine/internal/batches/batches.h"

#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/event.h"

namespace qm::batches {
namespace {

using ::testing::ElementsAre;

// The batch loop on a thread of its own, saving titles; `save` is called inside each save.
class Loop {
 public:
  Loop(Duration grace, std::function<void(const Context&)> save)
      : save_(std::move(save)), thread_([this, grace] {
          try {
            Run<std::string>(
                running.context(), results, {.Size = 2, .Interval = 1h, .LastSaveDeadline = grace},
                {.Take = [](const listing::Entry& entry) { return std::optional(entry.Title); },
                 .Save =
                     [this](const Context& context, std::vector<std::string>& batch) {
                       // Titles are recorded only after `save_` returns, so a save that throws
                       // leaves its batch out of saved().
                       save_(context);
                       const std::lock_guard lock(mutex_);
                       saved_.insert(saved_.end(), batch.begin(), batch.end());
                     },
                 .LastSaveFailed =
                     [this](std::size_t count, const std::exception_ptr& error) {
                       const std::lock_guard lock(mutex_);
                       failed_ = {count, message_of(error)};
                     }});
          } catch (const std::exception&) {
            error_ = std::current_exception();
          }
        }) {}

  // A test that already joined has nothing left to stop. Otherwise the run is ended and joined
  // here, as destroying a joinable std::thread terminates the program.
  ~Loop() {
    if (!thread_.joinable()) return;
    results.close();
    running.cancel();
    thread_.join();
  }

  void send(const std::string& title) {
    auto entry = std::make_shared<listing::Entry>();
    entry->Title = title;
    results.send({nullptr, entry});
  }
  std::exception_ptr join() {
    // The join makes the thread's write of `error_` visible, so reading it needs no lock. It does
    // not end the run: the test must have done that first.
    thread_.join();
    return error_;
  }
  std::vector<std::string> saved() const {
    const std::lock_guard lock(mutex_);
    return saved_;
  }
  std::pair<std::size_t, std::string> failed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
  }

  trawl::ResultStream results;
  CancelScope running;

 private:
  std::function<void(const Context&)> save_;
  mutable std::mutex mutex_;
  std::vector<std::string> saved_;
  std::pair<std::size_t, std::string> failed_;
  std::exception_ptr error_;
  // Declared last, so that the members the thread uses are constructed before it starts.
  std::thread thread_;
};

TEST(Batches, ASaveThatTheRunsEndComesInFinishes) {
  Event saving;
  Loop loop(1h, [&](const Context& context) {
    saving.set();
    // Holds the save open until the run is cancelled. The save's own context must still be live
    // then, as its grace is an hour.
    loop.running.context().wait();
    EXPECT_FALSE(context.done());
  });
  loop.send("a");
  loop.send("b");
  saving.wait();
  loop.running.cancel();
  EXPECT_TRUE(caused_by<Canceled>(loop.join()));
  EXPECT_THAT(loop.saved(), ElementsAre("a", "b"));
}

TEST(Batches, TheBatchInHandIsSavedHoweverTheRunEnds) {
  {
    Loop loop(1h, [](const Context&) {});
    // One title does not fill a batch of two and the interval is an hour, so only the end of the
    // run can save it.
    loop.send("a");
    loop.results.close();
    loop.running.cancel();  // the stream may close before the loop sees the cancellation
    loop.join();
    EXPECT_THAT(loop.saved(), ElementsAre("a"));
  }
  {
    Loop loop(1h, [](const Context&) {});
    loop.send("a");
    struct NoPlace final : trawl::ResultData {};
    loop.results.send({nullptr, std::make_shared<NoPlace>()});
    EXPECT_EQ(message_of(loop.join()), "invalid data type");
    EXPECT_THAT(loop.saved(), ElementsAre("a"));
  }
}

TEST(Batches, ALastSaveThatFailsFailsTheRunThatEndsByCancellation) {
  // A cancelled run is how every run ends; lost places must not end it as a success.
  Loop loop(20ms, [](const Context& context) {
    context.wait();
    context.throw_if_done();
  });
  loop.send("a");
  loop.running.cancel();
  const std::exception_ptr error = loop.join();
  EXPECT_TRUE(caused_by<DeadlineExceeded>(error)) << message_of(error);
  EXPECT_TRUE(loop.saved().empty());
}

TEST(Batches, ALastSaveThatFailsAtAnotherErrorIsReportedAndThatErrorKept) {
  Loop loop(1h, [](const Context&) { throw std::runtime_error("refused"); });
  loop.send("a");
  struct NoPlace final : trawl::ResultData {};
  loop.results.send({nullptr, std::make_shared<NoPlace>()});
  EXPECT_EQ(message_of(loop.join()), "invalid data type");
  // The count is 1 for the single title in hand, and the text is that of the save's exception.
  EXPECT_EQ(loop.failed(), std::make_pair(std::size_t{1}, std::string("refused")));
}

}  // namespace
}  // namespace qm::batches
