/*
 * Pins the yield model to worked figures: the density picked for a niche key, the total a region
 * should hold, the curve of businesses found as areas are searched, and the two scroll-depth
 * functions. Region totals are computed on the areas parsed from test::AREAS; the other tests need
 * plain arguments alone.
 */
#include "app/server/planning/yield_model.h"

#include <gmock/gmock.h>

#include "app/server/core/areas.h"
#include "app/server/planning/test_app.h"

namespace qm::planning {
namespace {

TEST(NicheDensity, TakesTheLongestSpecificFragment) {
  const std::vector<std::tuple<std::string, int, std::string_view>> cases = {
      {"plumber", 37, "table"},
      {"roofing contractor", 47, "table"},
      {"general contractor", 100, "table"},
      {"kitchen remodeler", 84, "table"},
      {"pool cleaning", 25, "table"},
      {"lawn care and landscaping", 66, "table"},
      {"pool and lawn", 60, "table"},
      {"street food", 30, "table"},
      {"bakery", 50, "default"},
      {"car repair", 50, "default"},
      {"", 50, "default"},
  };
  for (const auto& [key, density, basis] : cases) {
    for (const char* country : {"US", "CA", "GB", "AU"}) {
      const NicheDensity found = niche_density(country, key);
      EXPECT_EQ(found.density, density) << key;
      EXPECT_EQ(found.basis, basis) << key;
    }
  }
  // The key is one the table knows, so the throw can come from the country alone.
  EXPECT_THROW(niche_density("DE", "plumber"), std::invalid_argument);
}

TEST(RegionTotal, AddsABaseForEachArea) {
  const core::AreaData data = core::parse_areas(test::AREAS);
  // 8,800 thousand people at 50 per 100,000 give 4,400, and the one area adds 1.5.
  EXPECT_DOUBLE_EQ(region_total(data.areas, "GB", "LDN", 50), 4400 + 1.5);
  EXPECT_DOUBLE_EQ(region_total(data.areas, "US", "TX", 37), 29146 * 1000.0 / 100000 * 37 + 4.5);
  // Regions of the same code in different countries are told apart.
  EXPECT_DOUBLE_EQ(region_total(data.areas, "CA", "ON", 10), 1422.3 + 1.5);
  // A region without areas in the test data gets its population share alone, with no base.
  EXPECT_DOUBLE_EQ(region_total(data.areas, "AU", "WA", 10), 266);
  EXPECT_DOUBLE_EQ(region_total(data.areas, "US", "ZZ", 50), 0);
  EXPECT_THROW(region_total(data.areas, "XX", "TX", 50), std::invalid_argument);
}

TEST(Curve, RisesSteeplyThenFlattensToTheTotal) {
  // The figures fit 1000 · (1 − e^(−2.5·k/100)) / (1 − e^(−2.5)): at k = 50 that is 1000 · 0.71350
  // / 0.91792 = 777.30.
  const std::vector<std::pair<double, double>> cases = {
      {0, 0}, {10, 240.98}, {50, 777.30}, {100, 1000}, {150, 1000},
  };
  for (const auto& [k, found] : cases) EXPECT_NEAR(curve(1000, 100, 2.5, k), found, 0.01) << k;
  EXPECT_EQ(curve(1000, 0, 2.5, 10), 0.0);
  EXPECT_EQ(curve(1000, -1, 2.5, 10), 0.0);
}

TEST(DepthEffect, IsOneAtDepthSixAndFallsWithDeeperSearches) {
  // Rows follow 8 + 7 · depth up to 120, reached at depth 16; the factors fit the fourth root of
  // 50 / rows.
  const std::vector<std::tuple<int, double, double>> cases = {
      {1, 15, 1.351200},   {2, 22, 1.227826},   {5, 43, 1.038426},
      {6, 50, 1.0},        {7, 57, 0.967774},   {10, 78, 0.894785},
      {15, 113, 0.815592}, {16, 120, 0.803428}, {20, 120, 0.803428},
  };
  for (const auto& [depth, rows, factor] : cases) {
    EXPECT_EQ(rows_per_area_formula(depth), rows) << depth;
    EXPECT_NEAR(depth_eff(depth), factor, 5e-7) << depth;
  }
  EXPECT_EQ(depth_eff(6), 1.0);
  EXPECT_EQ(depth_eff(16), depth_eff(20));
}

}  // namespace
}  // namespace qm::planning
