/*
 * Runs import_job and rollback_empty_areas on the folder of a job in a test app. Most tests write
 * raw.csv, and where finished areas matter the resume file beside it, then import and check the
 * returned number, the job row and the stored leads. An import can be called again on the same
 * folder and goes on from import_state.json, so several tests import twice to imitate a file that
 * grew, was cut or is read again. Leads are unique across lists, so the order in which jobs are
 * imported decides which of them gets a business.
 */
#include "app/server/running/import.h"

#include <thread>

#include <gmock/gmock.h>

#include "app/server/core/db.h"
#include "app/server/running/area_files.h"
#include "app/server/running/test_fixture.h"
#include "common/files.h"

namespace qm::running {
namespace {

using fixture::place_row;
using fixture::RESULTS_HEADER;

// Writes the record of finished areas in the shape that the import and the rollback read. It ends
// with a newline, while the text that rollback_empty_areas writes, compared below, ends at the
// closing brace.
void write_resume(const std::filesystem::path& folder, const std::vector<std::string>& ids) {
  files::replace(
      folder / "raw.csv.resume.json",
      json::write(json::Object{{"version", 1}, {"completed_inputs", json::array_of(ids)}},
                  json::INDENTED) +
          "\n");
}

TEST(Import, StoresCleanLeadsWithTheirAreasAndCoverage) {
  fixture::TestApp t;
  const std::int64_t job = t.add_job();
  // Five whole rows and half a record. The third row repeats business 1 and the pizza restaurant
  // is set aside as unrelated, so three leads remain, while raw_rows still counts all five.
  files::replace(t.folder(job) / "raw.csv",
                 std::string(RESULTS_HEADER) + place_row("US-TX-1", 1) + place_row("US-TX-1", 2) +
                     place_row("US-TX-2", 1) + place_row("elsewhere", 3) +
                     place_row("US-TX-2", 4, "Pizza restaurant") + "US-TX-3,half");
  // "unknown" is no area of this job, so it adds neither to queries_done nor to coverage, and both
  // stay at 2.
  write_resume(t.folder(job), {"US-TX-1", "US-TX-2", "unknown"});

  EXPECT_EQ(import_job(t.app, job), 3);
  const sqlite::Row job_row = t.job(job);
  EXPECT_EQ(job_row["raw_rows"].integer(), 5);
  EXPECT_EQ(job_row["queries_done"].integer(), 2);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM leads_unrelated WHERE job_id=?", job), 1);
  const sqlite::Row lead = *core::db(t.app).first("SELECT * FROM leads WHERE id=1");
  EXPECT_EQ(lead["phone"].text(), "+15124111001");
  EXPECT_EQ(lead["area_id"].text(), "US-TX-1");
  EXPECT_EQ(lead["region"].text(), "TX");
  // A row from an input that is no known area still becomes a lead, only with an empty area_id.
  const sqlite::Row far = *core::db(t.app).first("SELECT * FROM leads WHERE place_id='ChIJ3'");
  EXPECT_EQ(far["area_id"].text(), "");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM coverage WHERE job_id=?", job), 2);
  // area_rows counts the rows that each input brought, whatever became of them: US-TX-2 has 2
  // although one was a repeat and the other unrelated. The half record is not counted yet.
  EXPECT_EQ(json::write(area_rows(t.folder(job)), json::COMPACT),
            R"({"US-TX-1":2,"US-TX-2":2,"elsewhere":1})");

  // More rows later, with the half record completed.
  std::string more = files::read(t.folder(job) / "raw.csv") + ",,,,,,,,,,,\n";
  files::replace(t.folder(job) / "raw.csv", more + place_row("US-TX-3", 5));
  // The result is the job's total and not the number added: the 3 leads from before and row 5. The
  // completed half record counts as a raw row, 5 + 2 = 7, but gives no lead.
  EXPECT_EQ(import_job(t.app, job, /*final=*/true), 4);
  EXPECT_EQ(t.job(job)["raw_rows"].integer(), 7);
}

TEST(Import, StoresTheFoldedCompanyAndCityToSortBy) {
  fixture::TestApp t;
  const std::int64_t job = t.add_job();
  std::string row = place_row("US-TX-1", 1);
  // The lengths 7 and 6 are those of the replaced words, so the rest of the company field, with
  // its comma and quotes, stays as it was. The keys must come out in lower case and without
  // accents, but with that punctuation kept.
  row.replace(row.find("Pipe Co"), 7, "Plomberie Côté");
  row.replace(row.find("Austin"), 6, "Saint-Jérôme");
  files::replace(t.folder(job) / "raw.csv", std::string(RESULTS_HEADER) + row);
  EXPECT_EQ(import_job(t.app, job, /*final=*/true), 1);
  const sqlite::Row lead =
      *core::db(t.app).first("SELECT company, company_key, city, city_key FROM leads");
  EXPECT_EQ(json::write(lead.to_json(), json::COMPACT),
            R"({"company":"Plomberie Côté 1, \"Best\"","company_key":"plomberie cote 1, \"best\"",)"
            R"("city":"Saint-Jérôme","city_key":"saint-jerome"})");
}

TEST(Import, WakesTheValidatorOnlyOnceTheNewLeadsAreCommitted) {
  fixture::TestApp t;
  const std::int64_t job = t.add_job({{"validate", std::int64_t{1}}});
  files::replace(t.folder(job) / "raw.csv",
                 std::string(RESULTS_HEADER) + place_row("US-TX-1", 1) + place_row("US-TX-1", 2));
  // As the validator does: a pass right after the wake reads what is committed.
  std::int64_t seen = -1;
  // The thread has its own connection, so it can see only committed leads. Had the wake come
  // before the commit, it would count 0; without a wake within 30 seconds `seen` stays -1.
  std::thread validator([&] {
    if (t.app.validator_wake.wait_for(30s)) {
      seen = core::db(t.app).scalar("SELECT COUNT(*) FROM leads WHERE job_id=?", job).integer();
    }
  });
  import_job(t.app, job);
  // `seen` is a plain variable, so it may be read only after the join.
  validator.join();
  EXPECT_EQ(seen, 2);
}

TEST(Import, AResultsFileCutAtAnyByteImportsTheSameLeads) {
  fixture::TestApp t;
  const std::string content = std::string(RESULTS_HEADER) + place_row("US-TX-1", 1) +
                              place_row("US-TX-2", 2) + place_row("US-TX-2", 3);
  // Leaves out the lead and job ids, which differ from cut to cut, and sorts by phone, so that two
  // jobs can be compared as text.
  const auto leads_of = [&](std::int64_t job) {
    std::vector<std::string> leads;
    for (const sqlite::Row& row : core::db(t.app).all(
             "SELECT phone, company, address, area_id FROM leads WHERE job_id=? ORDER BY phone",
             job)) {
      leads.push_back(json::write(row.to_json(), json::COMPACT));
    }
    return leads;
  };
  std::vector<std::string> expected;
  // Takes in both ends: cut 0 imports an empty file first, and the last cut imports the whole file
  // twice.
  for (std::size_t cut = 0; cut <= content.size(); ++cut) {
    const std::int64_t job = t.add_job();
    files::replace(t.folder(job) / "raw.csv", content.substr(0, cut));
    import_job(t.app, job);
    files::replace(t.folder(job) / "raw.csv", content);
    import_job(t.app, job, /*final=*/true);
    ASSERT_EQ(t.job(job)["raw_rows"].integer(), 3) << "cut at " << cut;
    // The empty first import makes cut 0 equal to one reading of the whole file, which the other
    // cuts are measured against.
    if (cut == 0) expected = leads_of(job);
    ASSERT_EQ(leads_of(job), expected) << "cut at " << cut;
    // Leads are unique across lists; the next cut starts without them.
    sqlite::Connection connection = core::db(t.app);
    connection.execute("DELETE FROM leads");
    connection.commit();
  }
  // Without this check the test would also pass if every cut stored nothing.
  EXPECT_EQ(expected.size(), 3);
}

TEST(Import, RowsReadAgainAfterACrashAreNotStoredTwice) {
  fixture::TestApp t;
  const std::int64_t job = t.add_job();
  const std::int64_t other = t.add_job({{"niche", "roofer"}, {"niche_key", "roofer"}});
  files::replace(t.folder(other) / "raw.csv",
                 std::string(RESULTS_HEADER) + place_row("US-TX-1", 1, "Roofer"));
  EXPECT_EQ(import_job(t.app, other), 1);

  // Three rows give one lead: business 1 already belongs to the roofers' list, and business 2
  // comes twice.
  files::replace(t.folder(job) / "raw.csv", std::string(RESULTS_HEADER) + place_row("US-TX-1", 1) +
                                                place_row("US-TX-1", 2) + place_row("US-TX-1", 2));
  EXPECT_EQ(import_job(t.app, job), 1);
  // The commit went through, the offset did not.
  std::filesystem::remove(t.folder(job) / "import_state.json");
  // With the state file gone the same rows are read from the start, and the job's own lead must be
  // recognised instead of stored again.
  EXPECT_EQ(import_job(t.app, job), 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM leads WHERE job_id=?", job), 1);
}

TEST(Import, ASetAsideLeadBlocksItsBusinessOnlyForItsOwnNicheOrWhenItsListIsGone) {
  fixture::TestApp t;
  const std::int64_t roofers = t.add_job({{"niche", "roofer"}, {"niche_key", "roofer"}});
  const std::int64_t gone = t.add_job();
  sqlite::Connection connection = core::db(t.app);
  // The phones of rows 1 and 2 below, set aside by a roofers' list and by a deleted list.
  connection.execute(
      "INSERT INTO leads_unrelated (id, job_id, phone, place_id, created_at) VALUES "
      "(100, ?, '+15124111001', 'x1', 'x'), (101, ?, '+15124121002', 'x2', 'x')",
      roofers, gone);
  // Removes the job row alone, so that its set-aside lead stays behind without a list.
  connection.execute("DELETE FROM jobs WHERE id=?", gone);
  connection.commit();
  const std::int64_t job = t.add_job();
  files::replace(t.folder(job) / "raw.csv",
                 std::string(RESULTS_HEADER) + place_row("US-TX-1", 1) + place_row("US-TX-1", 2));
  EXPECT_EQ(import_job(t.app, job), 1);
  // Phone 1 is set aside only for roofers, so this job of another niche stores it. Phone 2 is
  // blocked because the list that set it aside is gone. The place ids x1 and x2 play no part, as
  // the match is by phone.
  EXPECT_EQ(core::db(t.app).scalar("SELECT phone FROM leads WHERE job_id=?", job).text(),
            "+15124111001");
}

TEST(Import, AMissingJobOrFileReadsNothing) {
  fixture::TestApp t;
  EXPECT_EQ(import_job(t.app, 42), 0);
  const std::int64_t job = t.add_job();
  EXPECT_EQ(import_job(t.app, job), 0);
  // Without a results file there is no position to remember, so no state is written either.
  EXPECT_FALSE(files::exists(t.folder(job) / "import_state.json"));
}

TEST(RollbackEmptyAreas, PutsBackOnlyTheAreasOfThisRunThatBroughtNoRow) {
  fixture::TestApp t;
  const std::int64_t job = t.add_job();
  files::replace(t.folder(job) / "raw.csv", std::string(RESULTS_HEADER) + place_row("US-TX-2", 1));
  write_resume(t.folder(job), {"US-TX-1", "US-TX-2", "US-TX-3", "US-TX-4"});
  EXPECT_EQ(import_job(t.app, job), 1);
  EXPECT_EQ(t.job(job)["queries_done"].integer(), 4);

  // The last argument names the areas that were done before this run. US-TX-1 is kept for that
  // reason although it has no row, US-TX-2 is kept for its row, and US-TX-3 and US-TX-4 are put
  // back, which makes 2.
  EXPECT_EQ(rollback_empty_areas(t.app, job, {"US-TX-1"}), 2);
  EXPECT_EQ(files::read(t.folder(job) / "raw.csv.resume.json"),
            "{\n  \"version\": 1,\n  \"completed_inputs\": [\n    \"US-TX-1\",\n    \"US-TX-2\"\n"
            "  ]\n}");
  EXPECT_EQ(t.job(job)["queries_done"].integer(), 2);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM coverage WHERE job_id=?", job), 2);
  // The first call took the empty areas out of the resume file, so a second one finds nothing to
  // put back.
  EXPECT_EQ(rollback_empty_areas(t.app, job, {"US-TX-1"}), 0);
}

}  // namespace
}  // namespace qm::running
