// The validator's passes on a database of its own, without number data: UK numbers are read
// from the national plan alone, US numbers stay pending until the data is there.
#include "app/server/validation/validator.h"

#include <gmock/gmock.h>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/startup/schema.h"
#include "common/files.h"

namespace qm::validation {
namespace {

// The E.164 form of "07700 900123", which the list test enters in its national form.
constexpr const char* UK_MOBILE = "+447700900123";
constexpr const char* US_NUMBER = "+12132001234";

// The n-th of a run of UK mobile numbers.
std::string uk_mobile(int n) {
  // Pads to five digits, so 7 gives "+447700900007". n must lie between 0 and 99999, as a sixth
  // digit would make the unsigned padding length wrap around.
  const std::string digits = std::to_string(n);
  return "+4477009" + std::string(5 - digits.size(), '0') + digits;
}

// Gives each test a fresh database in a temporary folder, with helpers that insert jobs and lists
// and return their row ids.
class Passes : public ::testing::Test {
 protected:
  Passes() {
    std::filesystem::create_directories(app.jobs_dir);
    startup::init_db(app);
  }

  std::int64_t add_job(sqlite::Connection& con, std::string_view status, std::string_view country,
                       bool validate = true) {
    return con
        .execute(
            "INSERT INTO jobs (niche, country, queries_total, depth, concurrency, status, "
            "created_at, validate) VALUES ('plumber', ?, 1, 6, 4, ?, '2026-01-01 00:00:00', ?)",
            country, status, validate ? 1 : 0)
        .last_id;
  }

  // Without a job the job_id is NULL. The country is fixed to GB, the one under which the raw
  // numbers of a pasted list are classified.
  static std::int64_t add_list(sqlite::Connection& con, std::string_view kind,
                               std::optional<std::int64_t> job = std::nullopt) {
    return con
        .execute(
            "INSERT INTO validations (kind, name, job_id, country, created_at) "
            "VALUES (?, 'x', ?, 'GB', '2026-01-01 00:00:00')",
            kind, job ? sqlite::Value(*job) : sqlite::Value())
        .last_id;
  }

  // Opens a connection of its own, so it sees committed changes only.
  std::vector<std::int64_t> open_lists() const {
    std::vector<std::int64_t> ids;
    for (const sqlite::Row& row :
         core::db(app).all("SELECT id FROM validations WHERE finished_at IS NULL ORDER BY id")) {
      ids.push_back(row[0].integer());
    }
    return ids;
  }

  // The order matters: members are destroyed from the last to the first, so the validator waits
  // for its store while the app and the folder still exist.
  files::TempDir folder;
  core::App app{folder / "bundle", folder.path(), 0, core::AreaData{}};
  Validator validator{app};
};

TEST_F(Passes, AFullBatchGoesOnAfterItsLastLeadAndAShortOneBackToTheStart) {
  {
    sqlite::Connection con = core::db(app);
    const std::int64_t job = add_job(con, "done", "GB");
    // Exactly one full batch of leads, inserted first so that their ids come before that of the US
    // lead.
    for (int at = 0; at < VALIDATE_BATCH; ++at) {
      con.execute("INSERT INTO leads (job_id, phone, created_at) VALUES (?, ?, 'x')", job,
                  uk_mobile(at));
    }
    // Waits for number data, after the full batch.
    con.execute("INSERT INTO leads (job_id, phone, created_at) VALUES (?, ?, 'x')",
                add_job(con, "done", "US"), US_NUMBER);
    // Never read: its job is not validated, or it has no phone.
    con.execute("INSERT INTO leads (job_id, phone, created_at) VALUES (?, ?, 'x')",
                add_job(con, "done", "GB", false), uk_mobile(VALIDATE_BATCH));
    con.execute("INSERT INTO leads (job_id, phone, created_at) VALUES (?, '', 'x')", job);
    // The validator reads through another connection, which would not see these rows before the
    // commit.
    con.commit();
  }
  using Counts = std::pair<std::int64_t, std::int64_t>;
  const auto counts = [](const PassResult& pass) { return Counts(pass.fetched, pass.updated); };
  EXPECT_EQ(counts(validator.pass()), Counts(VALIDATE_BATCH, VALIDATE_BATCH));
  // After the cursor only the pending number is left; it is not stored.
  EXPECT_EQ(counts(validator.pass()), Counts(1, 0));
  // From the start again, where the pending number is met once more.
  EXPECT_EQ(counts(validator.pass()), Counts(1, 0));

  sqlite::Connection con = core::db(app);
  EXPECT_EQ(con.scalar("SELECT COUNT(*) FROM leads WHERE line_type='mobile'").integer(),
            VALIDATE_BATCH);
  // All leads of a pass share the one time taken before classification.
  EXPECT_EQ(con.scalar("SELECT COUNT(DISTINCT validated_at) FROM leads WHERE line_type IS NOT "
                       "NULL")
                .integer(),
            1);
  // The three are the pending US lead, the lead of the job without validation and the lead with an
  // empty phone.
  EXPECT_EQ(con.scalar("SELECT COUNT(*) FROM leads WHERE line_type IS NULL").integer(), 3);
}

TEST_F(Passes, ListsCloseWhenNothingIsLeftAndTheirJobHasEnded) {
  std::int64_t running = 0;
  std::int64_t waiting = 0;
  {
    sqlite::Connection con = core::db(app);
    const std::int64_t done_job = add_job(con, "done", "GB");
    const std::int64_t running_job = add_job(con, "running", "GB");
    for (const std::int64_t job : {done_job, running_job}) {
      // The job id serves as the number's last digits, which gives each job a different phone.
      con.execute("INSERT INTO leads (job_id, phone, created_at) VALUES (?, ?, 'x')", job,
                  uk_mobile(static_cast<int>(job)));
    }
    const std::int64_t done = add_list(con, "list", done_job);
    running = add_list(con, "list", running_job);
    // No job has the id 99, so this list stands for one whose job row is gone, and it must stay
    // open.
    const std::int64_t gone = add_list(con, "list", 99);
    const std::int64_t empty = add_list(con, "paste");
    waiting = add_list(con, "paste");
    // The first number can be classified and the second stays pending, so the list is partly done
    // and must not close.
    con.execute(
        "INSERT INTO validation_items (validation_id, idx, raw) VALUES (?, 0, '07700 900123'), "
        "(?, 1, ?)",
        waiting, waiting, US_NUMBER);
    con.commit();
    ASSERT_THAT(open_lists(), ::testing::ElementsAre(done, running, gone, empty, waiting));
    // The connection above is still open, but its commit has ended the write transaction, so the
    // store can write.
    validator.pass();
    // The list of the ended job and the empty one have closed. The running job's lead was
    // classified too, yet its list stays open because of the job's status.
    EXPECT_THAT(open_lists(), ::testing::ElementsAre(running, gone, waiting));
  }
  const sqlite::Row item = *core::db(app).first(
      "SELECT e164, line_type, detail FROM validation_items WHERE validation_id=? AND idx=0",
      waiting);
  EXPECT_EQ(item["e164"].text(), UK_MOBILE);
  EXPECT_EQ(item["line_type"].text(), "mobile");
  // Only one row has idx 1, so the query needs no list id.
  EXPECT_TRUE(core::db(app).scalar("SELECT line_type FROM validation_items WHERE idx=1").is_null());

  // The running job ends: its list closes on the next pass.
  {
    sqlite::Connection con = core::db(app);
    con.execute(
        "UPDATE jobs SET status='done' WHERE id=(SELECT job_id FROM validations "
        "WHERE id=?)",
        running);
    con.commit();
  }
  // There is nothing new to classify for this list; the changed status alone lets
  // finish_validations close it.
  validator.pass();
  EXPECT_THAT(open_lists(), ::testing::Not(::testing::Contains(running)));
}

}  // namespace
}  // namespace qm::validation
