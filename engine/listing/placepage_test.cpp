#include "engine/listing/placepage.h"

#include <gtest/gtest.h>

namespace qm::listing {
namespace {

// What the page script gives for a place page drawn as the site draws it: labels with stray
// blanks, texts with icon glyphs, a wrapped website link.
constexpr std::string_view RAW = R"({
  "url": "https://maps.example/maps/place/Other/data=!1s0x9:0x9!3d1!4d2!19sPAGE",
  "title": " Hartley \uE0C8Plumbing  Co. ",
  "categories": ["Plumber", "Contractor", "Plumber"],
  "stars": " 4.6 stars ",
  "reviewCount": "1,234 reviews",
  "address": "Address: 6528 Main St, Columbus, OH 43232 ",
  "phone": "",
  "phoneItem": "phone:tel:+14045553030",
  "plusCode": "Plus code: CVX6+0F Columbus, OH ",
  "website": "https://maps.example/url?q=http%3A%2F%2Fhartley.example%2F&sa=U",
  "menu": "",
  "actions": [{"href": "https://book.example/h", "label": "Book online"},
              {"href": "https://eat.example/h", "label": "Order online"}],
  "status": "Permanently closed",
  "hours": [["Monday", "8 AM–12 PM, 1–5 PM"], ["Sunday", "Closed"]],
  "price": "Price: $$ ",
  "thumbnail": "https://maps.example/img/1.png",
  "reviews": [
    {"id": "r1", "author": "Sam Okafor", "stars": "5 stars ",
     "texts": ["Sam Okafor", "2 weeks ago", "Came the same day and fixed it fast."]},
    {"id": "r1", "author": "Sam Okafor", "stars": "5 stars ", "texts": []},
    {"id": "r2", "author": "Ann", "stars": "1 star", "texts": ["a year ago"]}
  ]
})";

TEST(PlacePage, TurnsRawFieldsIntoAnEntry) {
  const std::string link =
      "https://maps.example/maps/place/Hartley/data=!1s0x1:0x2!3d39.5!4d-105.25?hl=en";
  const Entry entry = EntryFromPlacePage(json::parse(RAW), link);
  EXPECT_EQ(entry.Link, link);
  EXPECT_EQ(entry.Title, "Hartley Plumbing Co.");
  EXPECT_EQ(entry.Categories, (std::vector<std::string>{"Plumber", "Contractor"}));
  EXPECT_EQ(entry.Category, "Plumber");
  EXPECT_DOUBLE_EQ(entry.ReviewRating, 4.6);
  EXPECT_EQ(entry.ReviewCount, 1234);
  EXPECT_EQ(entry.Address, "6528 Main St, Columbus, OH 43232");
  EXPECT_EQ(entry.Phone, "+14045553030") << "from the item when the label is missing";
  EXPECT_EQ(entry.PlusCode, "CVX6+0F Columbus, OH");
  EXPECT_EQ(entry.WebSite, "http://hartley.example/");
  EXPECT_EQ(entry.Reservations.size(), 1u);
  ASSERT_EQ(entry.OrderOnline.size(), 1u);
  EXPECT_EQ(entry.OrderOnline[0].Link, "https://eat.example/h");
  EXPECT_EQ(entry.Status, "Permanently closed");
  EXPECT_EQ(entry.OpenHours.at("Monday"), (std::vector<std::string>{"8 AM–12 PM", "1–5 PM"}));
  EXPECT_EQ(entry.PriceRange, "$$");
  ASSERT_EQ(entry.UserReviews.size(), 2u);
  EXPECT_EQ(entry.UserReviews[0].Rating, 5);
  EXPECT_EQ(entry.UserReviews[0].When, "2 weeks ago");
  EXPECT_EQ(entry.UserReviews[0].Description, "Came the same day and fixed it fast.");
  EXPECT_EQ(entry.UserReviews[1].Rating, 1);
  // The link's identity wins over the page's address; what it lacks comes from the page.
  EXPECT_EQ(entry.DataID, "0x1:0x2");
  EXPECT_EQ(entry.Cid, "2");
  EXPECT_EQ(entry.PlaceID, "PAGE");
  EXPECT_DOUBLE_EQ(entry.Latitude, 39.5);
  EXPECT_DOUBLE_EQ(entry.Longtitude, -105.25);
}

TEST(PlacePage, AnEmptyPageGivesAnEmptyEntry) {
  const Entry entry = EntryFromPlacePage(json::parse("{}"), "/maps/place/Only+A+Name");
  EXPECT_EQ(entry.Title, "Only A Name");
  EXPECT_EQ(entry.ReviewCount, 0);
  EXPECT_TRUE(entry.Address.empty() && entry.WebSite.empty() && entry.UserReviews.empty());
}

TEST(PlacePage, UnwrapsRedirectLinksOnly) {
  EXPECT_EQ(UnwrapLink("/url?q=https://a.example/x%3Fy%3D1&sa=U"), "https://a.example/x?y=1");
  EXPECT_EQ(UnwrapLink(" https://a.example/url?x=1 "), "https://a.example/url?x=1");
  EXPECT_EQ(UnwrapLink("https://a.example/path"), "https://a.example/path");
}

}  // namespace
}  // namespace qm::listing
