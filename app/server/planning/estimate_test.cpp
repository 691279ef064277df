/*
 * Tests the estimate from the inside out: yield_plan and variant_of with figures that can be
 * worked out by hand, then the whole estimate over a TestApp's area data and database. Expected
 * totals are built from region_total and curve, so those tests follow the model's tables, while
 * shares and rates such as 0.74 and 20000 are written out here. The JSON tests hold the order of
 * the keys and the members that each kind of variant has.
 */
#include "app/server/planning/estimate.h"

#include <gmock/gmock.h>

#include "app/server/planning/test_app.h"
#include "app/server/planning/yield_model.h"

namespace qm::planning {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAreArray;
using ::testing::FieldsAre;

TEST(YieldPlan, FindsTheLeastAreasThatReachTheAmount) {
  // 40 of the 100 areas already yield about 688.65 of the 1000 leads, so 311.35 are left.
  const double rest = 1000 - curve(1000, 100, 2.5, 40);  // 311.35…
  struct Case {
    std::int64_t done;
    std::int64_t remaining;
    std::optional<double> amount;
    std::int64_t areas;
    double leads;
    double available;
  };
  // Empty braces stand for no amount, and 0 acts the same. The amount 1000 equals what is
  // available and takes all areas; 400 after 40 areas lies beyond the 311.35 left, so all 60 areas
  // and the rest come back. For 200 after 40 areas the curve gives 27.6, rounded up to 28.
  const std::vector<Case> cases = {
      {0, 100, 500, 25, 500, 1000},  {0, 100, 900, 70, 900, 1000},    {0, 100, 1, 1, 1, 1000},
      {0, 100, {}, 100, 1000, 1000}, {0, 100, 1000, 100, 1000, 1000}, {0, 100, 0, 100, 1000, 1000},
      {40, 60, 200, 28, 200, rest},  {40, 60, 400, 60, rest, rest},   {0, 0, 500, 0, 0, 0},
  };
  for (const Case& test : cases) {
    const YieldPlan plan = yield_plan(1000, 100, test.done, test.remaining, 2.5, test.amount);
    EXPECT_EQ(plan.areas, test.areas) << test.done << " " << test.amount.value_or(-1);
    EXPECT_NEAR(plan.leads, test.leads, 1e-9) << test.amount.value_or(-1);
    EXPECT_NEAR(plan.available, test.available, 1e-9) << test.amount.value_or(-1);
  }
  EXPECT_EQ(yield_plan(1000, 0, 0, 10, 2.5, {}), (YieldPlan{0, 0, 0}));
  EXPECT_EQ(yield_plan(0, 100, 0, 10, 2.5, {}), (YieldPlan{0, 0, 0}));
}

// 90 leads at a share of 0.5 and 0.9 leads a row are 200 rows. 5 areas at 1.4 s and 200 rows at
// 0.113 s make 29.6 s, times (4 + 6) / 4 gives 74 s. The e-mail filter raises just the row part,
// from 22.6 s to 339 s, which gives 865 s.
TEST(Variant, PricesAreasAndTheRowsBehindTheLeads) {
  const RunModel model{.total = 1000,
                       .a_total = 10,
                       .done = 0,
                       .remaining = 10,
                       .gamma = 2.5,
                       .leads_per_row = 0.9,
                       .time = {1.4, 0.113, 6.0},
                       .concurrency = 4,
                       .phone = true};
  const YieldPlan plan{5, 90, 300};
  EXPECT_THAT(variant_of(model, 0.5, false, plan),
              FieldsAre(74, 90, 5, 18.0, 300, 500, std::nullopt, std::nullopt));
  EXPECT_EQ(variant_of(model, 0.5, true, plan).eta_s, 865);
  // The divisors are held away from zero.
  EXPECT_EQ(
      variant_of({.leads_per_row = 0, .time = {0, 1, 0}, .concurrency = 1}, 0, false, {1, 1, 1})
          .eta_s,
      2000);
  // With no areas left, the total still shows the selection's 500.
  EXPECT_THAT(variant_of(model, 0.5, false, {0, 0, 0}),
              FieldsAre(0, 0, 0, 0.0, 0, 500, std::nullopt, std::nullopt));
}

class EstimateTest : public ::testing::Test {
 protected:
  SearchRequest request(std::vector<std::string> regions, std::string country = "US") {
    SearchRequest req;
    req.niche = req.key = "plumber";
    req.country = std::move(country);
    req.regions = std::move(regions);
    return req;
  }

  // The plan and the estimate get the same request, as they must: its rescrape flag decides both
  // which areas the plan lists and how many the estimate counts as done.
  Estimate estimate_of(const SearchRequest& req) {
    return estimate(con, served.app.areas.areas, req, plan_areas(con, served.app.areas.areas, req));
  }

  // Declared before the connection, which is opened from it and has to be closed first.
  test::TestApp served;
  sqlite::Connection con = served.db();
};

TEST_F(EstimateTest, AnswersEveryKeyInOrder) {
  const json::Object answer = to_json(estimate_of(request({"TX"})));
  std::vector<std::string> keys;
  for (const auto& member : answer) keys.emplace_back(member.key());
  // An ordered matcher: a key added or moved in to_json has to be changed here as well.
  EXPECT_THAT(keys,
              ElementsAreArray(
                  {"regions",  "codes_total",  "codes_done",   "areas_total",    "areas_remaining",
                   "pct_done", "basis",        "density",      "existing_leads", "rows_per_area",
                   "eta_s",    "leads",        "areas",        "per_area",       "available",
                   "total",    "sms",          "validate_s",   "impact",         "amounts",
                   "validate", "mobile_share", "mobile_basis", "mobile_sample"}));
  std::vector<std::string> amounts;
  for (const auto& member : answer.at("amounts").as_object()) {
    amounts.emplace_back(member.key());
    // The six common members plus sms and validate_s.
    EXPECT_EQ(member.value().as_object().size(), 8U);
  }
  EXPECT_THAT(amounts, ElementsAreArray({"1000", "2000", "5000", "10000", "max"}));
  std::vector<std::string> impact;
  for (const auto& member : answer.at("impact").as_object()) {
    impact.emplace_back(member.key());
    EXPECT_EQ(member.value().as_object().size(), 6U);  // no sms, no validate_s
  }
  EXPECT_THAT(impact, ElementsAreArray({"website", "no_website", "email"}));
}

// With no jobs recorded the history has nothing to go by, so the density is the table's 37 and the
// mobile share the default 0.6.
TEST_F(EstimateTest, FollowsTheModelForAFreshDatabase) {
  SearchRequest req = request({"TX"});
  req.amount = 10000;
  const Estimate est = estimate_of(req);
  const double total = region_total(served.app.areas.areas, "US", "TX", 37);
  EXPECT_EQ(est.regions, 1);
  EXPECT_EQ(est.codes_total, 10);
  EXPECT_EQ(est.areas_remaining, 3);
  EXPECT_EQ(est.basis, "table");
  EXPECT_EQ(est.density, 37.0);
  EXPECT_EQ(est.rows_per_area, 50.0);
  // Texas holds about 10,788 plumbers: 10,000 of them need all three areas.
  EXPECT_EQ(est.main.areas, 3);
  EXPECT_EQ(est.main.leads, 10000);
  EXPECT_EQ(est.main.total, std::llround(total));
  // The request's own amount of 10000 is the last of the fixed amounts, so both variants must
  // agree in every field.
  EXPECT_EQ(est.main, est.amounts[3]);
  EXPECT_EQ(est.max.leads, std::llround(total));
  EXPECT_EQ(est.max.areas, 3);
  // 0.9 leads a row at depth 6, and 3 areas and the rows behind the leads at concurrency 4.
  const double seconds = (3 * 1.4 + total / 0.9 * 0.113) * 10 / 4;
  // The run time is cut to whole seconds, not rounded, hence the cast.
  EXPECT_EQ(est.max.eta_s, static_cast<std::int64_t>(seconds));
  EXPECT_EQ(est.max.sms, std::llround(static_cast<double>(est.max.leads) * 0.6));
  // An integer division: about 10,788 leads at 20,000 a second take 0 seconds.
  EXPECT_EQ(est.max.validate_s, est.max.leads / 20000);
  // The request sets neither website filter, so each variant switches its own on; the two shares,
  // 0.74 and 0.26, add up to the whole.
  EXPECT_EQ(est.website.total, std::llround(total * 0.74));
  EXPECT_EQ(est.no_website.total, std::llround(total * 0.26));
  EXPECT_EQ(est.email.total, std::llround(total * 0.14));
  EXPECT_THAT(est.mobile_share, ::testing::Optional(0.6));
  EXPECT_EQ(est.mobile_basis, "default");

  req.phone = false;
  EXPECT_EQ(estimate_of(req).max.total, std::llround(total * 1.02));
}

TEST_F(EstimateTest, ZerosWhatIsLeftWhenEverythingIsCoveredUnlessRescraping) {
  for (const char* area : {"u1", "u2", "u3"}) served.cover("plumber", "US", "TX", area, 1);
  SearchRequest req = request({"TX"});
  const Estimate covered = estimate_of(req);
  EXPECT_EQ(covered.areas_remaining, 0);
  EXPECT_EQ(covered.pct_done, 70.0);  // 7 of the 10 postal codes, as the area data counts them
  for (const Variant& variant : {covered.main, covered.max, covered.website, covered.amounts[0]}) {
    // The last three fields are compared with themselves, so the matcher checks only that the
    // first five are zero; the total is checked on its own below.
    EXPECT_THAT(variant,
                FieldsAre(0, 0, 0, 0.0, 0, variant.total, variant.sms, variant.validate_s));
    EXPECT_GT(variant.total, 0);
  }
  req.rescrape = true;
  const Estimate again = estimate_of(req);
  EXPECT_EQ(again.areas_remaining, 3);
  // Nothing counts as done in a re-scrape, so the maximum again reaches the whole selection.
  EXPECT_EQ(again.max.leads, again.max.total);
}

TEST_F(EstimateTest, GivesZerosForNoRegionAndIntegerZerosInJson) {
  const Estimate est = estimate_of(request({}));
  // sms is 0 and not empty, because validation is on and the US has a default share: 0.6 of 0
  // leads.
  EXPECT_EQ(est.main, (Variant{.sms = 0, .validate_s = 0}));
  EXPECT_EQ(est.existing_leads, 0);
  const std::string text = json::write(to_json(est), json::SPACED);
  EXPECT_THAT(text, ::testing::HasSubstr(R"("pct_done": 0, )"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("per_area": 0, )"));
}

// Two separate reasons leave sms empty: validation is off, though the share is still reported, or
// the country has neither history nor a default share, though validation is on.
TEST_F(EstimateTest, LeavesMobilesOutWithoutValidationOrAShare) {
  SearchRequest req = request({"TX"});
  req.validate = false;
  const Estimate unvalidated = estimate_of(req);
  for (const Variant& variant : {unvalidated.main, unvalidated.max, unvalidated.amounts[1]}) {
    EXPECT_EQ(variant.sms, std::nullopt);
    EXPECT_EQ(variant.validate_s, 0);
  }
  EXPECT_THAT(unvalidated.mobile_share, ::testing::Optional(0.6));
  for (const char* country : {"GB", "AU"}) {
    // Comparing with a std::string compares the characters; two char pointers would compare
    // addresses.
    const Estimate est =
        estimate_of(request({country == std::string("GB") ? "LDN" : "NSW"}, country));
    EXPECT_EQ(est.mobile_share, std::nullopt) << country;
    EXPECT_EQ(est.mobile_basis, "") << country;
    EXPECT_EQ(est.max.sms, std::nullopt) << country;
    EXPECT_EQ(est.max.validate_s, 0) << country;
  }
}

TEST_F(EstimateTest, CountsExistingLeadsByStateInTheUsAndByRegionElsewhere) {
  const std::int64_t us = served.add_job({});
  // The state and the region differ on purpose: these leads must count for TX and not for OH.
  served.add_leads(us, 3, {{"state", "TX"}, {"region", "OH"}});
  served.add_leads(served.add_job({{"niche_key", "roofer"}}), 5, {{"state", "TX"}});
  const std::int64_t canadian = served.add_job({{"country", "CA"}});
  // In Canada the region code matches, while the state holds a full name that a search for ON
  // would miss.
  served.add_leads(canadian, 2, {{"state", "Ontario"}, {"region", "ON"}});
  EXPECT_EQ(estimate_of(request({"TX"})).existing_leads, 3);
  EXPECT_EQ(estimate_of(request({"OH"})).existing_leads, 0);
  EXPECT_EQ(estimate_of(request({"ON"}, "CA")).existing_leads, 2);
  SearchRequest keyless = request({"TX"});
  keyless.key = "";
  EXPECT_EQ(estimate_of(keyless).existing_leads, 0);
}

}  // namespace
}  // namespace qm::planning
