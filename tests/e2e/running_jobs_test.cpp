// Jobs run by the staged app against the scripted engine: crashes of the app at random moments,
// and the job actions.
#include <csignal>
#include <random>

#include <fmt/core.h>
#include <gmock/gmock.h>

#include "common/sqlite.h"
#include "common/testing/clocks.h"
#include "common/testing/paths.h"
#include "tests/e2e/running_app.h"

namespace qm::e2e {
namespace {

using ::testing::HasSubstr;

// A copy of the bundle whose engine is the scripted one, and a machine to run it on.
class ScriptedApp {
 public:
  ScriptedApp() {
    std::filesystem::create_directories(bundle.macos() / "bin");
    // BundleCopy has already put an empty areas.json there, and copy_file would fail on it without
    // overwrite_existing.
    std::filesystem::copy_file(test::bundle_dir() / "data" / "areas.json",
                               bundle.macos() / "data" / "areas.json",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_symlink(test::build_dir() / "tests" / "e2e" / "running_engine",
                                    bundle.macos() / "bin" / "quillmoor-engine");
  }

  // The engine reads this file once, when it starts, so a change reaches the next engine and not
  // one already running.
  void script(const std::string& lines) const { files::replace(scripts.path() / "script", lines); }

  // Can be called again after the app has ended: home, port and bundle belong to this object, so
  // the new process meets the jobs and files the last one left. A failed wait is recorded but does
  // not end the test, and the app is still returned.
  std::unique_ptr<process::Child> start() {
    auto app = machine.start({{"QM_SERVE", "1"},
                              {"KD_FAKE_ONLINE", "1"},
                              {"QM_TEST_ENGINE", (scripts.path() / "script").string()}},
                             {}, bundle.program());
    EXPECT_TRUE(test::eventually([&] { return machine.answers(); }))
        << files::try_read(machine.log()).value_or("");
    return app;
  }

  // `regions` goes into the request as it is, so it must be a JSON array such as ["DC"].
  std::int64_t create_job(const std::string& regions) {
    const http::Response created = machine.post(
        "/api/jobs",
        fmt::format(R"({{"niche": "plumber", "country": "US", "regions": {}}})", regions));
    EXPECT_EQ(created.status, 200) << created.body;
    return json::parse(created.body).at("id").as_int64();
  }

  // Reads the database file directly, which works while the app is down as well. `sql` takes the
  // job id as its one parameter.
  sqlite::Value scalar(const std::string& sql, std::int64_t job) const {
    sqlite::Connection db(machine.home() / "leads.db", 30s);
    return db.scalar(sql, job);
  }
  std::string status(std::int64_t job) const {
    return scalar("SELECT status FROM jobs WHERE id=?", job).text();
  }

  BundleCopy bundle;
  files::TempDir scripts;
  Machine machine;
};

TEST(RunningJobs, AnAppKilledAtRandomMomentsEndsWithEveryLeadOnceAndEveryAreaCovered) {
  ScriptedApp t;
  t.script("rows=2\npause_ms=10\n");
  auto app = t.start();
  const std::int64_t job = t.create_job(R"(["DC"])");
  // One query per area, and the script gives two places to each, so the final counts below follow
  // from this number.
  const std::int64_t areas = t.scalar("SELECT queries_total FROM jobs WHERE id=?", job).integer();
  ASSERT_GT(areas, 20);

  std::mt19937 random(std::random_device{}());
  for (int crash = 0; crash < 4; ++crash) {
    // A random point of the run: some rows in the file, or some leads in the database.
    const std::int64_t rows = std::uniform_int_distribution<std::int64_t>(1, areas)(random);
    // With rows = 40, the first crash needs 0 imported rows and a raw.csv over 6000 bytes; the
    // last needs 40 * 3 / 4 = 30 imported rows as well. Early crashes thus tend to hit the writing
    // of the file and later ones the import. As rows is at most half of the 2 * areas places, the
    // size is reached before the engine has written them all.
    ASSERT_TRUE(test::eventually([&] {
      return t.scalar("SELECT raw_rows FROM jobs WHERE id=?", job).integer() >= rows * crash / 4 &&
             files::size(t.machine.home() / "jobs" / std::to_string(job) / "raw.csv").value_or(0) >
                 static_cast<std::uint64_t>(rows * 150);
    }));
    // SIGKILL cannot be handled, so the app gets no chance to save anything. The wait makes sure
    // that it is gone before the next one takes the same port and home.
    app->signal(SIGKILL);
    app->wait();
    app = t.start();
  }
  ASSERT_TRUE(test::eventually([&] { return t.status(job) == "done"; }, 300s))
      << t.scalar("SELECT error FROM jobs WHERE id=?", job).text();
  // The engine may have finished while the app was down; the next run then finds nothing left.
  EXPECT_THAT(t.scalar("SELECT stop_reason FROM jobs WHERE id=?", job).text(),
              ::testing::AnyOf("complete", "nothing_left"));
  // The total alone could hide a lost lead behind a doubled one; together with the distinct count
  // it rules out both. For 25 areas each must be 50.
  EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM leads WHERE job_id=?", job).integer(), 2 * areas);
  EXPECT_EQ(t.scalar("SELECT COUNT(DISTINCT place_id) FROM leads WHERE job_id=?", job).integer(),
            2 * areas);
  EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM coverage WHERE job_id=?", job).integer(), areas);
  app->signal(SIGTERM);
  EXPECT_EQ(app->wait_for(60s), process::ExitStatus{});
}

TEST(RunningJobs, CancelResumeAndDeleteFollowTheStatus) {
  ScriptedApp t;
  // hang=1 keeps the engine alive after its last query, so the job cannot reach "done" by itself
  // between the steps below.
  t.script("rows=1\nhang=1\npause_ms=200\n");
  auto app = t.start();
  const std::int64_t job = t.create_job(R"(["DC"])");
  ASSERT_TRUE(test::eventually([&] { return t.status(job) == "running"; }));

  // Deleting is refused while the job runs, and the cancel that follows must still find it intact.
  EXPECT_EQ(t.machine.post(fmt::format("/api/jobs/{}/delete", job), "").body,
            R"({"error": "Stop the scrape first."})");
  EXPECT_EQ(t.machine.post(fmt::format("/api/jobs/{}/cancel", job), "").body, R"({"ok": true})");
  // Cancelling a running job is only a request at first: the engine has to end before the status
  // changes, hence the polling.
  ASSERT_TRUE(test::eventually([&] { return t.status(job) == "cancelled"; }));
  EXPECT_EQ(t.scalar("SELECT stop_reason FROM jobs WHERE id=?", job).text(), "");

  // A second list of another search waits behind the resumed first one, and is cancelled.
  EXPECT_EQ(t.machine.post(fmt::format("/api/jobs/{}/resume", job), "").body, R"({"ok": true})");
  const std::int64_t second = t.create_job(R"(["DE"])");
  EXPECT_EQ(t.machine.post(fmt::format("/api/jobs/{}/cancel", second), "").body, R"({"ok": true})");
  // Read once, without polling: a waiting job has no engine to stop, so its cancel must be
  // complete when the answer arrives.
  EXPECT_EQ(t.status(second), "cancelled");
  EXPECT_FALSE(t.scalar("SELECT finished_at FROM jobs WHERE id=?", second).is_null());

  // The resumed job has to be running again, so that this cancel also stops a live engine and not
  // a waiting job.
  ASSERT_TRUE(test::eventually([&] { return t.status(job) == "running"; }));
  t.machine.post(fmt::format("/api/jobs/{}/cancel", job), "");
  ASSERT_TRUE(test::eventually([&] { return t.status(job) == "cancelled"; }));
  EXPECT_EQ(t.machine.post(fmt::format("/api/jobs/{}/delete", job), "").body, R"({"ok": true})");
  // No row is left to select, which shows as a null scalar. The leads and the job's folder must be
  // gone too.
  EXPECT_TRUE(t.scalar("SELECT id FROM jobs WHERE id=?", job).is_null());
  EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM leads WHERE job_id=?", job).integer(), 0);
  EXPECT_FALSE(files::exists(t.machine.home() / "jobs" / std::to_string(job)));
  EXPECT_EQ(t.machine.post(fmt::format("/api/jobs/{}/resume", job), "").body,
            R"({"error": "That list no longer exists."})");

  const http::Response power = t.machine.get("/api/power");
  EXPECT_EQ(power.status, 200);
  // The free space differs between machines, so the match stops just before its value.
  EXPECT_THAT(power.body, HasSubstr(R"("kept_awake": false, "disk_free_mb": )"));
  // The first list is deleted and the second was cancelled before it ran, which leaves no files to
  // free.
  EXPECT_EQ(t.machine.post("/api/free-space", "").body, R"({"lists": 0, "freed_bytes": 0})");
  app->signal(SIGTERM);
  EXPECT_EQ(app->wait_for(60s), process::ExitStatus{});
}

TEST(RunningJobs, AStopFreesThePortOnlyOnceTheRunningJobIsPutAway) {
  ScriptedApp t;
  // An engine slow to stop: the run ends it by force 10 seconds after asking.
  t.script("rows=1\nhang=1\nignore_term=1\n");
  auto app = t.start();
  const std::int64_t job = t.create_job(R"(["DC"])");
  ASSERT_TRUE(test::eventually([&] { return t.status(job) == "running"; }));
  app->signal(SIGTERM);
  // A copy that takes over starts as soon as the port is free, and must find the job put away.
  ASSERT_TRUE(test::eventually([&] { return t.machine.port_free(); }));
  // Must stay a single read straight after the port is seen free. Polling here would also accept
  // an app that frees the port first and records the status later, which is the order this test
  // exists to catch.
  EXPECT_EQ(t.status(job), "interrupted");
  EXPECT_EQ(app->wait_for(60s), process::ExitStatus{});
}

TEST(RunningJobs, FreeSpaceDeletesTheBulkyFilesOfFinishedLists) {
  ScriptedApp t;
  t.script("rows=1\n");
  auto app = t.start();
  const std::int64_t job = t.create_job(R"(["DC"])");
  // Only a finished list is eligible, and its three files must exist before their sizes are read
  // below.
  ASSERT_TRUE(test::eventually([&] { return t.status(job) == "done"; }));
  const std::filesystem::path folder = t.machine.home() / "jobs" / std::to_string(job);
  // Taken before the request, since the files are gone afterwards. The answer must report exactly
  // this sum, so import_state.json, which stays, is not part of it.
  const std::uint64_t bytes = *files::size(folder / "raw.csv") +
                              *files::size(folder / "scraper.log") +
                              *files::size(folder / "queries.txt");
  EXPECT_EQ(t.machine.post("/api/free-space", "").body,
            fmt::format(R"({{"lists": 1, "freed_bytes": {}}})", bytes));
  EXPECT_FALSE(files::exists(folder / "raw.csv"));
  EXPECT_TRUE(files::exists(folder / "import_state.json"));
  // The list still exists but has nothing bulky left, so a second request must not count it again.
  EXPECT_EQ(t.machine.post("/api/free-space", "").body, R"({"lists": 0, "freed_bytes": 0})");
  app->signal(SIGTERM);
  EXPECT_EQ(app->wait_for(60s), process::ExitStatus{});
}

}  // namespace
}  // namespace qm::e2e
