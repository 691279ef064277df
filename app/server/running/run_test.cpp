// Job runs against the scripted engine, driven through the queue worker as the app drives them.
#include "app/server/running/run.h"

#include <atomic>
#include <functional>
#include <thread>

#include <fmt/core.h>
#include <gmock/gmock.h>

#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/running/area_files.h"
#include "app/server/running/import.h"
#include "app/server/running/job_actions.h"
#include "app/server/running/outcome.h"
#include "app/server/running/queries.h"
#include "app/server/running/reachability.h"
#include "app/server/running/test_fixture.h"
#include "app/server/running/worker.h"
#include "common/env.h"
#include "common/process.h"
#include "common/testing/clocks.h"
#include "common/testing/paths.h"

namespace qm::running {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::vector<std::string> keep_awake_stand_in() {
  return {(test::source_dir() / "tests" / "e2e" / "keep_awake.sh").string(), "-is"};
}

// A bundle whose engine is the scripted one, told what to do through a file.
class EngineRun : public ::testing::Test {
 protected:
  explicit EngineRun(int speed = 20) : clock(speed) {
    std::filesystem::create_directories(bundle / "bin");
    std::filesystem::create_symlink(test::build_dir() / "tests" / "e2e" / "running_engine",
                                    bundle / "bin" / "quillmoor-engine");
    env::set("QM_TEST_ENGINE", (engine_dir / "script").string());
    env::set("KD_FAKE_ONLINE", "1");
    script("");
  }

  void script(const std::string& lines) { files::replace(engine_dir / "script", lines); }

  // A queued area job over the first `areas` areas of Texas.
  std::int64_t add_job(int areas, const test::Columns& columns = {}) {
    const std::int64_t job = t.add_job(columns);
    json::Array plan;
    for (int i = 1; i <= areas; ++i) {
      plan.push_back(json::Array{json::Value(fmt::format("US-TX-{}", i)), "Austin",
                                 json::Value(std::to_string(78700 + i)), 1, 100 - i, "TX"});
    }
    files::replace(t.folder(job) / "areas.json", json::write(plan, json::COMPACT));
    return job;
  }

  // Runs ticks of the queue on a thread of its own until `done` holds.
  void tick_until(const std::function<bool()>& done) {
    while (!done()) worker_tick(t.app);
  }

  std::string status(std::int64_t job) { return t.job(job)["status"].text(); }

  files::TempDir engine_dir;
  std::filesystem::path bundle = engine_dir / "bundle";
  test::FastClock clock;
  fixture::TestApp t{clock, bundle};
};

TEST_F(EngineRun, ACompleteRunImportsEveryPlaceAndCoversEveryArea) {
  script("rows=3\n");
  const std::int64_t job = add_job(6);
  worker_tick(t.app);
  const sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "done");
  EXPECT_EQ(row["stop_reason"].text(), "complete");
  EXPECT_EQ(row["error"].text(), "");
  EXPECT_EQ(row["queries_total"].integer(), 6);
  EXPECT_EQ(row["queries_done"].integer(), 6);
  EXPECT_EQ(row["raw_rows"].integer(), 18);
  EXPECT_TRUE(row["pid"].is_null());
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM leads WHERE job_id=?", job), 18);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM coverage WHERE job_id=?", job), 6);
  EXPECT_FALSE(t.app.current.snapshot().job);
  EXPECT_TRUE(files::exists(t.app.engine_ready));
  EXPECT_EQ(files::read(t.folder(job) / "queries.txt").substr(0, 47),
            "plumber in Austin, TX 78701 #!# US-TX-1\nplumber");

  // Nothing is left for a second run.
  sqlite::Connection connection = core::db(t.app);
  connection.execute("UPDATE jobs SET status='queued' WHERE id=?", job);
  connection.commit();
  worker_tick(t.app);
  EXPECT_EQ(t.job(job)["stop_reason"].text(), "nothing_left");
}

TEST_F(EngineRun, WhatAnEngineThatTheAppLostWroteIsImportedBeforeTheJobIsPlannedAgain) {
  // The app was killed after it started the engine and before it noted its id: the job is still
  // queued, and the engine went on to finish every query.
  script("rows=3\n");
  const std::int64_t job = add_job(4);
  sqlite::Connection connection = core::db(t.app);
  ASSERT_EQ(prepare_queries(t.app, connection, t.job(job)), 4);
  process::Command lost{.argv = {(bundle / "bin" / "quillmoor-engine").string(), "-input",
                                 "queries.txt", "-results", "raw.csv", "-resume"},
                        .directory = t.folder(job)};
  ASSERT_TRUE(process::run(lost, 60s).status.ok());

  worker_tick(t.app);
  const sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "done");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM leads WHERE job_id=?", job), 12);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM coverage WHERE job_id=?", job), 4);
}

// As after a run whose engine finished every area while the database was held by another
// program: the rows are in the results file but were never imported.
TEST_F(EngineRun, ARunWithNoAreaLeftStillImportsTheRowsThatWaitInTheFile) {
  script("rows=3\n");
  const std::int64_t job = add_job(4);
  worker_tick(t.app);
  ASSERT_EQ(t.count("SELECT COUNT(*) FROM leads WHERE job_id=?", job), 12);
  sqlite::Connection connection = core::db(t.app);
  connection.execute("DELETE FROM leads WHERE job_id=?", job);
  connection.execute("UPDATE jobs SET status='failed', raw_rows=0 WHERE id=?", job);
  connection.commit();
  std::filesystem::remove(t.folder(job) / "import_state.json");

  connection.execute("UPDATE jobs SET status='queued' WHERE id=?", job);
  connection.commit();
  worker_tick(t.app);
  EXPECT_EQ(t.job(job)["stop_reason"].text(), "nothing_left");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM leads WHERE job_id=?", job), 12);
  EXPECT_EQ(t.job(job)["raw_rows"].integer(), 12);
}

TEST_F(EngineRun, StopsAtTheLeadTarget) {
  script("rows=2\nhang=1\npause_ms=20\n");
  const std::int64_t job = add_job(30, {{"target_leads", 4}});
  worker_tick(t.app);
  const sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "done");
  EXPECT_EQ(row["stop_reason"].text(), "target");
  EXPECT_GE(t.count("SELECT COUNT(*) FROM leads WHERE job_id=?", job), 4);
}

TEST_F(EngineRun, ACancelStopsTheEngineAndKeepsWhatCame) {
  script("rows=1\nhang=1\n");
  const std::int64_t job = add_job(3);
  std::jthread canceller([&] {
    ASSERT_TRUE(test::eventually([&] { return t.job(job)["raw_rows"].integer() == 3; }));
    t.app.cancel_flags.add(job);
  });
  worker_tick(t.app);
  const sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "cancelled");
  EXPECT_EQ(row["stop_reason"].text(), "");
  EXPECT_EQ(row["error"].text(), "");
  EXPECT_FALSE(t.app.cancel_flags.contains(job));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM leads WHERE job_id=?", job), 3);
}

TEST_F(EngineRun, AShutdownLeavesTheJobInterrupted) {
  script("rows=1\nhang=1\n");
  const std::int64_t job = add_job(2);
  std::jthread stopper([&] {
    ASSERT_TRUE(test::eventually([&] { return t.app.current.snapshot().job.has_value(); }));
    t.app.stop_event.set();
  });
  worker_tick(t.app);
  EXPECT_EQ(status(job), "interrupted");
  EXPECT_THAT(t.job(job)["error"].text(), StartsWith("Stopped because the dashboard or the"));
}

TEST_F(EngineRun, GoingOfflinePausesTheJobUntilTheConnectionIsBack) {
  script("rows=1\nhang=1\npause_ms=100\n");
  const std::int64_t job = add_job(30);
  files::replace(t.app.jobs_dir / SIM_OFFLINE, "");
  worker_tick(t.app);  // paused before it starts
  EXPECT_EQ(status(job), "queued");
  EXPECT_EQ(t.job(job)["stop_reason"].text(), "offline");
  EXPECT_FALSE(t.job(job)["started_at"].optional_text());

  std::filesystem::remove(t.app.jobs_dir / SIM_OFFLINE);
  std::jthread cut([&] {
    ASSERT_TRUE(test::eventually([&] { return t.job(job)["raw_rows"].integer() >= 1; }));
    files::replace(t.app.jobs_dir / SIM_OFFLINE, "");
  });
  worker_tick(t.app);
  const sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "queued");
  EXPECT_EQ(row["stop_reason"].text(), "offline");
  EXPECT_EQ(row["error"].text(), OFFLINE_MSG);
  EXPECT_TRUE(row["retry_at"].is_null());
}

TEST_F(EngineRun, AnEarlyExitContinuesByItselfAndThenFinishes) {
  script("rows=1\nstop_after=2\nexit=1\n");
  const std::int64_t job = add_job(5);
  worker_tick(t.app);
  sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "queued");
  EXPECT_EQ(row["stop_reason"].text(), "auto_continue");
  EXPECT_EQ(row["error"].text(),
            "The scraper stopped early - continuing automatically (attempt 1/3).");
  script("rows=1\n");
  worker_tick(t.app);
  row = t.job(job);
  EXPECT_EQ(row["status"].text(), "done");
  EXPECT_EQ(row["stop_reason"].text(), "complete");
  EXPECT_EQ(row["auto_retries"].integer(), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM leads WHERE job_id=?", job), 5);
  EXPECT_THAT(files::read(t.folder(job) / "queries.txt"), Not(HasSubstr("US-TX-1\n")));
}

TEST_F(EngineRun, AnErrorThatEndsTheRunStopsTheEngineFirst) {
  script("rows=1\nhang=1\n");
  const std::int64_t job = add_job(3);
  std::jthread remover([&] {
    ASSERT_TRUE(test::eventually([&] { return t.job(job)["raw_rows"].integer() == 3; }));
    // Gone under the run's feet: the run's next look at its row fails.
    sqlite::Connection connection = core::db(t.app);
    connection.execute("DELETE FROM jobs WHERE id=?", job);
    connection.commit();
  });
  worker_tick(t.app);
  EXPECT_FALSE(t.app.current.snapshot().job);
  EXPECT_THAT(files::read(t.folder(job) / "scraper.log"),
              HasSubstr("stopped by the terminate signal"));
}

TEST_F(EngineRun, ImportsThatKeepFailingStopTheEngineAndFailTheJob) {
  script("rows=1\nhang=1\n");
  const std::int64_t job = add_job(3);
  // The counts of a step with rows cannot be stored, so each such import fails after its commit
  // and reads the same rows again the next time.
  std::filesystem::create_directory(t.folder(job) / "area_rows.json");
  worker_tick(t.app);
  const sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "failed");
  EXPECT_THAT(row["error"].text(), StartsWith("Internal error: "));
  EXPECT_FALSE(t.app.current.snapshot().job);
  EXPECT_THAT(files::read(t.folder(job) / "scraper.log"),
              HasSubstr("stopped by the terminate signal"));
  // Each failed step kept its leads; the repeats were dropped.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM leads WHERE job_id=?", job), 3);
}

TEST_F(EngineRun, AFailedDriverInstallIsAFailedSetUp) {
  script("log=Downloading driver\nstop_after=0\nexit=1\n");
  const std::int64_t job = add_job(3);
  worker_tick(t.app);
  EXPECT_EQ(status(job), "failed");
  EXPECT_EQ(t.job(job)["stop_reason"].text(), "setup");
}

// Behind the keep-awake command too, which would start and then fail to run the engine.
TEST_F(EngineRun, AnEngineThatCannotRunFailsTheJobAtOnce) {
  const std::filesystem::path engine = bundle / "bin" / "quillmoor-engine";
  std::filesystem::remove(engine);
  for (const bool behind_keep_awake : {false, true}) {
    if (behind_keep_awake) t.app.keep_awake_prefix = keep_awake_stand_in;
    for (const auto& [make, error] : std::vector<std::pair<std::function<void()>, std::string>>{
             {[] {}, "No such file or directory"},
             {[&] { files::replace(engine, "#!/bin/sh\n"); }, "Permission denied"},
         }) {
      std::filesystem::remove(engine);
      make();
      const std::int64_t job = add_job(1);
      worker_tick(t.app);
      EXPECT_EQ(status(job), "failed") << behind_keep_awake;
      EXPECT_EQ(t.job(job)["error"].text(), "Could not start the scraper: " + error)
          << behind_keep_awake;
    }
  }
}

// An engine that an earlier app lost still writes the job's results: the test holds their lock
// as that engine does.
TEST_F(EngineRun, TheWaitForALostEngineEndsWithACancelOrADelete) {
  for (const std::string_view action : {"cancel", "delete"}) {
    const std::int64_t job = add_job(2);
    const files::Lock lost = files::Lock::acquire(t.folder(job) / "raw.csv");
    ASSERT_EQ(job_action(t.app, job, action).status, 200);
    std::atomic<bool> returned = false;
    std::jthread run([&] {
      run_job(t.app, job);
      returned = true;
    });
    EXPECT_TRUE(test::eventually([&] { return returned.load(); }, 60s)) << action;
    if (!returned) t.app.stop_event.set();
    EXPECT_FALSE(files::exists(t.folder(job) / "scraper.log")) << action;
  }
}

TEST_F(EngineRun, ALostEngineThatOutlastsTheWaitLetsTheJobsBehindRun) {
  script("rows=1\n");
  const std::int64_t job = add_job(2);
  const std::int64_t behind = add_job(2);
  const files::Lock lost = files::Lock::acquire(t.folder(job) / "raw.csv");
  worker_tick(t.app);
  sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "queued");
  EXPECT_EQ(row["error"].text(), LOST_ENGINE_MSG);
  EXPECT_GT(row["retry_at"].text(), core::now(t.app.clock));
  EXPECT_FALSE(files::exists(t.folder(job) / "scraper.log"));
  worker_tick(t.app);
  EXPECT_EQ(status(behind), "done");
  EXPECT_EQ(status(job), "queued");
}

// The database refuses the run's start and then the record of its failure, as a full disk does.
TEST_F(EngineRun, ARunWhoseFailureCannotBeRecordedIsNoLongerShownRunning) {
  script("rows=1\nhang=1\n");
  add_job(3);
  sqlite::Connection connection = core::db(t.app);
  connection.execute(
      "CREATE TRIGGER refuse BEFORE UPDATE OF status ON jobs WHEN NEW.status IN ('running', "
      "'failed') BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  connection.commit();
  EXPECT_THROW(worker_tick(t.app), std::exception);
  const core::Current current = t.app.current.snapshot();
  EXPECT_FALSE(current.job);
  EXPECT_FALSE(current.proc);
  EXPECT_FALSE(current.run_started);
}

TEST_F(EngineRun, ABlockFoundByTheProbeRollsBackTheEmptyAreasAndPauses) {
  // Two areas bring places, then Maps answers nothing, and the probe finds nothing either.
  script("rows=1\nempty_from=2\nprobe_rows=0\npause_ms=40\nlinger_ms=3000\n");
  const std::int64_t job = add_job(30);
  worker_tick(t.app);
  const sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "queued");
  EXPECT_EQ(row["stop_reason"].text(), "blocked_wait");
  EXPECT_EQ(row["block_retries"].integer(), 1);
  EXPECT_THAT(row["error"].text(), HasSubstr("(wait 20 min, attempt 1/6)"));
  EXPECT_FALSE(row["retry_at"].is_null());
  // Only the two areas with places still count as done.
  EXPECT_EQ(row["queries_done"].integer(), 2);
  EXPECT_EQ(completed_inputs(t.folder(job)), (std::vector<std::string>{"US-TX-1", "US-TX-2"}));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM coverage WHERE job_id=?", job), 2);
  for (const auto& entry : std::filesystem::directory_iterator(t.app.jobs_dir)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".probe")) << entry.path();
  }

  // Not due before its retry time: a second run would have been blocked again, or gone on.
  worker_tick(t.app);
  EXPECT_EQ(status(job), "queued");
  EXPECT_EQ(t.job(job)["block_retries"].integer(), 1);
  EXPECT_EQ(t.job(job)["retry_at"].text(), row["retry_at"].text());
}

TEST_F(EngineRun, EmptyAreasWithALiveProbeAreNoBlock) {
  script("rows=1\nempty_from=0\nprobe_rows=1\n");
  const std::int64_t job = add_job(12);
  worker_tick(t.app);
  const sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "done");
  EXPECT_EQ(row["stop_reason"].text(), "complete");
  EXPECT_THAT(row["error"].text(), StartsWith("This search produced no leads"));
}

TEST_F(EngineRun, ARunThatFindsNothingAtAllPausesAsEmpty) {
  script("rows=0\nstop_after=2\n");
  const std::int64_t job = add_job(6);
  worker_tick(t.app);
  const sqlite::Row row = t.job(job);
  EXPECT_EQ(row["status"].text(), "queued");
  EXPECT_EQ(row["stop_reason"].text(), "blocked_wait");
}

// Behind a stand-in for the keep-awake command, which ends at once on the terminate signal while
// the engine under it takes a moment longer to write its last place. Slower, so that the
// engine's moment stays well inside the stop's grace.
class BehindKeepAwake : public EngineRun {
 protected:
  BehindKeepAwake() : EngineRun(4) { t.app.keep_awake_prefix = keep_awake_stand_in; }
};

TEST_F(BehindKeepAwake, ACancelImportsWhatTheEngineWroteAfterTheCommandInFrontOfItEnded) {
  script("rows=1\nhang=1\nterm_ms=300\n");
  const std::int64_t job = add_job(3);
  std::jthread canceller([&] {
    ASSERT_TRUE(test::eventually([&] { return t.job(job)["raw_rows"].integer() == 3; }));
    t.app.cancel_flags.add(job);
  });
  worker_tick(t.app);
  EXPECT_EQ(status(job), "cancelled");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM leads WHERE job_id=?", job), 4);
  EXPECT_THAT(files::read(t.folder(job) / "scraper.log"),
              HasSubstr("stopped by the terminate signal"));
}

}  // namespace
}  // namespace qm::running
