/*
 * Checks that ParsePlaceLink reads full, bare and escaped links, and that IsPlaceLink tells place
 * pages from searches.
 */
#include "engine/listing/placelink.h"

#include <gtest/gtest.h>

namespace qm::listing {
namespace {

TEST(PlaceLink, ReadsTheIdentifiersOfRelativeAndAbsoluteLinks) {
  // The second number is the largest unsigned 64-bit value, which a signed type could not hold,
  // and the capital D in the first shows the change to lower case.
  const std::string path =
      "/maps/place/Hartley+Plumbing/data=!4m7!3m6!1s0x6D657da800000081:0xffffffffffffffff!8m2"
      "!3d39.7145!4d-104.9585!16s%2Fg%2F11!19sChIJabc?authuser=0&hl=en";
  for (const std::string& link : {path, "https://www.google.com" + path}) {
    const PlaceLink place = ParsePlaceLink(link);
    EXPECT_EQ(place.Name, "Hartley Plumbing");
    EXPECT_EQ(place.DataID, "0x6d657da800000081:0xffffffffffffffff");
    EXPECT_EQ(place.Cid, "18446744073709551615");
    EXPECT_DOUBLE_EQ(place.Latitude.value(), 39.7145);
    EXPECT_DOUBLE_EQ(place.Longitude.value(), -104.9585);
    EXPECT_EQ(place.PlaceID, "ChIJabc");
  }
}

TEST(PlaceLink, AnyPartMayBeMissingOrEscaped) {
  const PlaceLink bare = ParsePlaceLink("/maps/place/Somewhere");
  EXPECT_EQ(bare.Name, "Somewhere");
  EXPECT_TRUE(bare.DataID.empty() && bare.Cid.empty() && bare.PlaceID.empty());
  EXPECT_FALSE(bare.Latitude || bare.Longitude);

  // "%21" is "!" and "%3A" is ":", so no marker can be found before unescaping. The latitude is
  // refused alone; the longitude 10 beside it still counts.
  const PlaceLink escaped = ParsePlaceLink("/maps/place/X/data=%211s0x1%3A0x10%213d95.0%214d10");
  EXPECT_EQ(escaped.DataID, "0x1:0x10");
  EXPECT_EQ(escaped.Cid, "16");
  EXPECT_FALSE(escaped.Latitude) << "a latitude beyond 90 is no latitude";
  EXPECT_DOUBLE_EQ(escaped.Longitude.value(), 10);

  EXPECT_TRUE(IsPlaceLink("https://x/maps/place/Y"));
  EXPECT_FALSE(IsPlaceLink("https://x/maps/search/Y"));
}

}  // namespace
}  // namespace qm::listing
