// The engine against the Maps stand-in drawn as the public site is known to draw its pages: a
// consent form of inputs, a robot check, details that come well after the heading, the cards of
// other places in a place's pane, and long reviews with owners' replies.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "common/json.h"
#include "common/text.h"
#include "tests/e2e/engine_harness.h"
#include "tests/standins/maps/maps_standin.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"

namespace qm::test {
namespace {

// The stand-in with `behaviour` added to the quick delays of the engine's tests.
MapsStandIn standIn(std::vector<std::string> behaviour) {
  behaviour.insert(behaviour.end(), {"--feed-delay-ms", "60", "--render-delay-ms", "20"});
  return MapsStandIn(behaviour);
}

class EnginePages : public testing::Test {
 protected:
  // A run that went well: every query finished, and nothing at error level.
  void expectClean(const EngineFolder& folder, const std::set<std::string>& queries) {
    // The sets must be equal, so a query that is missing and one that should not have finished
    // both fail the test. The log is searched whole, which also covers earlier runs in the folder.
    EXPECT_EQ(folder.completed(), queries) << folder.log();
    EXPECT_FALSE(text::contains(folder.log(), R"("level":"error")")) << folder.log();
  }

  trawl::playwright::testing::BrowserEnvironment browser_;
};

TEST_F(EnginePages, PressesAConsentFormOfInputsOnceInEachBrowserContext) {
  MapsStandIn maps = standIn({"--consent-inputs"});
  maps.control("mode=consent&scope=all");
  EngineFolder folder(maps.url());
  // The second query starts at place 30, clear of the first one's six, so no place is shared and
  // the two give 6 + 6 = 12 rows.
  folder.write("queries.txt",
               "baker in Ogden ~count=6 #!# C1\nbaker in Provo ~at=30 ~count=6 #!# C2\n");
  EXPECT_EQ(folder.run(AppArguments(2, 2)), process::ExitStatus{}) << folder.log();
  EXPECT_EQ(folder.rows().size(), 12u) << folder.log();
  expectClean(folder, {"C1", "C2"});
  const std::int64_t forms = maps.stats().at("consent").as_int64();
  // The lower bound shows that the form was met at all; without it, a run that never saw the form
  // would pass.
  EXPECT_GE(forms, 1);
  EXPECT_LE(forms, 2) << "two workers have a browser context each, which keeps the answer";
}

TEST_F(EnginePages, PassesTheRobotCheckAsADesktopBrowserInTheRunsLanguage) {
  MapsStandIn maps = standIn({"--robot-check"});
  EngineFolder folder(maps.url());
  folder.write("queries.txt", "Klempner in Graz ~count=5 #!# R1\n");
  std::vector<std::string> arguments = AppArguments();
  // The value follows its flag in the list, so the language is changed through the next element.
  // The assertion ends the test before a missing flag could lead past the end of the list.
  const auto lang = std::find(arguments.begin(), arguments.end(), "-lang");
  ASSERT_NE(lang, arguments.end());
  *std::next(lang) = "de";
  EXPECT_EQ(folder.run(arguments), process::ExitStatus{}) << folder.log();
  EXPECT_EQ(folder.rows().size(), 5u) << folder.log();
  EXPECT_EQ(maps.stats().at("robot").as_int64(), 0);
  expectClean(folder, {"R1"});
}

TEST_F(EnginePages, ReadsAPlaceOnceItsDetailsAreDrawnWellAfterItsHeading) {
  // The details come 1,200 ms late, against a render delay of 20 ms. An engine that read the pane
  // as soon as the heading stood there would write rows with these columns empty.
  MapsStandIn maps = standIn({"--details-delay-ms", "1200"});
  EngineFolder folder(maps.url());
  folder.write("queries.txt", "roofer in Salem ~count=8 #!# D1\n");
  EXPECT_EQ(folder.run(AppArguments(2, 4)), process::ExitStatus{}) << folder.log();
  const std::vector<Row> rows = folder.rows();
  ASSERT_EQ(rows.size(), 8u) << folder.log();
  int rated = 0, phones = 0;
  for (const Row& row : rows) {
    EXPECT_FALSE(row.at("address").empty()) << row.at("title");
    EXPECT_FALSE(row.at("plus_code").empty()) << row.at("title");
    EXPECT_FALSE(row.at("category").empty()) << row.at("title");
    // Not every place needs a rating or a phone, so these are counted over all rows, and one of
    // each is enough. The address, plus code and category are required in each row.
    rated += row.at("review_rating") != "0";
    phones += !row.at("phone").empty();
  }
  EXPECT_GT(rated, 0);
  EXPECT_GT(phones, 0);
  expectClean(folder, {"D1"});
}

TEST_F(EnginePages, APlaceTakesNothingFromTheCardsOfOtherPlacesInItsPane) {
  // Every pane ends with cards of other places, rated 1.2 from 4,321 reviews and temporarily
  // closed, as no place of the stand-in is.
  MapsStandIn maps = standIn({"--neighbours"});
  EngineFolder folder(maps.url());
  // Thirty places are enough for some to be unrated and a few to be closed, which the checks after
  // the loop rely on.
  folder.write("queries.txt", "glazier in Troy ~count=30 #!# N1\n");
  EXPECT_EQ(folder.run(AppArguments(3, 4)), process::ExitStatus{}) << folder.log();
  const std::vector<Row> rows = folder.rows();
  ASSERT_EQ(rows.size(), 30u) << folder.log();
  int unrated = 0, closed = 0;
  for (const Row& row : rows) {
    EXPECT_NE(row.at("review_rating"), "1.2") << row.at("title");
    EXPECT_NE(row.at("review_count"), "4321") << row.at("title");
    // An unrated place is the telling case: its own pane offers no rating, so a reader that
    // searched the whole pane would find the card's 1.2 and 4,321 instead.
    unrated += row.at("review_count") == "0";
    closed += row.at("status") == "Temporarily closed";
  }
  EXPECT_GT(unrated, 0) << "the run needs an unrated place to show anything";
  // Since every pane holds a closed card, a status read from the cards would close about all 30
  // places, far beyond this limit.
  EXPECT_LT(closed, 5) << "a few places of the stand-in are closed, not all";
  expectClean(folder, {"N1"});
}

TEST_F(EnginePages, ReadsLongReviewsWholeAndNotTheOwnersReplies) {
  MapsStandIn maps = standIn({"--long-reviews"});
  EngineFolder folder(maps.url());
  folder.write("queries.txt", "dentist in Akron ~at=3 ~count=6 #!# L1\n");
  std::vector<std::string> arguments = AppArguments(2, 3);
  arguments.push_back("-extra-reviews");
  EXPECT_EQ(folder.run(arguments), process::ExitStatus{}) << folder.log();
  const std::vector<Row> rows = folder.rows();
  ASSERT_EQ(rows.size(), 6u) << folder.log();
  int whole = 0, starsAlone = 0, reviews = 0;
  for (const Row& row : rows) {
    // Both columns hold a JSON list of reviews. They are checked alike, and a review that stands
    // in both is counted twice.
    for (const char* column : {"user_reviews", "user_reviews_extended"}) {
      const json::Value list = json::parse(row.at(column));
      for (const json::Value& review : json::elements(list)) {
        const std::string description = json::to_text(json::member(review, "Description"));
        ++reviews;
        EXPECT_FALSE(text::contains(description, "Thank you so much")) << "the owner's reply";
        // The character is the ellipsis that ends a shortened text. A review read before it was
        // expanded would still carry it.
        EXPECT_FALSE(text::contains(description, "\u2026")) << "cut: " << description;
        // The closing sentence is the last part of a long review, so finding it at the end shows
        // that the text was read through.
        whole += description.ends_with("End of my review.");
        starsAlone += description.empty();
      }
    }
  }
  // The checks in the loop pass trivially on empty lists, so this makes sure that there were
  // reviews to judge.
  EXPECT_GT(reviews, 20);
  EXPECT_GT(whole, 0);
  EXPECT_GT(starsAlone, 0) << "a review of stars alone, some with a reply, has no text";
  expectClean(folder, {"L1"});
}

}  // namespace
}  // namespace qm::test
