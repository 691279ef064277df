// The database mode with real engines: a producer, three consumers on one queue, a consumer
// stopped midway and the server restarted while the consumers wait.
#include <csignal>
#include <set>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "common/encoding.h"
#include "common/text.h"
#include "engine/listing/placejob.h"
#include "engine/postgres/payload.h"
#include "tests/e2e/engine_harness.h"
#include "tests/standins/maps/maps_standin.h"
#include "tests/standins/postgres/postgres_server.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"

namespace qm::test {
namespace {

constexpr int PLACES_PER_QUERY = 10;
// How long a consumer goes without finishing a job before it ends. The test keeps them idle on
// purpose: a joining consumer waits for the stopped one's jobs and starts its browser, and the two
// wait while the server restarts and the producer runs, about 3 s on an idle machine and 8 s on a
// loaded one. It is also how long the test waits at its end for them to stop on their own.
constexpr const char* INACTIVITY = "60s";

// Non-overlapping queries: each starts its run of businesses far from the others'.
std::string queries(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    text += fmt::format("plumber in Town{} ~at={} ~count={} #!# Q{}\n", i, i * 100,
                        PLACES_PER_QUERY, i);
  }
  return text;
}

class DatabaseMode : public testing::Test {
 protected:
  long scalar(const std::string& sql) { return std::stol(server_.psql(sql)); }

  // The places that the queue holds a job for. A search that a stop interrupted while it pushed
  // its places runs again and pushes them again under new ids, so rows are not places.
  long queuedPlaces() {
    std::set<std::string> places;
    const std::string rows =
        server_.psql("SELECT encode(payload, 'hex') FROM gmaps_jobs WHERE payload_type = 'place'");
    for (const std::string_view row : text::split(rows, "\n")) {
      if (row.empty()) continue;
      const auto job = std::dynamic_pointer_cast<listing::PlaceJob>(
          postgres::DecodeJob("place", encoding::from_hex(row).value()));
      places.insert(job->InputID + " " + job->PlaceKey);
    }
    return static_cast<long>(places.size());
  }

  // Waits for the condition, at most `limit`.
  bool waitFor(const std::function<bool()>& condition, Duration limit = 180s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(200ms);
    }
    return condition();
  }

  void produce(const std::string& text) {
    producer_.write("queries.txt", text);
    ASSERT_EQ(
        producer_.run({"-dsn", server_.dsn(), "-produce", "-input", "queries.txt", "-depth", "5"}),
        process::ExitStatus{})
        << producer_.log();
  }

  trawl::playwright::testing::BrowserEnvironment browser_;
  MapsStandIn maps_{{"--feed-delay-ms", "40", "--render-delay-ms", "60"}};
  standin::PostgresServer server_;
  EngineFolder producer_{maps_.url()};
};

TEST_F(DatabaseMode, ThreeConsumersStoreEveryPlaceOnceThroughAStopAndARestart) {
  produce(queries(0, 6));
  EXPECT_EQ(scalar("SELECT count(*) FROM gmaps_jobs WHERE status = 'new'"), 6);
  // Producing the same file again adds nothing.
  produce(queries(0, 6));
  EXPECT_EQ(scalar("SELECT count(*) FROM gmaps_jobs"), 6);

  // Places reach the results table 50 at a time, or once a minute, and when a consumer stops;
  // the queue shows the progress.
  const auto waiting = [&] {
    return scalar("SELECT count(*) FROM gmaps_jobs WHERE status = 'new'");
  };
  std::vector<std::unique_ptr<EngineFolder>> folders;
  std::vector<std::unique_ptr<process::Child>> consumers;
  // What a failed wait shows: the queue by kind and state, and every consumer's log.
  const auto state = [&] {
    std::string shown;
    try {
      shown = server_.psql(
          "SELECT payload_type, status, count(*) FROM gmaps_jobs GROUP BY 1, 2 ORDER BY 1, 2");
    } catch (const std::exception& error) {
      shown = error.what();
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
      shown += fmt::format("\n--- consumer {} ---\n{}", i, folders[i]->log());
    }
    return shown;
  };
  const auto startConsumer = [&] {
    folders.push_back(std::make_unique<EngineFolder>(maps_.url()));
    consumers.push_back(folders.back()->start(
        {"-dsn", server_.dsn(), "-c", "2", "-exit-on-inactivity", INACTIVITY}));
  };
  // The first consumer has claimed jobs of its own when the others join and it is stopped.
  startConsumer();
  ASSERT_TRUE(waitFor([&] { return queuedPlaces() >= 15; })) << state();
  startConsumer();
  startConsumer();
  consumers[0]->signal(SIGTERM);
  const std::optional<process::ExitStatus> stopped = consumers[0]->wait_for(60s);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, process::ExitStatus{}) << folders[0]->log();
  EXPECT_TRUE(text::contains(folders[0]->log(), "gave unfinished jobs back to the queue"))
      << folders[0]->log();

  ASSERT_TRUE(waitFor([&] { return queuedPlaces() == 6 * PLACES_PER_QUERY && waiting() == 0; }))
      << state();

  // The two left wait on an empty queue; the server restarts under them, once both have found it
  // gone.
  const auto providerErrors = [&](int consumer) {
    const std::string log = folders[consumer]->log();
    std::size_t count = 0;
    for (std::size_t at = log.find("error while getting jobs"); at != std::string::npos;
         at = log.find("error while getting jobs", at + 1)) {
      ++count;
    }
    return count;
  };
  const std::size_t before[] = {providerErrors(1), providerErrors(2)};
  server_.stop();
  ASSERT_TRUE(
      waitFor([&] { return providerErrors(1) > before[0] && providerErrors(2) > before[1]; }, 60s))
      << state();
  server_.start();
  produce(queries(6, 3));
  const long all = 9 * PLACES_PER_QUERY;
  EXPECT_TRUE(waitFor([&] { return queuedPlaces() == all && waiting() == 0; })) << state();
  // Once the queue stays empty, the two end on their own and save what they hold.
  for (int i = 1; i < 3; ++i) {
    const std::optional<process::ExitStatus> status = consumers[i]->wait_for(120s);
    ASSERT_TRUE(status) << folders[i]->log();
    EXPECT_EQ(*status, process::ExitStatus{}) << folders[i]->log();
  }

  // Every place of every query, each once.
  EXPECT_EQ(scalar("SELECT count(*) FROM results"), all);
  EXPECT_EQ(scalar("SELECT count(DISTINCT (data->>'data_id', data->>'input_id')) FROM results"),
            all);
  EXPECT_EQ(scalar("SELECT count(DISTINCT data->>'input_id') FROM results"), 9);
  EXPECT_EQ(scalar("SELECT count(*) FROM gmaps_jobs WHERE status = 'new'"), 0);
  EXPECT_TRUE(text::contains(folders[1]->log() + folders[2]->log(), "restarted job provider"));
}

}  // namespace
}  // namespace qm::test
