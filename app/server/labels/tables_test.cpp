/*
 * Pins the fixed label tables by their sizes, some of their members and what chosen patterns find.
 * The tests only read the tables, so they can run in any order. Several checks go by position, so
 * moving an entry within a table can break them just as changing it does.
 */
#include "app/server/labels/tables.h"

#include <algorithm>
#include <ranges>

#include <gmock/gmock.h>

namespace qm::labels {
namespace {

using ::testing::UnorderedElementsAre;

// Throws for a name that no trade carries, so a misspelt name fails the test that asked for it
// instead of reading past the end of the table. The reference points into TRADES and stays good
// for the whole run.
const Trade& trade(std::string_view name) {
  const auto found = std::ranges::find(TRADES, name, &Trade::trade);
  if (found == TRADES.end()) throw std::out_of_range(std::string(name));
  return *found;
}

TEST(Tables, HoldEveryEntryOnce) {
  // A set drops a repeated entry silently, so the exact counts show a doubled entry as well as a
  // lost one. A deliberate change to a table needs its new count here.
  EXPECT_EQ(UNRELATED_CATEGORIES.size(), 230);
  EXPECT_EQ(OFFICE_CATEGORIES.size(), 8);
  EXPECT_EQ(REL.size(), 34);
  EXPECT_EQ(STOP.size(), 25);
  ASSERT_EQ(TRADES.size(), 34);
  EXPECT_EQ(std::ranges::count_if(TRADES, [](const Trade& t) { return t.shop_ok_re.has_value(); }),
            7);
  // The offices are exceptions within the unrelated categories, so one that stood only in the
  // office list would be an exception to nothing.
  for (const std::string& office : OFFICE_CATEGORIES) {
    EXPECT_TRUE(UNRELATED_CATEGORIES.contains(office)) << office;
  }
  // Categories are looked up whole and in lower case.
  EXPECT_TRUE(UNRELATED_CATEGORIES.contains("indian restaurant"));
  EXPECT_TRUE(UNRELATED_CATEGORIES.contains("medical center"));
  EXPECT_FALSE(UNRELATED_CATEGORIES.contains("italian restaurant"));
}

TEST(Tables, RelatedGroupsHoldHeadsOfFourLetters) {
  // "law" stands whole because it is shorter than four characters. The matcher ignores order but
  // fails on an extra head as well as on a missing one.
  EXPECT_THAT(REL[0], UnorderedElementsAre("law", "lawy", "atto", "lega", "soli", "barr", "nota",
                                           "para", "divo", "inju", "acci", "crim", "immi", "liti",
                                           "avoc", "abog", "anwa", "rech", "advo"));
  EXPECT_TRUE(REL[5].contains("car") && REL[5].contains("oil"));
  EXPECT_TRUE(REL[32].contains("dj"));
}

TEST(Tables, OnlyFourTradesAcceptGenericBuilders) {
  std::vector<std::string_view> generic;
  for (const Trade& t : TRADES) {
    if (t.generic_re) generic.push_back(t.trade);
  }
  // ElementsAre compares the order too, so this also fixes how these four trades follow one
  // another in TRADES.
  EXPECT_THAT(generic, ::testing::ElementsAre("kitchen", "roofing", "deck", "handyman"));
  EXPECT_FALSE(trade("roofing").shop_ok_re.has_value());
}

TEST(Tables, PatternsMatchAsWritten) {
  const Regex& narrow = *trade("roofing").generic_re;
  const Regex& wide = *trade("kitchen").generic_re;
  const Regex& handyman = *trade("handyman").generic_re;
  // The rows refer to the patterns in the tables and copy none. The generic patterns are tried on
  // the same texts to show where they part: "home builder" is found by the wide one only, "general
  // contractors" by neither.
  const struct {
    const Regex& pattern;
    std::string_view text;
    bool found;
  } cases[] = {
      {narrow, "general contractor", true},
      {narrow, "builders", true},
      {narrow, "remodeller", true},
      {narrow, "design-build", true},
      {narrow, "home builder", false},
      {narrow, "handyman", false},
      {narrow, "carpenter", false},
      {narrow, "general contractors", false},
      {wide, "home builder", true},
      {wide, "handyman services", true},
      {wide, "carpenter", true},
      {wide, "general contractors", false},
      {handyman, "home improvement", true},
      {trade("deck").category_re, "observation deck", false},
      {trade("deck").category_re, "deck builder", true},
      {trade("deck").niche_re, "patio", true},
      {trade("deck").niche_re, "sunroom", true},
      {NO_RESCUE, "swimming pool", true},
      {NO_RESCUE, "public swimming pool", true},
      {NO_RESCUE, "swimming pool contractor", false},
      {NO_RESCUE, "driving school", true},
      {NO_RESCUE, "barber shop", true},
      {NO_RESCUE, "food truck", true},
      {SHOP_CAT, "kitchen showroom", true},
      {SHOP_CAT, "hardware store", true},
      {SHOP_CAT, "garden centre", true},
      {SHOP_CAT, "storefront", false},
      {SHOP_CAT, "shopping mall", false},
      {SUPPLY_NAME, "metal roofing", true},
      {SUPPLY_NAME, "acme lumber yard", true},
      {SUPPLY_NAME, "ferguson", true},
      // "lumber" has no word boundary, so it is found inside "plumber" too.
      {SUPPLY_NAME, "joe the plumber", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.pattern.found_in(c.text), c.found) << c.text;
}

}  // namespace
}  // namespace qm::labels
