/*
 * Checks the figures of History against small databases filled through TestApp, and
 * fit_time_params on its own. A test adds jobs, leads or coverage step by step and asks again
 * after a step, which works because History queries the database at each call. Many cases stop one
 * short of a minimum, expect the fallback, then add what is lacking. Rows that a query must leave
 * out are given large or odd numbers, so that counting them would change the result.
 */
#include "app/server/planning/history.h"

#include <gmock/gmock.h>

#include "app/server/planning/test_app.h"
#include "app/server/planning/yield_model.h"

namespace qm::planning {
namespace {

using ::testing::DoubleNear;
using ::testing::FieldsAre;
using ::testing::Optional;

// The members are built in the order of declaration: the connection comes from `served`, and the
// History refers to both, so the order must stay. The area data can be replaced through the
// constructor, as DensityTest does.
class HistoryTest : public ::testing::Test {
 protected:
  explicit HistoryTest(std::string_view areas = test::AREAS) : served(areas) {}

  test::TestApp served;
  sqlite::Connection con = served.db();
  History h{con, served.app.areas.areas};
};

TEST_F(HistoryTest, FallsBackOnEveryFigureWithoutHistory) {
  EXPECT_THAT(h.sec_per_row_c1(false), FieldsAre(2.0, "default"));
  // The plain fallback of 2.0 times the e-mail factor of 15.
  EXPECT_THAT(h.sec_per_row_c1(true), FieldsAre(30.0, "default"));
  // The fallback rate of 2.5 at concurrency 4: 2.5 × 4 ÷ (4 + 1.6).
  EXPECT_THAT(h.rows_per_sec(4), FieldsAre(DoubleNear(10 / 5.6, 1e-12), "default"));
  EXPECT_EQ(h.time_params(), (TimeParams{1.4, 0.113, 6.0}));
  EXPECT_EQ(h.biz_per_area(), 8.0);
  EXPECT_EQ(h.leads_per_row(), 0.9);
  for (const int depth : {1, 6, 20})
    EXPECT_EQ(h.rows_per_area(depth), rows_per_area_formula(depth));
  EXPECT_EQ(h.website_share(), 0.74);
  EXPECT_EQ(h.email_share(), 0.14);
  EXPECT_THAT(h.mobile_share("plumber", "US"), FieldsAre(std::nullopt, "", 0));
  // Chosen filters multiply: website and no website give 0.74 × 0.26 = 0.1924, website and e-mail
  // give 0.74 × 0.14 = 0.1036.
  const std::vector<std::tuple<bool, bool, bool, double>> shares = {
      {false, false, false, 1.0}, {true, false, false, 0.74},  {false, true, false, 0.26},
      {false, false, true, 0.14}, {true, true, false, 0.1924}, {true, false, true, 0.1036},
  };
  for (const auto& [website, no_website, email, share] : shares) {
    EXPECT_NEAR(h.filter_share(website, no_website, email), share, 1e-12);
  }
  EXPECT_THAT(h.density("plumber", "US"), FieldsAre(37.0, "table"));
}

TEST_F(HistoryTest, LearnsWorkerSecondsPerRowFromAnyJobThatRan) {
  // Neither the mode nor the status matters for this figure, so a failed legacy job counts: 100
  // seconds × 2 workers over 300 rows.
  served.add_job({{"concurrency", 2},
                  {"run_seconds", 100},
                  {"raw_rows", 300},
                  {"mode", "legacy"},
                  {"status", "failed"}});
  served.add_job({{"run_seconds", 50}, {"raw_rows", 29}});  // too few rows
  served.add_job({{"run_seconds", 0}, {"raw_rows", 500}});  // never ran
  EXPECT_THAT(h.sec_per_row_c1(false), FieldsAre(DoubleNear(200.0 / 300, 1e-12), "history"));
  // The learned 0.667 times 15, still marked as default because no e-mail job has been measured.
  EXPECT_THAT(h.sec_per_row_c1(true), FieldsAre(DoubleNear(10.0, 1e-12), "default"));
  served.add_job({{"concurrency", 1}, {"run_seconds", 10}, {"raw_rows", 40}, {"want_email", 1}});
  // One e-mail job with enough rows replaces the scaled figure: 10 seconds × 1 worker ÷ 40 rows.
  EXPECT_THAT(h.sec_per_row_c1(true), FieldsAre(0.25, "history"));
  // Too short for the throughput, which needs 30 seconds a job.
  EXPECT_EQ(h.rows_per_sec(4).basis, "default");
}

TEST_F(HistoryTest, WeighsThroughputByRunTimeOnceTwoMinutesAreKnown) {
  served.add_job({{"concurrency", 2}, {"run_seconds", 100}, {"raw_rows", 300}});
  // Below the 30 seconds that a job needs, so the known run time stays at 100 seconds, short of
  // 120.
  served.add_job({{"concurrency", 4}, {"run_seconds", 19}, {"raw_rows", 200}});
  EXPECT_EQ(h.rows_per_sec(4).basis, "default");
  served.add_job({{"concurrency", 4}, {"run_seconds", 50}, {"raw_rows", 200}});
  // This job and the next would dominate the average with 500 seconds each, but one has another
  // mode and the other collected e-mail addresses.
  served.add_job({{"concurrency", 4}, {"run_seconds", 500}, {"raw_rows", 200}, {"mode", "legacy"}});
  served.add_job({{"concurrency", 4}, {"run_seconds", 500}, {"raw_rows", 200}, {"want_email", 1}});
  // At unlimited concurrency the two counted jobs make 5.4 and 5.6 rows per second; weighted by
  // 100 and 50 seconds they add up to 820 over 150 seconds. The factor 4 ÷ 5.6 brings this back to
  // concurrency 4.
  EXPECT_THAT(h.rows_per_sec(4), FieldsAre(DoubleNear(820.0 / 150 * 4 / 5.6, 1e-9), "history"));
}

// Eight finished jobs that follow the model with a = 2, b = 0.1 and K = 4 exactly, as
// (concurrency, planned areas, raw rows, run seconds).
const std::vector<std::array<int, 4>> EXACT = {
    {1, 10, 100, 150}, {2, 20, 300, 210}, {4, 40, 500, 260}, {8, 80, 600, 330},
    {2, 30, 250, 255}, {4, 60, 900, 420}, {1, 50, 400, 700}, {4, 100, 800, 560},
};

TEST_F(HistoryTest, FitsTheTimeModelToEightFinishedAreaJobs) {
  for (std::size_t i = 0; i < EXACT.size(); ++i) {
    const auto [c, planned, rows, seconds] = EXACT[i];
    // Two unfinished runs: the areas that their workers had open count too.
    const bool partial = i == 0 || i == 2;
    // Done areas plus open ones must give the areas of EXACT: 9 + 1 = 10 for the first job, where
    // the plan is 10 too, and 36 + 4 = 40 for the third, whose plan is raised to 50 so that the
    // plan itself would be the wrong answer.
    const int done = i == 0 ? 9 : 36;
    served.add_job({{"concurrency", c},
                    {"queries_total", partial && i == 2 ? 50 : planned},
                    {"queries_done", partial ? done : planned},
                    {"raw_rows", rows},
                    {"run_seconds", seconds},
                    {"status", "done"},
                    {"stop_reason", partial ? "partial" : "complete"}});
    // After the seventh job the sample is still one short, so the defaults hold although the data
    // would already fit.
    if (i == 6) {
      EXPECT_EQ(h.time_params(), (TimeParams{1.4, 0.113, 6.0})) << "seven jobs";
    }
  }
  // Jobs that do not qualify change nothing.
  served.add_job({{"run_seconds", 5000}, {"raw_rows", 40}, {"status", "failed"}});
  served.add_job({{"run_seconds", 5000}, {"raw_rows", 40}, {"status", "done"}, {"want_email", 1}});
  served.add_job({{"run_seconds", 29}, {"raw_rows", 40}, {"status", "done"}});
  // The eight runs follow the model without noise, so the error all but vanishes at the true
  // constants. A further job taken in by mistake would move them.
  const TimeParams fitted = h.time_params();
  EXPECT_NEAR(fitted.area_sec, 2.0, 1e-9);
  EXPECT_NEAR(fitted.row_sec, 0.1, 1e-9);
  // The saturation is compared exactly because it is picked from the grid, where step 8 gives 4.0,
  // while the two costs come out of divisions.
  EXPECT_EQ(fitted.saturation, 4.0);
}

TEST(FitTimeParams, NeedsRowsThatAreNotOneMultipleOfTheAreas) {
  std::vector<TimedRun> runs;
  for (const auto& [c, planned, rows, seconds] : EXACT) {
    // Rows are set to ten times the areas, so a11 × a22 equals a12 squared. These sums are whole
    // numbers small enough for a double to hold exactly, so the determinant is exactly 0 for every
    // k.
    runs.push_back({double(c), double(seconds), double(planned), double(planned) * 10});
  }
  EXPECT_EQ(fit_time_params(runs), std::nullopt);
  // Without runs the sums stay 0, and so does the determinant.
  EXPECT_EQ(fit_time_params({}), std::nullopt);
}

TEST_F(HistoryTest, CountsAreasAndRowsOnceEnoughAreKnown) {
  served.add_job({{"queries_done", 19}, {"raw_rows", 190}, {"depth", 8}});
  // Would lift the count to 59 areas if legacy jobs were taken in; without it 19 are known, one
  // below the minimum.
  served.add_job({{"queries_done", 40}, {"raw_rows", 400}, {"mode", "legacy"}});
  EXPECT_EQ(h.biz_per_area(), 8.0);
  // A job that brought no rows still counts its area: 190 rows over 20 areas.
  served.add_job({{"queries_done", 1}, {"raw_rows", 0}, {"depth", 9}});
  EXPECT_EQ(h.biz_per_area(), 190.0 / 20);

  // Four areas are too few for a job to count towards its depth, so the formula still answers.
  served.add_job({{"queries_done", 4}, {"raw_rows", 400}, {"depth", 3}});
  EXPECT_EQ(h.rows_per_area(3), rows_per_area_formula(3));
  // Five areas without rows make a yield of 0, which is raised to 1. Had the job of four areas
  // counted as well, the result would be 400 ÷ 9.
  served.add_job({{"queries_done", 5}, {"raw_rows", 0}, {"depth", 3}});
  EXPECT_EQ(h.rows_per_area(3), 1.0);
  EXPECT_EQ(h.rows_per_area(8), 10.0);
}

TEST_F(HistoryTest, SharesLeadsPerRowOfUnfilteredAreaJobs) {
  const std::int64_t job = served.add_job({{"raw_rows", 199}});
  // A job with a website filter stores fewer leads per row by choice, so its 5000 rows must not
  // help to reach the 200.
  served.add_job({{"raw_rows", 5000}, {"f_website", 1}});
  served.add_leads(job, 10);
  EXPECT_EQ(h.leads_per_row(), 0.9);
  const std::int64_t more = served.add_job({{"raw_rows", 1}});
  EXPECT_EQ(h.leads_per_row(), 10.0 / 200);
  // Now 310 leads stand against 200 rows, and the ratio is held at 1.
  served.add_leads(more, 300);
  EXPECT_EQ(h.leads_per_row(), 1.0);
}

TEST_F(HistoryTest, MeasuresWebsiteAndEmailSharesFromFiftyLeads) {
  const std::int64_t job = served.add_job({});
  served.add_leads(job, 49, {{"website", "https://a.example"}});
  EXPECT_EQ(h.website_share(), 0.74);
  served.add_leads(job, 1, {{"website", "https://b.example"}});
  EXPECT_EQ(h.website_share(), 1.0);
  // With a website share of 1.0 nothing would be left for the opposite filter, so its floor shows.
  EXPECT_NEAR(h.filter_share(false, true, false), 0.02, 1e-12);
  // A missing website is counted as none: 50 of 100 leads.
  served.add_leads(job, 50, {{"website", nullptr}});
  EXPECT_EQ(h.website_share(), 0.5);

  const std::int64_t asked = served.add_job({{"want_email", 1}});
  // Leads of a job filtered by e-mail all have an address and would push the share towards 1, so
  // these 100 must stay out. So must the 100 leads of `job`, which did not ask for addresses.
  const std::int64_t filtered = served.add_job({{"want_email", 1}, {"f_email", 1}});
  served.add_leads(filtered, 100, {{"email", "x@y.example"}});
  served.add_leads(asked, 40, {{"email", "a@b.example"}});
  served.add_leads(asked, 9);
  EXPECT_EQ(h.email_share(), 0.14);
  // The fiftieth lead completes the sample: 40 of 50 have an address.
  served.add_leads(asked, 1);
  EXPECT_EQ(h.email_share(), 0.8);
}

TEST_F(HistoryTest, MeasuresMobilesOfTheNicheThenOfTheCountry) {
  const std::int64_t plumbers = served.add_job({});
  const std::int64_t roofers = served.add_job({{"niche_key", "roofer"}});
  const std::int64_t canadian = served.add_job({{"country", "CA"}});
  // One short of the 100 that the niche needs. The 30 unclassified leads below do not fill the
  // gap.
  served.add_leads(plumbers, 99, {{"line_type", "mobile"}});
  served.add_leads(plumbers, 30);  // not classified yet
  served.add_leads(roofers, 51, {{"line_type", "invalid"}});
  served.add_leads(canadian, 500, {{"line_type", "mobile"}});
  // Falls back to the country: 99 mobiles among 99 + 51 classified leads. Invalid numbers count in
  // the sample, Canadian leads do not.
  EXPECT_THAT(h.mobile_share("plumber", "US"), FieldsAre(Optional(99.0 / 150), "all", 150));
  served.add_leads(plumbers, 1, {{"line_type", "landline"}});
  EXPECT_THAT(h.mobile_share("plumber", "US"), FieldsAre(Optional(0.99), "niche", 100));
  EXPECT_THAT(h.mobile_share("plumber", "GB"), FieldsAre(std::nullopt, "", 0));
}

// A region without people, so that a niche's businesses are its areas' base alone: 10 areas of
// 1.5 make 15.
constexpr std::string_view EMPTY_REGION = R"({"US": {"PR": {"name": "P", "codes": 10, "areas": [
  ["p0","a","1",1,1],["p1","a","1",1,1],["p2","a","1",1,1],["p3","a","1",1,1],["p4","a","1",1,1],
  ["p5","a","1",1,1],["p6","a","1",1,1],["p7","a","1",1,1],["p8","a","1",1,1],["p9","a","1",1,1]
]}}, "CA": {}, "GB": {}, "AU": {}})";

// Runs the density cases on the region of EMPTY_REGION, where the expected number of leads can be
// worked out by hand. The area ids that cover_areas makes up need not occur in the area data,
// because density counts coverage rows per region and does not look at the ids.
class DensityTest : public HistoryTest {
 protected:
  DensityTest() : HistoryTest(EMPTY_REGION) {}

  void cover_areas(int from, int to, std::string_view region = "PR") {
    for (int i = from; i < to; ++i) {
      served.cover("plumber", "US", region, std::string(region) + std::to_string(i), 1);
    }
  }
};

TEST_F(DensityTest, CalibratesByWhatTenCoveredAreasBrought) {
  const std::int64_t job = served.add_job({});
  served.add_leads(job, 150, {{"region", "PR"}});
  // Nine areas are one short, so the 150 leads change nothing yet.
  cover_areas(0, 9);
  EXPECT_THAT(h.density("plumber", "US"), FieldsAre(37.0, "table"));
  // Without a niche key there is no coverage to compare with, so the general density is returned
  // as it is.
  EXPECT_THAT(h.density("", "US"), FieldsAre(50.0, "default"));
  cover_areas(9, 10);
  // Ten times what was predicted, held at five times.
  EXPECT_THAT(h.density("plumber", "US"), FieldsAre(DoubleNear(185.0, 1e-9), "niche"));
}

TEST_F(DensityTest, HoldsTheCalibrationWithinAFifthAndFiveTimes) {
  // With 15 leads predicted, 1 lead gives a ratio of 0.07 and is held at 0.2, 15 leads give 1 and
  // keep the table's 37, and 12 leads give 0.8, which lies between the limits and is applied as it
  // is.
  const std::vector<std::pair<int, double>> cases = {{1, 37 * 0.2}, {15, 37}, {12, 37 * 12 / 15.0}};
  for (const auto& [leads, density] : cases) {
    // A new app for each case keeps the leads of one case out of the next.
    test::TestApp fresh(EMPTY_REGION);
    sqlite::Connection connection = fresh.db();
    const std::int64_t job = fresh.add_job({});
    fresh.add_leads(job, leads, {{"region", "PR"}});
    // Leads of filtered jobs and of regions without coverage do not count.
    fresh.add_leads(fresh.add_job({{"f_email", 1}}), 100, {{"region", "PR"}});
    fresh.add_leads(job, 100, {{"region", "TX"}});
    for (int i = 0; i < 10; ++i) fresh.cover("plumber", "US", "PR", "p" + std::to_string(i), 1);
    EXPECT_THAT(History(connection, fresh.app.areas.areas).density("plumber", "US"),
                FieldsAre(DoubleNear(density, 1e-9), "niche"))
        << leads;
  }
}

TEST_F(DensityTest, KeepsTheTableWithoutLeadsOrWithoutKnownRegions) {
  cover_areas(0, 10);
  // Coverage alone is not enough: with no stored leads the table value stays instead of falling to
  // a fifth.
  EXPECT_THAT(h.density("plumber", "US"), FieldsAre(37.0, "table"));
  test::TestApp unknown(EMPTY_REGION);
  sqlite::Connection connection = unknown.db();
  for (int i = 0; i < 10; ++i) unknown.cover("plumber", "US", "XX", "x" + std::to_string(i), 1);
  unknown.add_leads(unknown.add_job({}), 50, {{"region", "XX"}});
  History elsewhere(connection, unknown.app.areas.areas);
  // The area data has no record for XX, so nothing is predicted and the 50 leads have nothing to
  // be measured against.
  EXPECT_THAT(elsewhere.density("plumber", "US"), FieldsAre(37.0, "table"));
  // Leads of a covered region count although the area data does not know it: 50 leads where
  // covering p0 predicts 3.6.
  unknown.cover("plumber", "US", "PR", "p0", 1);
  // One known region is enough for a prediction, and 50 ÷ 3.6 is about 13.9, held at 5: 37 × 5 =
  // 185.
  EXPECT_THAT(elsewhere.density("plumber", "US"), FieldsAre(DoubleNear(185.0, 1e-9), "niche"));
}

}  // namespace
}  // namespace qm::planning
