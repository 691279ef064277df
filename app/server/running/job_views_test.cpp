/*
 * Checks the computed fields of job_view against one running job with 100 leads and a run start
 * that each test chooses. The Views helper sets app.current before each view, so a test changes a
 * row or the run's age and asks again. Further jobs, queued or done, are added beside the running
 * one to test waiting times, final progress and the state of the phone validation.
 */
#include "app/server/running/job_views.h"

#include <gmock/gmock.h>

#include "app/phonetype/build.h"
#include "app/server/core/db.h"
#include "app/server/running/test_fixture.h"
#include "app/server/validation/numberdb.h"

namespace qm::running {
namespace {

// Holds a test app and its running job. The job has 10 of 50 areas done and expects 300 leads; the
// constructor gives it 100, well above the number that a rate needs.
struct Views {
  Views() {
    sqlite::Connection con = core::db(t.app);
    for (int i = 0; i < 100; ++i) {
      con.execute("INSERT INTO leads (job_id, phone, created_at) VALUES (?, ?, 'x')", running_job,
                  "+1512" + std::to_string(3000000 + i));
    }
    con.commit();
  }

  // The view of a job, with its run under way for `seconds`.
  json::Object view(std::int64_t job, double seconds = 600, bool setup = false) {
    const double now = to_seconds(t.app.clock.now().time_since_epoch());
    // The run always belongs to running_job, even when another job is viewed, so that a queued job
    // finds it ahead of itself.
    t.app.current.update([&](core::Current& c) {
      c.job = running_job;
      c.run_started = now - seconds;
      c.setup = setup ? std::optional<bool>(true) : std::nullopt;
    });
    sqlite::Connection con = core::db(t.app);
    return job_view(t.app, con, t.job(job));
  }

  // Must stay before running_job, whose initial value calls t.add_job; members are initialised in
  // the order of their declaration.
  fixture::TestApp t;
  std::int64_t running_job = t.add_job({{"status", "running"},
                                        {"est_leads", 300},
                                        {"queries_done", 10},
                                        {"queries_total", 50},
                                        {"regions", "[\"TX\", \"XX\"]"}});
};

TEST(JobViews, TimeLeftGoesByTheRateOnceThereIsOne) {
  Views v;
  json::Object running = v.view(v.running_job);
  EXPECT_EQ(running.at("run_seconds"), 600);
  EXPECT_EQ(running.at("new_leads"), 100);
  EXPECT_EQ(running.at("expected_leads"), 300);
  EXPECT_EQ(running.at("remaining_leads"), 200);
  EXPECT_EQ(running.at("eta_s"), 1200);  // the area bound, 2400, is longer
  // 10 of 50 areas. The job has no target yet, so its leads do not count for the progress.
  EXPECT_EQ(running.at("progress"), 20.0);
  // XX is no known state and gets no name, so one name comes back for two codes.
  EXPECT_EQ(json::write(running.at("region_names"), json::COMPACT), R"(["Texas"])");
  EXPECT_EQ(running.at("validation"), "off");

  sqlite::Connection con = core::db(v.t.app);
  // With a target the areas no longer bound the time, and the leads do count for the progress: 100
  // of 300 is more than 10 of 50.
  con.execute("UPDATE jobs SET target_leads=300, est_seconds=5000 WHERE id=?", v.running_job);
  con.commit();
  running = v.view(v.running_job);
  EXPECT_EQ(running.at("eta_s"), 1200);
  EXPECT_EQ(running.at("progress"), 33.3);
  // Under 30 seconds of running the estimate holds.
  EXPECT_EQ(v.view(v.running_job, 29).at("eta_s"), 5000 - 29);
  // During the browser setup the run adds nothing.
  const json::Object setting_up = v.view(v.running_job, 600, true);
  EXPECT_EQ(setting_up.at("setup"), true);
  // The stored run time is 0 and setup time is not added, although the run began 600 seconds ago.
  EXPECT_EQ(setting_up.at("run_seconds"), 0);
}

TEST(JobViews, AQueuedJobWaitsForTheJobsAheadOfIt) {
  Views v;
  // Stands between the running job and the queued one, but has no estimate and so adds 0 to the
  // wait.
  const std::int64_t earlier = v.t.add_job();
  const std::int64_t queued = v.t.add_job({{"est_seconds", 900}});
  const json::Object view = v.view(queued);
  // The wait is the 1200 seconds left on the running job; the job's own 900 come on top for eta_s.
  EXPECT_EQ(view.at("starts_in_s"), 1200);
  EXPECT_EQ(view.at("eta_s"), 2100);
  EXPECT_TRUE(view.at("finish_at").is_string());
  const json::Object no_estimate = v.view(earlier);
  EXPECT_TRUE(no_estimate.at("eta_s").is_null());
  EXPECT_TRUE(no_estimate.at("finish_at").is_null());
  // Without an own estimate the wait is not worked out, and the key is missing instead of null.
  EXPECT_FALSE(no_estimate.contains("starts_in_s"));
  EXPECT_TRUE(no_estimate.at("expected_leads").is_null());
}

TEST(JobViews, FinishedJobsShowTheirFinalProgress) {
  Views v;
  const std::int64_t legacy =
      v.t.add_job({{"status", "done"}, {"mode", "legacy"}, {"queries_total", 9}});
  const json::Object view = v.view(legacy);
  // None of the 9 queries is counted as done, yet a finished job of this mode shows 100.
  EXPECT_EQ(view.at("progress"), 100.0);
  EXPECT_TRUE(view.at("eta_s").is_null());
  EXPECT_TRUE(view.at("setup").is_null());
  EXPECT_EQ(view.at("unrelated"), 0);
}

TEST(JobViews, TellHowFarTheValidationOfTheirPhonesIs) {
  Views v;
  const std::int64_t job = v.t.add_job({{"status", "done"}, {"validate", 1}});
  sqlite::Connection con = core::db(v.t.app);
  int phone = 0;
  // The counter in the phone keeps the numbers distinct, and an empty line type stands for a phone
  // that is not validated yet.
  const auto add_lead = [&](const sqlite::Value& line_type) {
    con.execute("INSERT INTO leads (job_id, phone, line_type, created_at) VALUES (?, ?, ?, 'x')",
                job, "+1713555" + std::to_string(1000 + ++phone), line_type);
  };
  for (const char* type : {"mobile", "mobile", "landline"}) add_lead(type);
  // A lead without a phone has nothing to validate.
  con.execute("INSERT INTO leads (job_id, created_at) VALUES (?, 'x')", job);
  con.commit();
  const json::Object done = v.view(job);
  EXPECT_EQ(done.at("validation"), "done");
  EXPECT_EQ(json::write(done.at("lines"), json::COMPACT),
            R"({"mobile":2,"landline":1,"voip":0,"tollfree":0,"pager":0,"premium":0,"other":0,)"
            R"("unknown":0,"invalid":0,"pending":0})");
  // A job that does not validate has null here and not a row of zeros.
  EXPECT_TRUE(v.view(v.running_job).at("lines").is_null());
  EXPECT_EQ(v.view(v.running_job).at("validation"), "off");

  // Only the status changes: with nothing pending, the same counts mean "done" for an ended job
  // and "live" for a running one.
  con.execute("UPDATE jobs SET status='running' WHERE id=?", job);
  con.commit();
  EXPECT_EQ(v.view(job).at("validation"), "live");

  // One phone without a line type makes the list pending, and there is no number data yet to check
  // it against.
  add_lead({});
  con.commit();
  EXPECT_EQ(v.view(job).at("validation"), "waiting_db");

  // Once the number database holds complete data, the pending phones are being validated.
  (void)v.t.app.phonetype.status();
  // Writes the entries that mark the data as complete through a connection of its own, so they
  // must be committed before the app can see them.
  sqlite::Connection numbers(v.t.app.phonetype.data_folder() / "numbers.sqlite", 30s);
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"source", std::string(phonetype::SOURCE_TAG)},
           {"records", "1"},
           {"last_full_sync", phonetype::iso(v.t.app.clock.now())}}) {
    numbers.execute("INSERT INTO meta (k, v) VALUES (?, ?)", key, value);
  }
  numbers.commit();
  // The view above has already asked for the status while there was no data, so the remembered
  // answer must go before the next view.
  validation::forget_numberdb_status(v.t.app);
  EXPECT_EQ(v.view(job).at("validation"), "validating");
}

}  // namespace
}  // namespace qm::running
