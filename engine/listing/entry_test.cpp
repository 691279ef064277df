/*
 * Checks the two written forms of Entry and the preference among its identifying values. The first
 * two tests read the entry that sample builds, once as a CSV row and once as a JSON object; the
 * third calls IdentityKeyOf with plain texts. The count of 36 is fixed in both forms, so adding a
 * column means changing both tests.
 */
#include "engine/listing/entry.h"

#include <gtest/gtest.h>

#include "common/json.h"

namespace qm::listing {
namespace {

// Fields left out here keep their defaults; Images is one of them, which lets the CSV test see an
// empty list written as "[]".
Entry sample() {
  Entry entry;
  entry.ID = "A-17";
  entry.Link = "https://maps.example/maps/place/X";
  entry.Title = "Hartley, \"Plumbing\"";
  entry.Categories = {"Plumber", "Contractor"};
  entry.OpenHours = {{"Monday", {"8 AM–12 PM", "1–5 PM"}}};
  entry.ReviewCount = 1234;
  entry.ReviewRating = 4.5;
  entry.Latitude = 39.7145;
  entry.Longtitude = -104.9585;
  entry.Menu = {"https://menu.example", ""};
  entry.UserReviews = {{.Name = "Sam", .Rating = 5, .Description = "Fast", .When = "a week ago"}};
  entry.Emails = {"a@b.example", "c@d.example"};
  return entry;
}

TEST(Entry, HasThirtySixColumnsInTheirOrder) {
  const Entry entry = sample();
  const std::vector<std::string> header = entry.CsvHeaders();
  ASSERT_EQ(header.size(), 36u);
  EXPECT_EQ(header.front(), "input_id");
  EXPECT_EQ(header[15], "longitude");
  EXPECT_EQ(header.back(), "emails");
  const std::vector<std::string> row = entry.CsvRow();
  // The lambda below takes a cell by the position of its header, so a row of another length has to
  // stop the test here.
  ASSERT_EQ(row.size(), header.size());
  const auto column = [&](std::string_view name) {
    return row[std::find(header.begin(), header.end(), name) - header.begin()];
  };
  EXPECT_EQ(column("input_id"), "A-17");
  EXPECT_EQ(column("categories"), "Plumber, Contractor");
  EXPECT_EQ(column("emails"), "a@b.example, c@d.example");
  EXPECT_EQ(column("review_count"), "1234");
  EXPECT_EQ(column("review_rating"), "4.5");
  EXPECT_EQ(column("latitude"), "39.7145");
  EXPECT_EQ(column("longitude"), "-104.9585");
  EXPECT_EQ(column("open_hours"), R"({"Monday":["8 AM–12 PM","1–5 PM"]})");
  EXPECT_EQ(column("menu"), R"({"link":"https://menu.example","source":""})");
  EXPECT_EQ(json::parse(column("user_reviews")).at(0).at("Rating").as_int64(), 5);
  EXPECT_EQ(column("images"), "[]");
}

TEST(Entry, JSONStartsWithLongitudeAndHasEveryColumnOnce) {
  const json::Object object = sample().MarshalJSON();
  EXPECT_EQ(object.begin()->key(), "longitude");
  // With 36 keys in all, finding 36 distinct column names leaves no room for an extra key.
  EXPECT_EQ(object.size(), 36u);
  for (const std::string& column : CsvColumns()) EXPECT_TRUE(object.contains(column)) << column;
  EXPECT_EQ(object.at("emails").as_array().size(), 2u);
  EXPECT_DOUBLE_EQ(object.at("review_rating").as_double(), 4.5);
}

TEST(Entry, IdentityPrefersTheDataIdThenCidThenPlaceIdThenLink) {
  // Each call blanks one more of the stronger values. The prefix keeps equal texts of different
  // kinds apart.
  EXPECT_EQ(IdentityKeyOf("0x1:0x2", "2", "ChIJ", "l"), "data:0x1:0x2");
  EXPECT_EQ(IdentityKeyOf("", "2", "ChIJ", "l"), "cid:2");
  EXPECT_EQ(IdentityKeyOf("", "", "ChIJ", "l"), "place:ChIJ");
  EXPECT_EQ(IdentityKeyOf("", "", "", "l"), "link:l");
  EXPECT_EQ(IdentityKeyOf("", "", "", ""), "");
}

}  // namespace
}  // namespace qm::listing
