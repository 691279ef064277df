/*
 * Checks the job queue from the outside: tests push jobs, read them back through streams, and
 * compare the status column as the server itself reports it. The fixture gives each test its own
 * server, a pool on it and a captured log. Providers made in one test share that pool and compete
 * for the same table. Two tests stop and restart the server to see errors surface and retries
 * succeed.
 */
#include "engine/postgres/provider.h"

#include <algorithm>
#include <set>
#include <thread>

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/files.h"
#include "common/testing/clocks.h"
#include "engine/listing/placejob.h"
#include "engine/listing/searchjob.h"
#include "engine/postgres/payload.h"
#include "tests/standins/postgres/postgres_server.h"

namespace qm::postgres {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::shared_ptr<listing::PlaceJob> placeJob(const std::string& id, int priority = 1) {
  auto job = listing::NewPlaceJob("", "http://127.0.0.1:9/place/" + id, "", "", false, false);
  job->ID = id;
  job->Priority = priority;
  return job;
}

// The pool is declared after the server because it is built from the server's dsn; it is also
// destroyed first.
class Queue : public ::testing::Test {
 protected:
  std::shared_ptr<Provider> provider(std::vector<ProviderOption> options = {}) {
    options.push_back(WithLogger(std::make_shared<trawl::logging::Logger>(
        [this](std::string_view line) {
          // Fetch threads and pushing threads log too, so the tests take the same mutex to read
          // the log.
          std::lock_guard lock(mutex);
          log += line;
        },
        trawl::logging::Level::Info)));
    return NewProvider(pool, options);
  }
  long count(const std::string& status) {
    return std::stol(
        server.psql("SELECT count(*) FROM gmaps_jobs WHERE status = '" + status + "'"));
  }

  standin::PostgresServer server;
  std::shared_ptr<Pool> pool = std::make_shared<Pool>(server.dsn());
  std::mutex mutex;
  std::string log;
};

TEST_F(Queue, KeepsOneRowAJobAndRefusesJobsWithoutAQueuedForm) {
  auto queue = provider();
  queue->Push({}, placeJob("a"));
  queue->Push({}, placeJob("a"));
  EXPECT_EQ(count("new"), 1);
  listing::SearchJob fast;
  // The job is encoded before anything is sent, so the refusal leaves the table as it was.
  EXPECT_THAT([&] { queue->Push({}, std::make_shared<listing::SearchJob>(fast)); },
              ::testing::ThrowsMessage<std::invalid_argument>(HasSubstr("invalid job type")));
  EXPECT_EQ(count("new"), 1);
}

TEST_F(Queue, ClaimsLowestPriorityFirstThenOldest) {
  auto queue = provider();
  for (const auto& [id, priority] : std::vector<std::pair<std::string, int>>{
           {"search-1", 2}, {"place-1", 1}, {"email-1", 0}, {"place-2", 1}, {"email-2", 0}}) {
    queue->Push({}, placeJob(id, priority));
  }
  // All five rows exist before the loop starts, so one claim of up to ten takes them and its
  // sorting alone sets the order: priorities 0, 0, 1, 1, 2, ties by age.
  CancelScope run;
  auto stream = queue->Jobs(run.context());
  std::vector<std::string> order;
  for (int i = 0; i < 5; ++i) order.push_back(stream->Next(run.context())->GetID());
  EXPECT_THAT(order, ElementsAre("email-1", "email-2", "place-1", "place-2", "search-1"));
  EXPECT_EQ(count("queued"), 5);
}

TEST_F(Queue, NeverGivesOneRowToTwoConsumers) {
  auto producer = provider();
  for (int i = 0; i < 300; ++i) producer->Push({}, placeJob("job-" + std::to_string(i)));
  CancelScope run;
  std::mutex taken;
  // A multiset counts deliveries and the set built at the end counts different ids, so a row
  // handed out twice makes the two differ.
  std::multiset<std::string> ids;
  std::vector<std::jthread> workers;
  std::vector<std::shared_ptr<Provider>> consumers{provider(), provider(), provider()};
  for (auto& consumer : consumers) {
    for (int w = 0; w < 2; ++w) {
      workers.emplace_back([&, consumer] {
        auto stream = consumer->Jobs(run.context());
        try {
          for (;;) {
            const std::string id = stream->Next(run.context())->GetID();
            std::lock_guard lock(taken);
            ids.insert(id);
            if (ids.size() == 300) run.cancel();
          }
        } catch (const Canceled&) {
        }
      });
    }
  }
  workers.clear();
  EXPECT_EQ(ids.size(), 300u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 300u);
}

TEST_F(Queue, SkipsAnUndecodableRowAndDeliversTheRestOfItsClaim) {
  auto queue = provider();
  queue->Push({}, placeJob("first"));
  // One row has a known type with a payload that does not decode, the other an unknown type; both
  // are claimed together with the two good rows.
  server.psql(
      "INSERT INTO gmaps_jobs VALUES ('broken', 1, 'place', '\\xa1'::bytea, now(), 'new'),"
      " ('odd', 1, 'review', '\\x00'::bytea, now(), 'new')");
  queue->Push({}, placeJob("last"));
  CancelScope run;
  auto stream = queue->Jobs(run.context());
  EXPECT_EQ(stream->Next(run.context())->GetID(), "first");
  EXPECT_EQ(stream->Next(run.context())->GetID(), "last");
  std::lock_guard lock(mutex);
  EXPECT_THAT(log, HasSubstr(R"("id":"broken")"));
  EXPECT_THAT(log, HasSubstr("invalid payload type: review"));
}

// The mappings of this process: a thread that ended and was never joined keeps its stack.
std::size_t mappings() {
  const std::string maps = files::read("/proc/self/maps");
  return static_cast<std::size_t>(std::count(maps.begin(), maps.end(), '\n'));
}

TEST_F(Queue, FetchesAgainAfterADatabaseError) {
  auto queue = provider();
  CancelScope run;
  auto stream = queue->Jobs(run.context());
  server.stop();
  EXPECT_THROW(stream->Next(run.context()), PgError);
  // A long outage asks for a new stream again and again, each with a loop of its own.
  const std::size_t before = mappings();
  for (int i = 0; i < 200; ++i) {
    stream = queue->Jobs(run.context());
    EXPECT_THROW(stream->Next(run.context()), PgError);
  }
  // If the 200 ended threads were left unjoined, each would hold at least one mapping, well past
  // the margin of 100.
  EXPECT_LT(mappings(), before + 100);
  server.start();
  queue->Push({}, placeJob("after"));
  stream = queue->Jobs(run.context());
  EXPECT_EQ(stream->Next(run.context())->GetID(), "after");
}

TEST_F(Queue, GivesBackWhatItClaimedAndDidNotFinish) {
  auto queue = provider();
  for (int i = 0; i < 15; ++i) queue->Push({}, placeJob(fmt::format("job-{:02}", i)));
  {
    CancelScope run;
    auto stream = queue->Jobs(run.context());
    stream->Next(run.context());  // finished once the next is asked for
    stream->Next(run.context());  // in hand when the run stops
    run.cancel();
  }
  // Claimed: at least the first ten; only the first is finished.
  const long given = queue->Release();
  // The first claim takes ten rows; less the finished one, at least nine come back. If the loop
  // also claimed the other five before the run stopped, it is 14.
  EXPECT_GE(given, 9);
  EXPECT_EQ(count("queued"), 1);
  EXPECT_EQ(count("new"), 14);
  // A finished row keeps its "queued" status, as the provider has no later state to give it.
  EXPECT_EQ(server.psql("SELECT id FROM gmaps_jobs WHERE status = 'queued'"), "job-00\n");
}

TEST_F(Queue, EndsAWaitingStreamWithItsContext) {
  auto queue = provider();
  CancelScope run;
  auto stream = queue->Jobs(run.context());
  // The queue is empty, so Next can only end through the context, whether the cancel comes before
  // or during its wait.
  std::jthread stopper([&] { run.cancel(); });
  EXPECT_THROW(stream->Next(run.context()), Canceled);
}

TEST_F(Queue, APoolAndAPushGetThroughARestartOfTheServer) {
  {
    std::vector<Pool::Lease> leases;
    // Three leases held at once force three connections, which then lie idle through the restart;
    // the four statements that follow outnumber them.
    for (int i = 0; i < 3; ++i) leases.push_back(pool->Acquire({}));
  }
  server.stop();
  server.start();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pool->Exec({}, "SELECT 1").Value(0, 0), "1");

  // A push while the server is away waits for it to come back.
  auto queue = provider();
  server.stop();
  std::exception_ptr failure;
  std::thread pushing([&] {
    try {
      queue->Push({}, placeJob("while-away"));
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
  });
  // Starting the server only after this message ensures that at least one try has failed.
  EXPECT_TRUE(test::eventually([&] {
    std::lock_guard lock(mutex);
    return log.find("pushing the job again") != std::string::npos;
  }));
  server.start();
  pushing.join();
  EXPECT_FALSE(failure) << message_of(failure);
  EXPECT_EQ(count("new"), 1);
}

}  // namespace
}  // namespace qm::postgres
