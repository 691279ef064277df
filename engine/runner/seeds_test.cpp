#include "engine/runner/seeds.h"

#include <gtest/gtest.h>

#include "engine/listing/gmapjob.h"
#include "engine/listing/searchjob.h"

namespace qm::runner {
namespace {

TEST(Seeds, ReadTheQueryFile) {
  const std::vector<QueryLine> lines =
      ParseQueryLines("plumber in 90210 #!# 17\r\n\n   \n  roofer in Denver  \nx #!# a #!# b\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Query, "plumber in 90210");
  EXPECT_EQ(lines[0].ID, "17");
  EXPECT_EQ(lines[1].Query, "roofer in Denver");
  EXPECT_EQ(lines[1].ID, "");
  EXPECT_EQ(lines[2].ID, "a #!# b");
  try {
    ParseQueryLines("ok\n  #!# 5\n");
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "invalid query line \"#!# 5\": empty query text");
  }
}

TEST(Seeds, AreSearchesWithTheLinesIdsSkippingFinishedOnes) {
  const std::vector<trawl::JobPtr> seeds =
      CreateSeedJobs(false, "en", "a #!# 1\nb #!# 2\nc\n", 5, true, "", 0, 15, nullptr, nullptr,
                     false, {[](SeedSettings& settings) {
                       settings.MapsURL = "http://maps.test";
                       settings.DeriveIDs = true;
                       settings.IsCompleted = [](const std::string& id) { return id == "2"; };
                     }});
  ASSERT_EQ(seeds.size(), 2u);
  const auto* first = dynamic_cast<const listing::GmapJob*>(seeds[0].get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetID(), "1");
  EXPECT_EQ(first->GetPriority(), 2);
  EXPECT_EQ(first->GetFullURL(), "http://maps.test/maps/search/a?hl=en");
  EXPECT_EQ(first->MaxDepth, 5);
  EXPECT_TRUE(first->ExtractEmail);
  EXPECT_EQ(seeds[1]->GetID(), DerivedID("c")) << "a line without id gets one from its text";
  EXPECT_EQ(dynamic_cast<const listing::GmapJob&>(*seeds[1]).InputID, "");
}

TEST(Seeds, FastModeNeedsValidCoordinates) {
  const std::pair<std::string, std::string> refusals[] = {
      {"", "geo coordinates are required in fast mode"},
      {"1", "invalid geo coordinates: 1"},
      {"x,2", "invalid latitude: "},
      {"1,y", "invalid longitude: "},
      {"95,2", "invalid latitude: 95.000000"},
      {"1,-200", "invalid longitude: -200.000000"},
  };
  for (const auto& [geo, text] : refusals) {
    try {
      CreateSeedJobs(true, "en", "a", 1, false, geo, 100, 15, nullptr, nullptr, false);
      ADD_FAILURE() << geo;
    } catch (const std::invalid_argument& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(text)) << error.what();
    }
  }
  EXPECT_THROW(CreateSeedJobs(true, "en", "a", 1, false, "1,2", 100, 22, nullptr, nullptr, false),
               std::invalid_argument);
  EXPECT_THROW(CreateSeedJobs(true, "en", "a", 1, false, "1,2", -1, 15, nullptr, nullptr, false),
               std::invalid_argument);
  const auto seeds = CreateSeedJobs(true, "en", "a #!# 9", 1, false, "39.7, -105", 500, 14, nullptr,
                                    nullptr, false);
  ASSERT_EQ(seeds.size(), 1u);
  const auto* search = dynamic_cast<const listing::SearchJob*>(seeds[0].get());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->RadiusMeters, 500);
  EXPECT_NE(search->GetFullURL().find("/@39.7,-105,14z"), std::string::npos)
      << search->GetFullURL();
}

}  // namespace
}  // namespace qm::runner
