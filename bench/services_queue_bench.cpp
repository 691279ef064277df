// The database mode's queue with trivial jobs: four consumers take jobs as fast as the claims
// give them, on an empty table and on one that holds a million finished rows.
#include <atomic>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "common/encoding.h"
#include "engine/listing/placejob.h"
#include "engine/postgres/payload.h"
#include "engine/postgres/provider.h"
#include "tests/standins/postgres/postgres_server.h"

namespace qm::postgres {
namespace {

// Each consumer has a provider and a pool of its own; with two workers each, eight threads take
// jobs.
constexpr int CONSUMERS = 4;
constexpr int WORKERS_PER_CONSUMER = 2;
constexpr int JOBS = 20'000;

// Started by the first call and kept for all the runs, which is why BM_Claims empties the table
// itself.
standin::PostgresServer& server() {
  static standin::PostgresServer instance;
  return instance;
}

// Hex lets the encoded bytes stand inside the text of an SQL statement, where decode turns them
// back.
std::string trivialPayloadHex() {
  auto job = listing::NewPlaceJob("", "http://127.0.0.1:9/place/x", "", "", false, false);
  return encoding::to_hex(EncodeJob(*job).Bytes);
}

// `count` waiting rows, or finished ones, inserted in one statement.
void fill(const std::string& prefix, int count, const std::string& status) {
  // The values follow the table's column order. A prefix of "r0-" with count 3 gives the ids r0-1
  // to r0-3, each a microsecond later than the one before.
  server().psql(
      fmt::format("INSERT INTO gmaps_jobs SELECT '{}' || n, 1, 'place', decode('{}', 'hex'),"
                  " now() + n * interval '1 microsecond', '{}' FROM generate_series(1, {}) AS n",
                  prefix, trivialPayloadHex(), status, count));
}

void BM_Claims(benchmark::State& state) {
  const int finished = static_cast<int>(state.range(0));
  server().psql("TRUNCATE gmaps_jobs");
  if (finished > 0) fill("done-", finished, "queued");
  // Refreshes the planner's statistics after the bulk insert, before anything is timed.
  server().psql("VACUUM ANALYZE gmaps_jobs");
  auto pool = std::make_shared<Pool>(server().dsn());
  pool->SetMaxOpen(CONSUMERS * 2);
  int round = 0;
  std::int64_t taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new prefix for each round keeps the ids apart from those of earlier rounds, whose rows
    // stay in the table.
    fill(fmt::format("r{}-", round++), JOBS, "new");
    std::vector<std::shared_ptr<Provider>> consumers;
    for (int i = 0; i < CONSUMERS; ++i) {
      consumers.push_back(NewProvider(std::make_shared<Pool>(server().dsn())));
    }
    state.ResumeTiming();
    // Counts down over all workers. The one that takes the last job cancels the run, which ends
    // the waiting Next calls of the others with an exception.
    std::atomic<int> left = JOBS;
    CancelScope run;
    {
      // Leaving this block joins the threads, so they are done before the counter and the scope
      // they refer to go away.
      std::vector<std::jthread> workers;
      for (const auto& consumer : consumers) {
        for (int w = 0; w < WORKERS_PER_CONSUMER; ++w) {
          workers.emplace_back([&, consumer] {
            auto stream = consumer->Jobs(run.context());
            try {
              for (;;) {
                benchmark::DoNotOptimize(stream->Next(run.context()));
                if (--left == 0) run.cancel();
              }
            } catch (const std::exception&) {
            }
          });
        }
      }
    }
    taken += JOBS;
  }
  state.counters["jobs/s"] =
      benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kIsRate);
  // Inverting the rate gives seconds for ten jobs: 60,000 jobs in 30 seconds are 6,000 claims of
  // 0.005 seconds.
  state.counters["time a claim of 10"] = benchmark::Counter(
      static_cast<double>(taken) / 10, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Claims)
    ->Arg(0)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace qm::postgres
