#include "engine/listing/searchjob.h"

#include <gtest/gtest.h>

namespace qm::listing {
namespace {

TEST(SearchReply, ReadsTheLinkedPlacesWithinTheRadius) {
  // One place near the centre (twice, once escaped as in a script), one 30 km away.
  const std::string body =
      R"(<script>{"a":"\/maps\/place\/Near\/data=!1s0x1:0x2!3d39.70!4d-105.00"}</script>
    <a href="https://maps.example/maps/place/Near/data=!1s0x1:0x2!3d39.70!4d-105.00?hl=en"></a>
    <a href="/maps/place/Far/data=!1s0x3:0x4!3d39.97!4d-105.00"></a>)";
  const GeoPoint center{39.70, -105.01};
  const std::vector<Entry> near = PlacesOfSearchReply(body, "https://maps.example", center, 5000);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].Title, "Near");
  EXPECT_EQ(near[0].Cid, "2");
  EXPECT_TRUE(near[0].Link.starts_with("https://maps.example/maps/place/Near"));
  const std::vector<Entry> all = PlacesOfSearchReply(body, "https://maps.example", center, 0);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].Link, "https://maps.example/maps/place/Far/data=!1s0x3:0x4!3d39.97!4d-105.00");
}

TEST(SearchReply, TellsNoResultsFromAReplyItCannotRead) {
  EXPECT_TRUE(PlacesOfSearchReply("<div>Google Maps can't find x</div>", "", {}, 0).empty());
  EXPECT_THROW(
      PlacesOfSearchReply("<html>Our systems have detected unusual traffic</html>", "", {}, 0),
      std::runtime_error);
  EXPECT_THROW(PlacesOfSearchReply("", "", {}, 0), std::runtime_error);
}

TEST(SearchReply, MeasuresDistancesOnTheSphere) {
  EXPECT_NEAR(DistanceMeters({0, 0}, {0, 1}), 111'195, 1);
  EXPECT_NEAR(DistanceMeters({51.5, -0.12}, {48.85, 2.35}), 343'000, 2'000);
}

}  // namespace
}  // namespace qm::listing
