#include "engine/postgres/resultwriter.h"

#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/testing/clocks.h"
#include "engine/listing/entry.h"
#include "tests/standins/postgres/postgres_server.h"

namespace qm::postgres {
namespace {

using ::testing::HasSubstr;

struct NoPlace final : trawl::ResultData {};

// The same n gives an equal place, which the table keeps once; different n give different titles
// and DataIDs.
std::shared_ptr<listing::Entry> place(int n) {
  auto entry = std::make_shared<listing::Entry>();
  entry->Title = "place " + std::to_string(n);
  entry->DataID = "0x" + std::to_string(n);
  entry->ID = "area-1";
  return entry;
}

class Results : public ::testing::Test {
 protected:
  // On the fake clock unless another is given.
  void start(qm::Clock* on = nullptr, std::shared_ptr<trawl::logging::Logger> logger = nullptr) {
    writer = NewResultWriter(pool, {.Clock = on ? on : &clock, .Logger = std::move(logger)});
    thread = std::thread([this] {
      // An exception that left the thread's function would end the whole process, so it is kept
      // here for the test to look at.
      try {
        writer->Run(running.context(), results);
      } catch (const std::exception&) {
        error = std::current_exception();
      }
    });
  }
  void send(trawl::DataPtr data) { results.send({nullptr, std::move(data)}); }
  // Returns once the writer has dealt with every place sent before: it takes this empty result
  // only then, and passes it over without looking at the clock.
  void settle() { results.send({nullptr, nullptr}); }
  // Closing the stream makes the writer save what it still holds and return. The error is read
  // only after the join, so it needs no lock.
  std::exception_ptr finish() {
    results.close();
    thread.join();
    return error;
  }
  long rows() { return std::stol(server.psql("SELECT count(*) FROM results")); }
  void waitForRows(long expected) {
    ASSERT_TRUE(test::eventually([&] { return rows() == expected; })) << rows();
  }
  void TearDown() override {
    // A failed ASSERT leaves the test early with the writer still running, and destroying a
    // joinable std::thread would end the process.
    if (thread.joinable()) finish();
  }

  standin::PostgresServer server;
  std::shared_ptr<Pool> pool = std::make_shared<Pool>(server.dsn());
  test::FakeClock clock;
  CancelScope running;
  std::shared_ptr<trawl::ResultWriter> writer;
  trawl::ResultStream results;
  std::exception_ptr error;
  std::thread thread;
};

TEST_F(Results, SavesBatchesOfFiftyAndTheRestWhenTheStreamCloses) {
  start();
  for (int i = 0; i < 120; ++i) send(place(i));
  // Two full batches of 50 are saved at once; the other 20 wait for the close, since the fake
  // clock never reaches the save interval.
  waitForRows(100);
  EXPECT_FALSE(finish());
  EXPECT_EQ(rows(), 120);
}

TEST_F(Results, SavesATrickleWhenAPlaceArrivesAMinuteAfterTheLastSave) {
  start();
  send(place(1));
  // The writer has to take each place before the clock moves on, so that the places arrive at 0,
  // 59 and 61 seconds.
  settle();
  clock.advance(59s);
  send(place(2));
  settle();
  EXPECT_EQ(rows(), 0);
  // 59 + 2 = 61 seconds have passed, more than the default 60, so place 3 brings about the save of
  // all three.
  clock.advance(2s);
  send(place(3));
  waitForRows(3);
}

TEST_F(Results, StoresPlacesWithoutTheirNulCharactersAndDropsRepeats) {
  start();
  auto entry = place(1);
  // The length is given because a plain C string would end at the NUL.
  entry->Title = std::string("Ac\0me", 5);
  entry->UserReviews = {{std::string("A\0nn", 4), "", 5, std::string("ok\0", 3), {}, ""}};
  entry->StreetViewURL = std::string("http://sv\0", 10);
  send(entry);
  for (int i = 0; i < 3; ++i) send(place(2));
  EXPECT_FALSE(finish());
  EXPECT_EQ(server.psql("SELECT data->>'title', data->'user_reviews'->0->>'Name' FROM results "
                        "ORDER BY id"),
            "Acme|Ann\nplace 2|\n");
}

TEST_F(Results, SavesTheBatchInHandWhenTheRunIsCancelled) {
  start(&Clock::system());
  for (int i = 0; i < 7; ++i) send(place(i));
  // The stream stays open and seven places fill no batch, so the cancelling alone must bring about
  // both the save and the end of the thread.
  running.cancel();
  thread.join();
  EXPECT_TRUE(caused_by<Canceled>(error));
  EXPECT_EQ(rows(), 7);
}

TEST_F(Results, SavesTheBatchBeforeStoppingAtAResultThatIsNoPlace) {
  start();
  send(place(1));
  send(std::make_shared<NoPlace>());
  EXPECT_EQ(message_of(finish()), "invalid data type");
  EXPECT_EQ(rows(), 1);
}

TEST_F(Results, SavesAgainOnANewConnectionWhileTheServerRestarts) {
  std::mutex mutex;
  std::string log;
  start(&Clock::system(), std::make_shared<trawl::logging::Logger>(
                              [&](std::string_view line) {
                                std::lock_guard lock(mutex);
                                log += line;
                              },
                              trawl::logging::Level::Info));
  for (int i = 0; i < 3; ++i) send(place(i));
  // The server goes down before the close asks for the first save, so that save must fail.
  server.stop();
  results.close();
  // The server returns only once a retry has been logged; otherwise the first try might succeed
  // and prove nothing.
  ASSERT_TRUE(test::eventually([&] {
    std::lock_guard lock(mutex);
    return log.find("saving the results again") != std::string::npos;
  }));
  server.start();
  thread.join();
  EXPECT_FALSE(error) << message_of(error);
  EXPECT_EQ(rows(), 3);
}

TEST_F(Results, GivesTheLastSaveOfAStoppedRunItsMinuteOfReconnecting) {
  test::FastClock fast(5);
  std::mutex mutex;
  int retries = 0;
  start(&fast, std::make_shared<trawl::logging::Logger>(
                   [&](std::string_view line) {
                     std::lock_guard lock(mutex);
                     if (line.find("saving the results again") != std::string_view::npos) {
                       ++retries;
                     }
                   },
                   trawl::logging::Level::Info));
  for (int i = 0; i < 3; ++i) send(place(i));
  settle();
  server.stop();
  running.cancel();
  // The seventh try comes more than 12 seconds after the first, as the writer's clock counts.
  ASSERT_TRUE(test::eventually(
      [&] {
        std::lock_guard lock(mutex);
        return retries >= 7;
      },
      30s));
  server.start();
  thread.join();
  EXPECT_TRUE(caused_by<Canceled>(error)) << message_of(error);
  EXPECT_EQ(rows(), 3);
}

TEST_F(Results, KnowsTheServersRefusalOfANulCharacter) {
  std::exception_ptr refusal;
  try {
    // In the raw string the backslash stays, so the server receives the JSON escape for NUL and
    // not a NUL byte.
    pool->Exec({}, "SELECT $1::jsonb", {Param::Text(R"({"a":"x\u0000"})")});
  } catch (const std::exception&) {
    refusal = std::current_exception();
  }
  EXPECT_TRUE(isJSONBNULByteError(refusal));
  std::exception_ptr other;
  try {
    // Broken JSON is refused for another reason and must not be taken for a NUL.
    pool->Exec({}, "SELECT $1::jsonb", {Param::Text("{")});
  } catch (const std::exception&) {
    other = std::current_exception();
  }
  EXPECT_TRUE(other);
  EXPECT_FALSE(isJSONBNULByteError(other));
  EXPECT_FALSE(isJSONBNULByteError(nullptr));
}

}  // namespace
}  // namespace qm::postgres
