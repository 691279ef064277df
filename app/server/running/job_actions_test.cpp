/*
 * Checks the job actions against the status in the database, including one that changed after the
 * caller had read the row. The tests add jobs through the fixture, call an action and then read
 * the row, the cancel flags and the folder again. Where a race with the worker matters, it is
 * played by changing the status between the read and the action.
 */
#include "app/server/running/job_actions.h"

#include <gmock/gmock.h>

#include "app/server/core/db.h"
#include "app/server/running/test_fixture.h"
#include "common/files.h"

namespace qm::running {
namespace {

// Writes the status directly, past the checks of the actions, and commits so that the connections
// they open see it.
void set_status(fixture::TestApp& t, std::int64_t job, const std::string& status) {
  sqlite::Connection connection = core::db(t.app);
  connection.execute("UPDATE jobs SET status=? WHERE id=?", status, job);
  connection.commit();
}

TEST(JobActions, AJobThatStartedSinceItWasReadIsNeitherCancelledNorDeleted) {
  fixture::TestApp t;
  const std::int64_t job = t.add_job();
  const sqlite::Row seen = t.job(job);  // queued, as the request read it
  set_status(t, job, "running");        // and the worker started it meanwhile

  // `seen` still says queued, so the early check lets it through and the refusal comes from the
  // condition in the DELETE itself.
  const ActionAnswer refused = delete_job(t.app, seen);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.error, "Stop the scrape first.");
  EXPECT_EQ(t.job(job)["status"].text(), "running");
  EXPECT_TRUE(files::exists(t.folder(job)));

  // For a running job the answer is 200, but only the flag is set; the row keeps its status until
  // the run itself ends.
  EXPECT_EQ(cancel_job(t.app, job).status, 200);
  EXPECT_EQ(t.job(job)["status"].text(), "running");
  EXPECT_TRUE(t.app.cancel_flags.contains(job));
}

TEST(JobActions, FollowTheStatusTheyFind) {
  fixture::TestApp t;
  const std::int64_t queued = t.add_job();
  EXPECT_EQ(cancel_job(t.app, queued).status, 200);
  EXPECT_EQ(t.job(queued)["status"].text(), "cancelled");
  EXPECT_FALSE(t.job(queued)["finished_at"].is_null());
  EXPECT_FALSE(t.app.cancel_flags.contains(queued));

  // Of the done jobs only those that stopped as partial can be resumed, so a complete one is
  // refused.
  const std::int64_t done = t.add_job({{"status", "done"}, {"stop_reason", "complete"}});
  EXPECT_EQ(resume_job(t.app, t.job(done)).error,
            "This list can't be resumed. Start a new search instead.");
  // The retry time lies far in the future, so it would hold the job back if the resume did not
  // clear it.
  const std::int64_t failed =
      t.add_job({{"status", "failed"}, {"block_retries", 3}, {"retry_at", "2999-01-01 00:00:00"}});
  EXPECT_EQ(resume_job(t.app, t.job(failed)).status, 200);
  const sqlite::Row row = t.job(failed);
  EXPECT_EQ(row["status"].text(), "queued");
  EXPECT_TRUE(row["retry_at"].is_null());
  EXPECT_EQ(row["block_retries"].integer(), 0);

  // A missing job gets the same 404 whatever the action, because job_action looks for the row
  // first.
  EXPECT_EQ(job_action(t.app, 99, "cancel").status, 404);
  EXPECT_EQ(job_action(t.app, 99, "delete").error, "That list no longer exists.");
}

TEST(JobActions, DeletingWarnsOfALaterListThatSkippedItsBusinesses) {
  fixture::TestApp t;
  const std::int64_t job = t.add_job({{"status", "done"}, {"regions", "[\"TX\", \"OK\"]"}});
  // Shares no state with the first list, so it must be passed over although it is later and has
  // rows.
  t.add_job({{"status", "done"}, {"regions", "[\"NM\"]"}, {"raw_rows", 5}});
  const std::int64_t later =
      t.add_job({{"status", "done"}, {"regions", "[\"OK\"]"}, {"raw_rows", 5}});
  // Overlaps as well, but comes after the OK list, so the warning must name the earlier of the
  // two.
  t.add_job({{"status", "done"}, {"regions", "[\"TX\"]"}, {"raw_rows", 5}});
  sqlite::Connection connection = core::db(t.app);
  connection.execute(
      "INSERT INTO leads (job_id, phone, created_at) VALUES (?, '+15125550000', 'x')", job);
  connection.commit();
  const ActionAnswer answer = delete_job(t.app, t.job(job));
  EXPECT_EQ(answer.status, 200);
  EXPECT_THAT(answer.warning.value_or(""),
              ::testing::HasSubstr("(#" + std::to_string(later) + ")"));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM leads WHERE job_id=?", job), 0);
  EXPECT_FALSE(files::exists(t.folder(job)));
}

}  // namespace
}  // namespace qm::running
