#include "app/server/planning/search.h"

#include <gmock/gmock.h>

#include "app/server/core/areas.h"
#include "app/server/planning/test_app.h"
#include "common/files.h"

namespace qm::planning {
namespace {

const json::Object& areas() {
  static const core::AreaData data = core::parse_areas(test::AREAS);
  return data.areas;
}

SearchRequest parse(std::string_view body, const json::Object& settings = {}) {
  return parse_search(json::parse(body).as_object(), settings, areas());
}

TEST(ParseSearch, GivesDefaultsForAnEmptyBody) {
  SearchRequest expected;
  expected.country = "US";
  EXPECT_EQ(parse("{}"), expected);
  EXPECT_EQ(parse(R"({"depth": null})", {{"depth", 50}, {"concurrency", "many"}}).depth, 20);
  EXPECT_EQ(parse("{}", {{"concurrency", "many"}}).concurrency, 4);
}

TEST(ParseSearch, CleansTheNiche) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(" Kitchen\tRemodel   Pro ")", "Kitchen Remodel Pro"},
      {R"("pool#!#cleaning")", "pool cleaning"},
      // A dropped character must not leave the query file's separator behind.
      {R"("pool #\u200b!# x")", "pool x"},
      {R"("pool #!\u0000# x")", "pool x"},
      {R"("a\u0000b\u001bc\u200bd\u00ade\ue000f\u0378g")", "abcdefg"},
      {R"("\u0000\u0007\u200b")", ""},
      {R"("no\u00a0break\u2028line")", "no break line"},
      {"\"" + std::string(100, 'x') + "\"", std::string(80, 'x')},
      {"\"" + std::string(79, 'x') + " é\"", std::string(79, 'x') + " "},
      {"\"" + std::string(79, 'y') + "ééé\"", std::string(79, 'y') + "é"},
      {"42", "42"},
  };
  for (const auto& [niche, cleaned] : cases) {
    const SearchRequest req = parse(R"({"niche": )" + niche + "}");
    EXPECT_EQ(req.niche, cleaned) << niche;
  }
  EXPECT_EQ(parse(R"({"niche": "  Pool  CLEANING "})").key, "pool cleaning");
}

TEST(ParseSearch, TakesTheCountryAndItsKnownRegionsOnce) {
  struct Case {
    std::string body;
    std::string country;
    std::vector<std::string> regions;
  };
  const std::vector<Case> cases = {
      {R"({"country": "gb", "regions": ["SE", "LDN", "TX"]})", "GB", {"SE", "LDN"}},
      {R"({"country": "UK", "regions": ["TX"]})", "US", {"TX"}},
      {R"({"country": " CA", "regions": ["ON"]})", "US", {}},
      {R"({"country": "", "regions": []})", "US", {}},
      {R"({"country": 5})", "US", {}},
      {R"({"regions": ["TX", "tx", "TX", 5, "ZZ", "CA"]})", "US", {"TX", "CA"}},
      {R"({"regions": "TX"})", "US", {}},
      {R"({"country": "CA", "regions": ["CA", "ON", "QC"]})", "CA", {"ON", "QC"}},
  };
  for (const Case& test : cases) {
    const SearchRequest req = parse(test.body);
    EXPECT_EQ(req.country, test.country) << test.body;
    EXPECT_EQ(req.regions, test.regions) << test.body;
  }
}

TEST(ParseSearch, ReadsTheAmountAsATargetOrNone) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"0", {}},    {"0.0", {}},      {"false", {}},    {R"("")", {}},          {R"("max")", {}},
      {"null", {}}, {R"("0")", 1},    {"-3", 1},        {"25.9", 25},           {R"(" 42 ")", 42},
      {"true", 1},  {R"("4.2")", {}}, {R"("abc")", {}}, {"20000000", 10000000}, {"[5]", {}},
  };
  for (const auto& [amount, expected] : cases) {
    EXPECT_EQ(parse(R"({"amount": )" + amount + "}").amount, expected) << amount;
  }
  EXPECT_EQ(parse("{}").amount, std::nullopt);
}

TEST(ParseSearch, TakesSwitchesByTheirTruthValue) {
  const SearchRequest listed = parse(R"({"filters": ["website"]})");
  EXPECT_TRUE(listed.phone);
  EXPECT_FALSE(listed.website || listed.no_website || listed.email);
  const SearchRequest filtered = parse(
      R"({"filters": {"phone": false, "website": 1, "no_website": "0", "email": {}},
          "validate": "false", "rescrape": [0], "skip_unrelated": null})");
  EXPECT_FALSE(filtered.phone);
  EXPECT_TRUE(filtered.website);
  EXPECT_TRUE(filtered.no_website);
  EXPECT_FALSE(filtered.email);
  EXPECT_TRUE(filtered.validate);
  EXPECT_TRUE(filtered.rescrape);
  EXPECT_FALSE(filtered.skip_unrelated);
  EXPECT_FALSE(parse(R"({"validate": 0})").validate);
}

TEST(ParseSearch, CutsKeywordsOnly) {
  const std::string include = "  " + std::string(248, 'k');
  const SearchRequest req = parse(R"({"include": ")" + include + R"(", "exclude": "used, cheap"})");
  EXPECT_EQ(req.include, include.substr(0, 200));
  EXPECT_EQ(req.exclude, "used, cheap");
}

TEST(ParseSearch, HoldsDepthAndConcurrencyInBoundsWithTheSettingsAsDefault) {
  struct Case {
    std::string body;
    json::Object settings;
    int depth;
    int concurrency;
  };
  const std::vector<Case> cases = {
      {R"({"depth": 0, "concurrency": 12})", {}, 1, 8},
      {R"({"depth": 99, "concurrency": 0})", {}, 20, 1},
      {R"({"depth": "7", "concurrency": "3"})", {}, 7, 3},
      {R"({"depth": "abc"})", {{"depth", 9}, {"concurrency", 2}}, 9, 2},
      {R"({})", {{"depth", 50}, {"concurrency", -1}}, 20, 1},
      {R"({})", {{"depth", "x"}, {"concurrency", 2.7}}, 6, 2},
  };
  for (const Case& test : cases) {
    const SearchRequest req = parse(test.body, test.settings);
    EXPECT_EQ(req.depth, test.depth) << test.body;
    EXPECT_EQ(req.concurrency, test.concurrency) << test.body;
  }
}

TEST(ParseSearch, ReadsTheStoredSettingsAtEachCall) {
  test::TestApp served;
  const json::Object body{{"niche", "x"}};
  EXPECT_EQ(parse_search(served.app, body).depth, 6);
  files::replace(served.app.settings_path, R"({"depth": 11, "concurrency": 2})");
  EXPECT_EQ(parse_search(served.app, body).depth, 11);
  EXPECT_EQ(parse_search(served.app, body).concurrency, 2);
  files::replace(served.app.settings_path, "{broken");
  EXPECT_EQ(parse_search(served.app, body).depth, 6);
}

}  // namespace
}  // namespace qm::planning
