/*
 * Drives the queue worker one tick at a time on the calling thread, against a real database in a
 * temporary folder, and checks which areas end up in a job's query file. Results are read back
 * from the jobs row, from app.current and from the cancel flags. The worker tests take one job
 * through several states, so each tick builds on what the one before it left in the database.
 */
#include "app/server/running/worker.h"

#include <system_error>

#include <gmock/gmock.h>

#include "app/server/core/db.h"
#include "app/server/running/queries.h"
#include "app/server/running/test_fixture.h"
#include "common/env.h"
#include "common/files.h"
#include "common/sqlite.h"
#include "common/testing/clocks.h"

namespace qm::running {
namespace {

using ::testing::StartsWith;

TEST(Worker, NamesWhatTheUserCanDoAboutAFailedRun) {
  // The cases cover each group of phrases and the fallback. "Database is locked" has a capital to
  // show that matching ignores case, and ENOSPC relies on the system's own text, "No space left on
  // device".
  const std::vector<std::pair<std::exception_ptr, std::string>> cases = {
      {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "write")),
       "Your disk is full"},
      {std::make_exception_ptr(sqlite::OperationalError("database or disk is full")),
       "Your disk is full"},
      {std::make_exception_ptr(sqlite::OperationalError("Database is locked")),
       "Another program (antivirus"},
      {std::make_exception_ptr(sqlite::OperationalError("attempt to write a readonly database")),
       "Quillmoor can't write to its data folder."},
      {std::make_exception_ptr(std::invalid_argument("bad plan")),
       "Internal error: invalid_argument: bad plan"},
  };
  for (const auto& [error, text] : cases) {
    try {
      // Rethrowing the stored pointer keeps the exception's real type, which the last case needs:
      // its expected text contains the type name invalid_argument.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      EXPECT_THAT(run_failure_text(e), StartsWith(text)) << e.what();
    }
  }
}

TEST(Worker, PicksTheOldestDueJobAndQueuesAgainWhatWasLeftRunning) {
  test::FastClock clock(100);
  fixture::TestApp t(clock);
  // An older job waiting for a later retry, and one left running by a tick that failed.
  const std::int64_t later = t.add_job({{"retry_at", "2999-01-01 00:00:00"}});
  // This job has the higher id, so the tick may choose it only because the older one is not due
  // until 2999.
  const std::int64_t left = t.add_job({{"status", "running"}, {"mode", "legacy"}});
  files::replace(t.app.jobs_dir / ".simulate_offline", "");
  // The tick first turns the running job back to queued with the reason auto_continue, then picks
  // it and finds the machine offline. The pause overwrites that reason, so "offline" proves that
  // both steps happened.
  worker_tick(t.app);
  sqlite::Row row = t.job(left);
  EXPECT_EQ(row["status"].text(), "queued");
  EXPECT_EQ(row["stop_reason"].text(), "offline");
  EXPECT_EQ(t.job(later)["stop_reason"].text(), "");

  // A failing run becomes a failed job with the worker's text: this one has no plan.
  std::filesystem::remove(t.app.jobs_dir / ".simulate_offline");
  env::set("KD_FAKE_ONLINE", "1");
  sqlite::Connection connection = core::db(t.app);
  connection.execute("UPDATE jobs SET mode='areas' WHERE id=?", left);
  connection.commit();
  // A cancel asked for while the run failed must not cancel the run after a Resume.
  t.app.cancel_flags.add(left);
  // The pause left the job queued without a retry time, so this tick takes it again at once.
  worker_tick(t.app);
  row = t.job(left);
  EXPECT_EQ(row["status"].text(), "failed");
  EXPECT_THAT(row["error"].text(), StartsWith("Internal error: "));
  // An empty current job means that the failed run neither shows as running nor holds off a quit.
  EXPECT_FALSE(t.app.current.snapshot().job);
  EXPECT_FALSE(t.app.cancel_flags.contains(left));
  EXPECT_EQ(t.job(later)["status"].text(), "queued");
}

TEST(Worker, PausesADueJobWhileTheDiskIsAlmostFullAndRunsItOnceThereIsRoom) {
  test::FastClock clock(100);
  fixture::TestApp t(clock);
  env::set("KD_FAKE_ONLINE", "1");
  const std::int64_t job = t.add_job({{"mode", "areas"}});
  // More than any disk holds, and more than the answer of a failing query.
  constexpr double FULL = 2e9;
  // The huge limit makes any real amount of free space count as too little. The disk is checked
  // before the connection and before the run, so the job stays queued.
  worker_tick(t.app, FULL);
  sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "queued");
  EXPECT_EQ(row["stop_reason"].text(), "disk");
  EXPECT_EQ(row["error"].text(), LOW_DISK_MSG);

  // With room again it runs: this job has no plan, so its run fails.
  worker_tick(t.app);
  row = t.job(job);
  EXPECT_EQ(row["status"].text(), "failed");
  EXPECT_THAT(row["error"].text(), StartsWith("Internal error: "));
}

TEST(Queries, LeaveOutWhatOthersCoveredAndWhatTheEngineFinished) {
  fixture::TestApp t;
  const std::int64_t other = t.add_job();
  const std::int64_t job = t.add_job();
  // Three areas, each in a different situation: another job covered US-TX-1, this job itself
  // covered US-TX-2, and the engine's resume file lists US-TX-3 as completed.
  files::replace(t.folder(job) / "areas.json",
                 R"([["US-TX-1","Austin","78701",1,9,"TX"],["US-TX-2","Austin","78702",1,8,"TX"],)"
                 R"(["US-TX-3","Austin","78703",1,7,"TX"]])");
  files::replace(t.folder(job) / "raw.csv.resume.json",
                 R"({"version": 1, "completed_inputs": ["US-TX-3"]})");
  sqlite::Connection connection = core::db(t.app);
  connection.execute(
      "INSERT INTO coverage VALUES ('plumber', 'US', 'TX', 'US-TX-1', 1, ?, 'x'), "
      "('plumber', 'US', 'TX', 'US-TX-2', 1, ?, 'x')",
      other, job);
  connection.commit();
  // Only US-TX-2 is left to run: coverage by the job itself does not exclude an area.
  EXPECT_EQ(prepare_queries(t.app, connection, t.job(job)), 1);
  EXPECT_EQ(files::read(t.folder(job) / "queries.txt"),
            "plumber in Austin, TX 78702 #!# US-TX-2\n");
  // The total still counts US-TX-3, which this job has finished, but not US-TX-1, which belongs to
  // the other job: 2 in all, 1 of them to run.
  EXPECT_EQ(t.job(job)["queries_total"].integer(), 2);

  // With rescrape set, other jobs' coverage no longer counts, so US-TX-1 returns: 2 to run and 3
  // in total. US-TX-3 stays out of the run, as the engine has completed it.
  connection.execute("UPDATE jobs SET rescrape=1 WHERE id=?", job);
  connection.commit();
  EXPECT_EQ(prepare_queries(t.app, connection, t.job(job)), 2);
  EXPECT_EQ(t.job(job)["queries_total"].integer(), 3);
}

}  // namespace
}  // namespace qm::running
