/*
 * Checks how request parameters become ids, line selections, SQL conditions and sort expressions.
 * The conditions are compared as exact text, so a change of wording or order fails here even when
 * it would select the same leads. No database is opened, so the tests show what is asked, not what
 * SQLite would answer.
 */
#include "app/server/leads/filters.h"

#include <gmock/gmock.h>

#include "app/server/validation/lines.h"

namespace qm::leads {
namespace {

using Names = std::vector<std::string>;
using validation::line_set;

// Fifteen digits are the longest that pass and sixteen give -1. Signs, spaces and digits outside
// ASCII are refused too; lead_filters trims its values before it calls this.
TEST(RowId, TakesOneToFifteenAsciiDigits) {
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"007", 7},
      {"0", 0},
      {"999999999999999", 999999999999999},
      {std::string(16, '1'), -1},
      {"12a", -1},
      {" 5", -1},
      {"+5", -1},
      {"-4", -1},
      {"", -1},
      {"all", -1},
      {"1.5", -1},
      {"\xD9\xA3", -1}};
  for (const auto& [text, id] : cases) EXPECT_EQ(row_id(text), id) << text;
}

TEST(LineSet, ReadsAcceptedNamesOnceInTheirOrder) {
  // The names are trimmed and put in lower case, and the second "mobile" is dropped while the
  // first keeps its place.
  EXPECT_EQ(line_set(" Mobile , VOIP,mobile "), (Names{"mobile", "voip"}));
  EXPECT_EQ(line_set("other,landline"), (Names{"other", "landline"}));
  // An empty list and no list mean different things to the filter: the first selects nothing, the
  // second sets no limit.
  EXPECT_EQ(line_set("fax"), Names{});
  EXPECT_EQ(line_set(","), Names{});
  EXPECT_EQ(line_set("pending"), Names{});
  EXPECT_EQ(line_set("ALL"), std::nullopt);
  EXPECT_EQ(line_set("  "), std::nullopt);
}

TEST(LeadFilters, BuildsOneConditionWithBoundValues) {
  struct Case {
    core::Query params;
    std::string condition;
    sqlite::Values parameters;
  };
  // Both texts are written out instead of being built from SOCIAL_SITE_SQL, so a change to that
  // constant is noticed here.
  const std::string web_yes = "(website<>'' AND NOT is_social(website)=1)";
  const std::string web_no = "(website IS NULL OR website='' OR is_social(website)=1)";
  // The job case with two values shows that the first one counts: "abc" is bound as -1 and "4" is
  // ignored. The quote in the state case stays in the bound value and leaves the condition
  // unchanged. The last case gives its keys in reverse, yet the values come out as 1, 2 and "x",
  // in the order of the conditions.
  const std::vector<Case> cases = {
      {{}, "1=1", {}},
      {{{"folder", {" 3 "}}}, "1=1 AND job_id IN (SELECT id FROM jobs WHERE folder_id=?)", {3}},
      {{{"folder", {"all"}}}, "1=1 AND job_id IN (SELECT id FROM jobs WHERE folder_id=?)", {-1}},
      {{{"job", {"all"}}}, "1=1", {}},
      {{{"job", {"abc", "4"}}}, "1=1 AND job_id=?", {-1}},
      {{{"state", {"' OR 1=1 --"}}}, "1=1 AND state=?", {"' OR 1=1 --"}},
      {{{"web", {"yes"}}}, "1=1 AND " + web_yes, {}},
      {{{"web", {"no"}}}, "1=1 AND " + web_no, {}},
      {{{"web", {"Yes"}}, {"email", {"YES"}}, {"toll", {"show"}}}, "1=1", {}},
      {{{"email", {"yes"}}, {"toll", {"hide"}}}, "1=1 AND email<>'' AND toll_free=0", {}},
      {{{"cat", {"Plumber"}}}, "1=1 AND category=?", {"Plumber"}},
      {{{"line", {"pending"}}},
       "1=1 AND line_type IS NULL AND phone IS NOT NULL AND phone<>''",
       {}},
      {{{"line", {"Pending"}}}, "1=1 AND 0", {}},
      {{{"line", {"fax"}}}, "1=1 AND 0", {}},
      {{{"line", {"ALL"}}}, "1=1", {}},
      {{{"line", {"mobile,other"}}},
       "1=1 AND (line_type IN (?) OR (line_type IS NOT NULL AND line_type NOT IN "
       "('mobile','landline','voip')))",
       {"mobile"}},
      {{{"line", {"voip,landline"}}}, "1=1 AND (line_type IN (?,?))", {"voip", "landline"}},
      {{{"q", {"  "}}}, "1=1", {}},
      {{{"q", {" Café "}}},
       "1=1 AND search_hit(?, company, phone, city, category, website)=1",
       {"cafe"}},
      {{{"q", {"x"}}, {"job", {"2"}}, {"folder", {"1"}}},
       "1=1 AND job_id IN (SELECT id FROM jobs WHERE folder_id=?) AND job_id=? AND "
       "search_hit(?, company, phone, city, category, website)=1",
       {1, 2, "x"}},
  };
  for (const Case& test : cases) {
    const LeadFilter filter = lead_filters(test.params);
    EXPECT_EQ(filter.condition, test.condition) << test.condition;
    // The values are compared apart from the text, since a wrong order would leave the condition
    // looking right while each placeholder got another's value.
    EXPECT_EQ(filter.parameters, test.parameters) << test.condition;
  }
}

// The key that carries SQL is looked up like any other, matches no name and falls back on "id", so
// none of it reaches the ORDER BY.
TEST(SortExpression, FallsBackOnId) {
  EXPECT_EQ(sort_expression("company"), "company_key");
  EXPECT_EQ(sort_expression("rating"), "CAST(rating AS REAL)");
  EXPECT_EQ(sort_expression("id; DROP TABLE leads"), "id");
  EXPECT_EQ(sort_expression(""), "id");
}

}  // namespace
}  // namespace qm::leads
