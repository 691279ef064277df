/*
 * Runs `apply_labels` on a real database that `init_db` sets up in a temporary folder, and checks
 * where each lead ends up. A test adds a job and its leads, applies the labels, then compares the
 * returned `Moved` and the ids left in `leads` and `leads_unrelated`. Writing a choice to
 * `niche_labels` and applying again is what sends leads back. A fixture belongs to one test, so
 * ids start at 1 in each.
 */
#include "app/server/labels/apply.h"

#include <gmock/gmock.h>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/startup/schema.h"
#include "common/files.h"

namespace qm::labels {
namespace {

using ::testing::ElementsAre;

struct Fixture {
  Fixture() {
    std::filesystem::create_directories(app.jobs_dir);
    startup::init_db(app);
  }

  // Jobs differ here in `validate` alone, which decides whether leads that come back may reopen
  // the job's validation list.
  std::int64_t add_job(sqlite::Connection& connection, bool validate) {
    return connection
        .execute(
            "INSERT INTO jobs (niche, niche_key, country, queries_total, depth, concurrency, "
            "status, created_at, skip_unrelated, validate) "
            "VALUES ('plumber', 'plumber', 'US', 1, 6, 4, 'done', '2026-01-01 00:00:00', 1, ?)",
            validate ? 1 : 0)
        .last_id;
  }

  // The place id is made from the phone ("+15125550002" gives "p+15125550002"), so two leads with
  // one phone collide on both values.
  static void add_lead(sqlite::Connection& connection, std::int64_t job, const std::string& phone,
                       const std::string& category, const std::string& company = "Acme") {
    connection.execute(
        "INSERT INTO leads (job_id, company, phone, category, place_id, created_at, city) "
        "VALUES (?, ?, ?, ?, ?, '2026-01-01 00:00:00', 'Austin')",
        job, company, phone, category, "p" + phone);
  }

  // A table name cannot be a bound parameter, hence the concatenation; callers pass literals. The
  // order by id makes the lists comparable element by element.
  static std::vector<std::int64_t> ids(sqlite::Connection& connection, const char* table) {
    std::vector<std::int64_t> out;
    for (const sqlite::Row& row :
         connection.query(std::string("SELECT id FROM ") + table + " ORDER BY id")) {
      out.push_back(row[0].integer());
    }
    return out;
  }

  // Declared before `app`, which takes its paths from it: members are built in this order and
  // destroyed in reverse, so the folder outlasts the app.
  files::TempDir folder;
  core::App app{folder / "bundle", folder.path(), 0, core::AreaData{}};
};

TEST(ApplyLabels, SetsUnrelatedLeadsAsideAndTakesThemBackWhenTheUserKeepsThem) {
  Fixture fixture;
  sqlite::Connection connection = core::db(fixture.app);
  const std::int64_t job = fixture.add_job(connection, true);
  // The list starts out finished, so a null `finished_at` later on can only come from reopening
  // it.
  connection.execute(
      "INSERT INTO validations (kind, name, job_id, created_at, finished_at) "
      "VALUES ('list', 'Plumber', ?, 'x', 'y')",
      job);
  Fixture::add_lead(connection, job, "+15125550001", "Plumber");
  Fixture::add_lead(connection, job, "+15125550002", "Pizza restaurant", "Tony's");
  Fixture::add_lead(connection, job, "+15125550003", "Plumber");

  // `reopened` is left out and therefore false, so this equality also checks that setting leads
  // aside reopens nothing.
  EXPECT_EQ(apply_labels(connection, job), (Moved{1, 0}));
  EXPECT_THAT(Fixture::ids(connection, "leads"), ElementsAre(1, 3));
  EXPECT_THAT(Fixture::ids(connection, "leads_unrelated"), ElementsAre(2));
  // A second run finds every lead in its right table and moves none.
  EXPECT_EQ(apply_labels(connection, job), (Moved{0, 0}));
  EXPECT_FALSE(connection.scalar("SELECT finished_at FROM validations").is_null());

  // The choice is stored under the label key, in lower case, although the lead's category is
  // "Pizza restaurant".
  connection.execute("INSERT INTO niche_labels VALUES ('plumber', 'pizza restaurant', 1, '')");
  EXPECT_EQ(apply_labels(connection, job), (Moved{0, 1, true}));
  EXPECT_THAT(Fixture::ids(connection, "leads"), ElementsAre(1, 2, 3));
  const sqlite::Row back = *connection.first("SELECT * FROM leads WHERE id=2");
  EXPECT_EQ(back["company"].text(), "Tony's");
  EXPECT_EQ(back["city"].text(), "Austin");
  EXPECT_EQ(back["place_id"].text(), "p+15125550002");
  EXPECT_TRUE(connection.scalar("SELECT finished_at FROM validations").is_null());
  // Not before the caller's commit, before which the validator would find nothing.
  EXPECT_FALSE(fixture.app.validator_wake.is_set());
}

TEST(ApplyLabels, ALeadThatLeadsRefusesStaysAsideButCountsAsShown) {
  Fixture fixture;
  sqlite::Connection connection = core::db(fixture.app);
  const std::int64_t job = fixture.add_job(connection, false);
  Fixture::add_lead(connection, job, "+15125550002", "Pizza restaurant");
  // Once the lead is aside, its phone and place id are free in `leads`, which lets the next insert
  // succeed and block the way back.
  EXPECT_EQ(apply_labels(connection, job), (Moved{1, 0}));
  // Another list took the same phone meanwhile.
  Fixture::add_lead(connection, fixture.add_job(connection, false), "+15125550002", "Plumber");
  connection.execute("INSERT INTO niche_labels VALUES ('plumber', 'pizza restaurant', 1, '')");
  EXPECT_EQ(apply_labels(connection, job), (Moved{0, 1}));
  EXPECT_THAT(Fixture::ids(connection, "leads_unrelated"), ElementsAre(1));
  EXPECT_EQ(apply_labels(connection, 99), (Moved{0, 0}));
}

TEST(ApplyLabels, MovesManyLeadsAndAddsNewColumnsToTheSetAsideTable) {
  Fixture fixture;
  sqlite::Connection connection = core::db(fixture.app);
  const std::int64_t job = fixture.add_job(connection, false);
  for (int i = 0; i < 1201; ++i) {
    Fixture::add_lead(connection, job, "+1512555" + std::to_string(1000 + i), "Pizza restaurant");
  }
  // Added after the leads were stored: they read 'x' from the default, and the count below holds
  // only if the move also adds the column to `leads_unrelated` and copies its value.
  connection.execute("ALTER TABLE leads ADD COLUMN later TEXT DEFAULT 'x'");
  EXPECT_EQ(apply_labels(connection, job), (Moved{1201, 0}));
  EXPECT_EQ(connection.scalar("SELECT COUNT(*) FROM leads_unrelated WHERE later='x'").integer(),
            1201);
  EXPECT_EQ(connection.scalar("SELECT COUNT(*) FROM leads").integer(), 0);
}

}  // namespace
}  // namespace qm::labels
