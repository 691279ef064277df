/*
 * Checks the planner against the area data of a TestApp, with coverage rows written per test, and
 * the query text against entries parsed from JSON. Most plans go through the connection form of
 * plan_areas, so the coverage query and the planning are tested together; ids_of reduces a plan to
 * its area ids in order.
 */
#include "app/server/planning/area_plan.h"

#include <gmock/gmock.h>

#include "app/server/planning/test_app.h"

namespace qm::planning {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::vector<std::string> ids_of(const Plan& plan) {
  std::vector<std::string> ids;
  for (const PlanEntry& entry : plan.todo) ids.push_back(json::to_text((*entry.area)[0]));
  return ids;
}

// The niche is copied from the key before the key is moved away; the other order would leave the
// niche unspecified.
SearchRequest request(std::vector<std::string> regions, std::string key = "plumber",
                      std::string country = "US") {
  SearchRequest req;
  req.niche = key;
  req.key = std::move(key);
  req.country = std::move(country);
  req.regions = std::move(regions);
  return req;
}

// The order of the members matters: the connection and the area reference are both taken from the
// app, so it has to be built first and destroyed last.
class AreaPlan : public ::testing::Test {
 protected:
  test::TestApp served;
  sqlite::Connection con = served.db();
  const json::Object& areas = served.app.areas.areas;
};

TEST_F(AreaPlan, CountsWhatCoverageHoldsAndLeavesItOutUnlessRescraping) {
  served.cover("plumber", "US", "TX", "u1", 2);
  served.cover("plumber", "US", "TX", "u3", 4);
  served.cover("plumber", "US", "OH", "u5", 3);
  served.cover("roofer", "US", "TX", "u2", 1);   // another niche
  served.cover("plumber", "CA", "ON", "c1", 2);  // another country
  served.cover("plumber", "US", "CA", "u4", 1);  // a region not selected

  SearchRequest req = request({"TX", "OH"});
  const Plan plan = plan_areas(con, areas, req);
  EXPECT_THAT(ids_of(plan), ElementsAre("u2"));
  // Texas has 10 codes and Ohio 3. The 9 done are those of u1, u3 and u5, and the rows for the
  // other niche, country and region add nothing.
  EXPECT_EQ(plan.codes_total, 13);
  EXPECT_EQ(plan.codes_done, 9);
  EXPECT_EQ(plan.areas_total, 4);
  EXPECT_EQ(plan.areas_done, 3);

  req.rescrape = true;
  const Plan again = plan_areas(con, areas, req);
  EXPECT_THAT(ids_of(again), ElementsAre("u2", "u1", "u3", "u5"));
  EXPECT_EQ(again.codes_done, 9);
  EXPECT_EQ(again.areas_done, 3);
}

// Swapping the regions moves u4 from before u1 to behind u3, which is possible only when the three
// weigh the same; u2 leads both times because it is heavier.
TEST_F(AreaPlan, OrdersByWeightThenRegionsAsAskedThenData) {
  EXPECT_THAT(ids_of(plan_areas(con, areas, request({"CA", "TX"}))),
              ElementsAre("u2", "u4", "u1", "u3"));
  EXPECT_THAT(ids_of(plan_areas(con, areas, request({"TX", "CA"}))),
              ElementsAre("u2", "u1", "u3", "u4"));
}

TEST_F(AreaPlan, PlansEverythingForAnEmptyKeyAndNothingForNoRegion) {
  // This row would match an empty key if the query ran, so the zeros below show that it is not
  // run.
  served.cover("", "US", "TX", "u1", 2);
  const Plan all = plan_areas(con, areas, request({"TX"}, ""));
  EXPECT_EQ(all.todo.size(), 3U);
  EXPECT_EQ(all.codes_done + all.areas_done, 0);
  const Plan none = plan_areas(con, areas, request({}));
  EXPECT_THAT(none.todo, IsEmpty());
  EXPECT_EQ(none.codes_total + none.areas_total, 0);
  EXPECT_THROW(plan_areas(con, areas, request({"ZZ"})), std::out_of_range);
}

// The number of areas done comes from the coverage rows, the number of codes done from the area
// data, so an id missing from the data raises just the first.
TEST_F(AreaPlan, CountsCoveredIdsThatTheDataNoLongerHas) {
  served.cover("plumber", "US", "OH", "gone", 5);
  const Plan plan = plan_areas(con, areas, request({"OH"}));
  EXPECT_EQ(plan.areas_done, 1);
  EXPECT_EQ(plan.codes_done, 0);
  EXPECT_EQ(plan.todo.size(), 1U);
}

TEST_F(AreaPlan, CoveredIdsLeaveOutOnlyTheExcludedJob) {
  served.cover("plumber", "US", "TX", "u1", 2, 7);
  served.cover("plumber", "US", "TX", "u2", 1, 8);
  served.cover("plumber", "US", "TX", "u3", 4);
  const std::vector<std::string> tx = {"TX"};
  // Excluding job 7 drops u1, while u3, covered without naming a job, still counts.
  EXPECT_THAT(covered_ids(con, "plumber", "US", tx, 7), UnorderedElementsAre("u2", "u3"));
  EXPECT_THAT(covered_ids(con, "plumber", "US", tx), UnorderedElementsAre("u1", "u2", "u3"));
  EXPECT_THAT(covered_ids(con, "plumber", "US", {}), IsEmpty());
}

TEST_F(AreaPlan, WritesThePlanFileInAsciiOnOneLine) {
  // The plan points into this data, so it stays in a local until the last check.
  const core::AreaData data = core::parse_areas(
      R"({"CA": {"QC": {"name": "Q", "codes": 1, "areas": [["c2", "Lévis", "G6V", 1, 3.5]]}}})");
  const Plan plan = plan_areas(data.areas, request({"QC"}, "x", "CA"), {});
  EXPECT_EQ(plan_file_text(plan), R"([["c2", "L\u00e9vis", "G6V", 1, 3.5, "QC"]])");
  EXPECT_EQ(json::parse(plan_file_text(plan)).as_array()[0], plan.todo[0].to_json());
  EXPECT_EQ(plan_file_text(Plan{}), "[]");
}

TEST(QueryText, FollowsTheCountrysAddressForm) {
  const json::Array entry = json::parse(R"(["u1", "Austin", "78701", 2, 50.0, "TX"])").as_array();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"US", "plumber in Austin, TX 78701"},
      {"CA", "plumber in Austin, TX 78701"},
      {"AU", "plumber in Austin TX 78701"},
      {"GB", "plumber in Austin 78701"},
  };
  for (const auto& [country, text] : cases) {
    EXPECT_EQ(query_text("plumber", country, entry), text) << country;
  }
  // An empty place leaves its separators behind: a comma after the space for the US, two spaces
  // for GB.
  const json::Array bare = json::parse(R"(["u9", "", 2000, 1, 1, "NSW"])").as_array();
  EXPECT_EQ(query_text("dentist", "US", bare), "dentist in , NSW 2000");
  EXPECT_EQ(query_text("dentist", "GB", bare), "dentist in  2000");
  for (const char* wrong : {R"([1, 2, 3, 4, 5])", R"([1, 2, 3, 4, 5, 6, 7])"}) {
    EXPECT_THROW(query_text("x", "US", json::parse(wrong).as_array()), std::invalid_argument);
  }
}

}  // namespace
}  // namespace qm::planning
