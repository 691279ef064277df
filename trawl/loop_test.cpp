#include "trawl/loop.h"

#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/testing/clocks.h"
#include "trawl/adapters/providers/memory/memory.h"

namespace qm::trawl {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Time that moves only when the test moves it; a wait ends when its event is set or when the
// test has moved the time past it.
class ManualClock final : public Clock {
 public:
  WallTime now() const override { return WallTime{} + elapsed(); }
  Instant monotonic() const override { return Instant{} + elapsed(); }

  bool wait(const Event& event, Duration timeout) override {
    std::unique_lock lock(mutex_);
    const Duration deadline = elapsed_ + timeout;
    while (!event.is_set() && elapsed_ < deadline) {
      // The event has no way to wake this wait, so look again now and then.
      moved_.wait_for(lock, 5ms);
    }
    return event.is_set();
  }

  void advance(Duration duration) {
    std::lock_guard lock(mutex_);
    elapsed_ += duration;
    moved_.notify_all();
  }

 private:
  Duration elapsed() const {
    std::lock_guard lock(mutex_);
    return elapsed_;
  }

  mutable std::mutex mutex_;
  std::condition_variable moved_;
  Duration elapsed_{};
};

struct Text final : CsvRecord {
  explicit Text(std::string text) : value(std::move(text)) {}
  std::vector<std::string> CsvHeaders() const override { return {"value"}; }
  std::vector<std::string> CsvRow() const override { return {value}; }
  std::string value;
};

// A job whose attempts fail until `failures` of them have, and whose children are given.
struct TestJob final : Job {
  TestJob(std::string id, int priority = 0) {
    ID = std::move(id);
    Priority = priority;
  }

  ProcessResult Process(const Context&, trawl::Response& response) override {
    if (processFails) throw std::runtime_error("cannot read " + response.Body);
    return {std::make_shared<Text>(ID), children};
  }
  bool UseInResults() const override { return useInResults; }
  void SetResponse(trawl::Response response) override {
    kept.push_back(response.Error || processFails ? "failed" : "ok");
    Job::SetResponse(std::move(response));
  }

  std::vector<std::string> kept;   // each attempt's response as SetResponse got it
  int failures = 0;                // attempts that the fetcher fails
  int blocks = 0;                  // attempts, after those, that meet a block
  std::latch* together = nullptr;  // first attempts that must be under way at once
  bool processFails = false;
  bool useInResults = true;
  std::vector<JobPtr> children;
  std::atomic<int> attempts{0};
};

class TestFetcher final : public Fetcher {
 public:
  Response Fetch(const Context&, IJob& job) override {
    auto& test = dynamic_cast<TestJob&>(job);
    const int attempt = ++test.attempts;
    {
      std::lock_guard lock(mutex_);
      order_.push_back(job.GetID());
    }
    if (test.together && attempt == 1) test.together->arrive_and_wait();
    Response response;
    response.Body = job.GetID();
    if (attempt <= test.failures) {
      response.Error = std::make_exception_ptr(std::runtime_error("net::ERR_CONNECTION_RESET"));
    } else if (attempt <= test.failures + test.blocks) {
      response.Error = std::make_exception_ptr(Blocked("the page answered status 429"));
    } else {
      response.StatusCode = 200;
    }
    return response;
  }

  std::vector<std::string> order() {
    std::lock_guard lock(mutex_);
    return order_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> order_;
};

// The lines of a log, kept for the test.
struct Lines {
  logging::Logger logger{[this](std::string_view line) {
                           std::lock_guard lock(mutex);
                           text += line;
                         },
                         logging::Level::Debug};
  std::string get() {
    std::lock_guard lock(mutex);
    return text;
  }
  std::mutex mutex;
  std::string text;
};

// A loop on a test provider with a writer that collects the data.
struct Harness {
  explicit Harness(Clock& clock, std::shared_ptr<JobProvider> source = memory::NewProvider(),
                   LoopSettings settings = {})
      : provider(std::move(source)),
        loop(settings, *provider, fetcher, results, lines.logger, clock) {
    collector = std::jthread([this] {
      while (auto result = results.receive()) {
        std::lock_guard lock(mutex);
        written.push_back(dynamic_cast<const Text&>(*result->Data).value);
      }
    });
  }

  ~Harness() {
    stop();
    results.close();
  }

  void start() {
    running = std::async(std::launch::async, [this] { loop.Run(scope.context()); });
  }
  void stop() {
    scope.cancel();
    if (running.valid()) running.wait();
  }
  void push(JobPtr job) { provider->Push({}, std::move(job)); }

  bool ended(std::uint64_t jobs) {
    return test::eventually([&] {
      const LoopStats stats = loop.Stats();
      return stats.Succeeded + stats.Failed >= jobs;
    });
  }

  std::vector<std::string> data() {
    std::lock_guard lock(mutex);
    return written;
  }

  std::shared_ptr<JobProvider> provider;
  TestFetcher fetcher;
  ResultStream results;
  Lines lines;
  Loop loop;
  CancelScope scope;
  std::future<void> running;
  std::mutex mutex;
  std::vector<std::string> written;
  std::jthread collector;
};

TEST(Loop, TakesJobsByPriorityAndInOrderWithinOne) {
  test::FakeClock clock;
  Harness harness(clock);
  // Filed before the worker starts, so that the order is the queue's alone.
  for (auto [id, priority] : std::vector<std::pair<const char*, int>>{{"search-1", 2},
                                                                      {"place-1", 1},
                                                                      {"email-1", 0},
                                                                      {"search-2", 2},
                                                                      {"email-2", 0},
                                                                      {"low", 7},
                                                                      {"high", -3}}) {
    harness.push(std::make_shared<TestJob>(id, priority));
  }
  harness.start();
  ASSERT_TRUE(harness.ended(7));
  EXPECT_THAT(harness.fetcher.order(),
              ElementsAre("email-1", "email-2", "high", "place-1", "search-1", "search-2", "low"));
}

TEST(Loop, RetriesFailedAttemptsWithBackOff) {
  struct Case {
    const char* name;
    int failures;
    bool processFails;
    int maxRetries;
    RetryPolicy policy;
    Duration maxDelay;
    int attempts;
    bool succeeds;
    std::vector<Duration> waits;
  };
  const std::vector<Case> cases = {
      {"no failure", 0, false, 3, RetryPolicy::Backoff, 10s, 1, true, {}},
      {"fails, then succeeds", 2, false, 3, RetryPolicy::Backoff, 10s, 3, true, {1s, 2s}},
      {"the delay stops at its limit",
       4,
       false,
       5,
       RetryPolicy::Backoff,
       5s,
       5,
       true,
       {1s, 2s, 4s, 5s}},
      {"out of retries", 9, false, 2, RetryPolicy::Backoff, 10s, 3, false, {1s, 2s}},
      {"no retries", 1, false, 0, RetryPolicy::Backoff, 10s, 1, false, {}},
      {"immediate retries", 2, false, 2, RetryPolicy::Immediate, 10s, 3, true, {}},
      {"processing that fails is retried", 0, true, 1, RetryPolicy::Backoff, 10s, 2, false, {1s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeClock clock;
    Harness harness(clock);
    auto job = std::make_shared<TestJob>("job");
    job->failures = c.failures;
    job->processFails = c.processFails;
    job->MaxRetries = c.maxRetries;
    job->RetryPolicy = c.policy;
    job->MaxRetryDelay = c.maxDelay;
    harness.push(job);
    harness.start();
    ASSERT_TRUE(harness.ended(1));
    harness.stop();
    EXPECT_EQ(job->attempts, c.attempts);
    // Jobs that track their own end rely on one SetResponse after each attempt.
    std::vector<std::string> kept(c.attempts, "failed");
    if (c.succeeds) kept.back() = "ok";
    EXPECT_EQ(job->kept, kept);
    EXPECT_EQ(harness.loop.Stats().Succeeded, c.succeeds ? 1u : 0u);
    EXPECT_EQ(harness.loop.Stats().Retries, static_cast<std::uint64_t>(c.attempts - 1));
    EXPECT_EQ(clock.waits(), c.waits);
    const std::string log = harness.lines.get();
    if (c.succeeds) {
      EXPECT_THAT(harness.data(), ElementsAre("job"));
      EXPECT_THAT(log, Not(HasSubstr(R"("level":"error")")));
    } else {
      EXPECT_TRUE(harness.data().empty());
      EXPECT_THAT(log, HasSubstr(R"("level":"error")"));
      EXPECT_THAT(log, HasSubstr("error while processing job"));
      EXPECT_THAT(log, HasSubstr(c.processFails ? "cannot read job" : "net::ERR_CONNECTION_RESET"));
    }
  }
}

TEST(Loop, ABlockHoldsEveryJobBackAndLongerWhileTheSiteKeepsRefusing) {
  struct Case {
    const char* name;
    std::vector<int> blocks;  // of each job in turn, which has no retries
    std::vector<Duration> waits;
  };
  const std::vector<Case> cases = {
      {"one block", {1, 0}, {5s}},
      {"blocks in a row, then a success", {1, 1, 1, 0, 1, 0}, {5s, 10s, 20s, 5s}},
      {"the pause stops at its limit", {1, 1, 1, 1, 1, 1, 0}, {5s, 10s, 20s, 40s, 80s, 80s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeClock clock;
    Harness harness(clock);
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      auto job = std::make_shared<TestJob>("job" + std::to_string(i));
      job->blocks = c.blocks[i];
      harness.push(job);
    }
    harness.start();
    ASSERT_TRUE(harness.ended(c.blocks.size()));
    harness.stop();
    // Each wait is another job's: none retries.
    EXPECT_EQ(clock.waits(), c.waits);
    const std::string log = harness.lines.get();
    EXPECT_THAT(log, HasSubstr(R"("level":"warn")"));
    EXPECT_THAT(log, HasSubstr(R"("message":"the site refuses the run: every worker waits")"));
    EXPECT_THAT(log, HasSubstr(R"("duration":"5s")"));
    // The app counts a blocked job among the run's errors.
    EXPECT_THAT(log, HasSubstr(R"("level":"error")"));
    EXPECT_THAT(log, HasSubstr("the page answered status 429"));
  }
}

TEST(Loop, BlocksOfAttemptsUnderWayTogetherCountOnceAndARetryWaitsOutThePause) {
  test::FakeClock clock;
  Harness harness(clock, memory::NewProvider(), {.Concurrency = 2});
  std::latch together(2);
  auto first = std::make_shared<TestJob>("first");
  auto second = std::make_shared<TestJob>("second");
  for (const auto& job : {first, second}) {
    job->blocks = 1;
    job->together = &together;
  }
  second->MaxRetries = 1;
  harness.push(first);
  harness.push(second);
  harness.start();
  ASSERT_TRUE(harness.ended(2));
  harness.stop();
  // One pause of 5 s: the retry's own second of delay, then the rest of the pause.
  EXPECT_EQ(clock.waits(), (std::vector<Duration>{1s, 4s}));
  EXPECT_EQ(harness.loop.Stats().Succeeded, 1u);
  EXPECT_THAT(harness.data(), ElementsAre("second"));
}

TEST(Loop, RunsChildrenInOrderAndWritesOnlyDataForResults) {
  test::FakeClock clock;
  Harness harness(clock);
  auto parent = std::make_shared<TestJob>("search", 2);
  auto quiet = std::make_shared<TestJob>("quiet", 1);
  quiet->useInResults = false;
  parent->children = {std::make_shared<TestJob>("place-a", 1), quiet,
                      std::make_shared<TestJob>("place-b", 1)};
  harness.push(parent);
  harness.start();
  ASSERT_TRUE(harness.ended(4));
  EXPECT_THAT(harness.fetcher.order(), ElementsAre("search", "place-a", "quiet", "place-b"));
  EXPECT_THAT(harness.data(), ElementsAre("search", "place-a", "place-b"));
}

// A provider whose first streams fail, and whose pushes fail when told to.
class FlakyProvider final : public JobProvider {
 public:
  std::unique_ptr<JobStream> Jobs(const Context& context) override {
    if (failingStreams-- > 0) {
      struct Broken final : JobStream {
        JobPtr Next(const Context&) override { throw std::runtime_error("connection refused"); }
      };
      return std::make_unique<Broken>();
    }
    return queue->Jobs(context);
  }

  void Push(const Context& context, JobPtr job) override {
    ++pushes;
    if (job->GetID() == failPushOf) throw std::runtime_error("queue is full");
    queue->Push(context, std::move(job));
  }

  std::shared_ptr<JobProvider> queue = memory::NewProvider();
  std::atomic<int> failingStreams{0};
  std::atomic<int> pushes{0};
  std::string failPushOf;
};

TEST(Loop, AsksForNewJobsAfterTheProviderFails) {
  test::FakeClock clock;
  auto provider = std::make_shared<FlakyProvider>();
  provider->failingStreams = 2;
  Harness harness(clock, provider);
  harness.push(std::make_shared<TestJob>("job"));
  harness.start();
  ASSERT_TRUE(harness.ended(1));
  EXPECT_THAT(harness.data(), ElementsAre("job"));
  EXPECT_THAT(clock.waits(), ElementsAre(1s, 1s));
  const std::string log = harness.lines.get();
  EXPECT_THAT(log, HasSubstr(R"("level":"error","time")"));
  EXPECT_THAT(log, HasSubstr("error while getting jobs...going to wait a bit"));
  EXPECT_THAT(log, HasSubstr("connection refused"));
  EXPECT_THAT(log, HasSubstr("restarted job provider"));
}

TEST(Loop, AFailedPushFailsTheJobAndKeepsItsData) {
  test::FakeClock clock;
  auto provider = std::make_shared<FlakyProvider>();
  provider->failPushOf = "second";
  Harness harness(clock, provider);
  auto parent = std::make_shared<TestJob>("parent");
  parent->children = {std::make_shared<TestJob>("first"), std::make_shared<TestJob>("second"),
                      std::make_shared<TestJob>("third")};
  harness.push(parent);
  harness.start();
  // The parent fails, and its first child runs.
  ASSERT_TRUE(harness.ended(2));
  harness.stop();
  EXPECT_EQ(provider->pushes, 3);  // the parent, "first", and the "second" that failed
  EXPECT_THAT(harness.data(), ElementsAre("first"));
  EXPECT_EQ(harness.loop.Stats().Failed, 1u);
  const std::string log = harness.lines.get();
  EXPECT_THAT(log, HasSubstr("error while finishing job"));
  EXPECT_THAT(log, HasSubstr("queue is full: while pushing jobs"));
}

TEST(Loop, EndsWithItsContext) {
  test::FakeClock clock;
  Harness harness(clock, memory::NewProvider(), {.Concurrency = 4});
  harness.start();
  harness.stop();
  EXPECT_THROW(harness.running.get(), Canceled);
}

TEST(Loop, EndsAfterTheInactivityLimitCountingOnlySuccesses) {
  ManualClock clock;
  Harness harness(clock, memory::NewProvider(), {.Concurrency = 2, .ExitOnInactivity = 3min});
  harness.start();
  harness.push(std::make_shared<TestJob>("at 0"));
  ASSERT_TRUE(harness.ended(1));
  clock.advance(2min);
  harness.push(std::make_shared<TestJob>("at 2"));
  ASSERT_TRUE(harness.ended(2));
  // Four minutes after the first success but two after the last: still running.
  clock.advance(2min);
  harness.push(std::make_shared<TestJob>("at 4"));
  ASSERT_TRUE(harness.ended(3));
  // A failure is no activity.
  clock.advance(2min);
  auto failing = std::make_shared<TestJob>("fails at 6");
  failing->failures = 1;
  harness.push(failing);
  ASSERT_TRUE(harness.ended(4));
  EXPECT_EQ(harness.running.wait_for(0s), std::future_status::timeout);
  clock.advance(1min);
  ASSERT_TRUE(
      test::eventually([&] { return harness.running.wait_for(0s) == std::future_status::ready; }));
  EXPECT_NO_THROW(harness.running.get());
  EXPECT_THAT(harness.data(), ElementsAre("at 0", "at 2", "at 4"));
  EXPECT_THAT(harness.lines.get(), HasSubstr("exiting due to inactivity"));
}

}  // namespace
}  // namespace qm::trawl
