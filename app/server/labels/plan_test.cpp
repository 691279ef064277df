/*
 * Checks the plan in two steps: the verdict of each label with its reason, then what that verdict
 * means for single leads. The plans are built from small hand-written counts, and `entries` turns
 * them into plain pairs so that order, answer and reason are all compared. Leads are judged
 * through both `lead_kept` and `KeepRule`, which have to agree. "plumber" stands for a niche with
 * a trade, "dentist" and "escape room" for niches without one.
 */
#include "app/server/labels/plan.h"

#include <gmock/gmock.h>

namespace qm::labels {

// Lets a failing comparison show the verdicts.
void PrintTo(const Verdict& verdict, std::ostream* out) {
  *out << "(" << (verdict.keep ? "true" : "false") << ", " << why_text(verdict.why) << ")";
}

namespace {

// A new key starts at zero, so a label given twice would have its numbers added up. The order of
// the list becomes the order of the plan.
LabelCounts counts_of(std::initializer_list<std::pair<std::string_view, std::int64_t>> counts) {
  LabelCounts out;
  for (const auto& [key, n] : counts) out[key] += n;
  return out;
}

// A `LabelPlan` has no equality of its own. Copied to a vector, it also fails a test when the
// right verdicts come in the wrong order.
std::vector<std::pair<std::string, Verdict>> entries(const LabelPlan& plan) {
  std::vector<std::pair<std::string, Verdict>> out;
  for (const auto& [key, verdict] : plan) out.emplace_back(key, verdict);
  return out;
}

// Verdicts are equal only when the reason matches too, so `KEPT_YOURS` and `KEPT_OFF` differ
// although both keep the leads.
constexpr Verdict KEPT_YOURS{true, Why::yours};
constexpr Verdict KEPT_OFF{true, Why::off};
constexpr Verdict KEPT_YOU{true, Why::you};
constexpr Verdict HIDDEN_YOU{false, Why::you};
constexpr Verdict HIDDEN_AUTO{false, Why::automatic};
constexpr Verdict KEPT_BASIC{true, Why::basic};
constexpr Verdict HIDDEN_BASIC{false, Why::basic};

TEST(Plan, LabelKeysAreLowerCaseWithSingleBlanks) {
  const struct {
    std::string_view label, key;
  } cases[] = {
      {"  Plumbing \t Supply\u00a0 Store ", "plumbing supply store"},
      {"Café", "café"},
      {"Plumber (Residential)", "plumber (residential)"},
      {"", ""},
      {" \u3000\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(label_key(c.label), c.key) << c.label;
}

// "general contractor" shares no word with "roofer" and is accepted through the trade's rules; for
// "plumber" the same label is refused. "orthodontist" belongs to "dentist" by a group of related
// words, as no stem or prefix is common to them.
TEST(Plan, LabelsOfTheNiche) {
  const struct {
    std::string_view niche, label;
    bool yours;
  } cases[] = {
      {"plumber", "plumber", true},           {"plumber", "plumbing supply store", true},
      {"plumber", "hardware store", false},   {"plumber", "general contractor", false},
      {"plumber", "restaurant", false},       {"plumber", "", false},
      {"roofer", "general contractor", true}, {"dentist", "dental clinic", true},
      {"dentist", "orthodontist", true},      {"dentist", "restaurant", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(label_is_yours(c.niche, c.label), c.yours) << c.niche << " / " << c.label;
  }
}

// The trade alone gives this niche its core, so the sizes of the counts do not affect any verdict;
// the labels and their order do.
class PlumberPlan : public ::testing::Test {
 protected:
  const LabelCounts counts = counts_of({{"plumber", 120},
                                        {"plumbing supply store", 6},
                                        {"hardware store", 3},
                                        {"restaurant", 2},
                                        {"", 4},
                                        {"general contractor", 3}});
  // Keyed by the label key, as `label_plan` looks choices up by the keys of the counts without
  // folding them.
  const LabelChoices keep_builders = {{"general contractor", true}};
};

TEST_F(PlumberPlan, ChoicesWinThenTheSwitchThenTheTrade) {
  using Entries = std::vector<std::pair<std::string, Verdict>>;
  // With hiding on, "general contractor" stays because of the choice alone; the last comparison
  // drops the choice and the label is hidden.
  EXPECT_EQ(entries(label_plan("plumber", counts, keep_builders, true)),
            (Entries{{"plumber", KEPT_YOURS},
                     {"plumbing supply store", KEPT_YOURS},
                     {"hardware store", HIDDEN_AUTO},
                     {"restaurant", HIDDEN_AUTO},
                     {"", KEPT_YOURS},
                     {"general contractor", KEPT_YOU}}));
  // With hiding off even the niche's own labels and the empty key give "off" as their reason,
  // while the user's choice keeps its own.
  EXPECT_EQ(entries(label_plan("plumber", counts, keep_builders, false)),
            (Entries{{"plumber", KEPT_OFF},
                     {"plumbing supply store", KEPT_OFF},
                     {"hardware store", KEPT_OFF},
                     {"restaurant", KEPT_OFF},
                     {"", KEPT_OFF},
                     {"general contractor", KEPT_YOU}}));
  EXPECT_EQ(entries(label_plan("plumber", counts, {}, true)),
            (Entries{{"plumber", KEPT_YOURS},
                     {"plumbing supply store", KEPT_YOURS},
                     {"hardware store", HIDDEN_AUTO},
                     {"restaurant", HIDDEN_AUTO},
                     {"", KEPT_YOURS},
                     {"general contractor", HIDDEN_AUTO}}));
}

// The two spellings of "Hardware store" reach one verdict through `label_key`. That label is
// hidden, and the company name decides each lead: "Smith Plumbing Repair" is rescued and "Smith
// Hardware" is not.
TEST_F(PlumberPlan, TradeRulesRescueSingleLeadsOfHiddenLabels) {
  const LabelPlan plan = label_plan("plumber", counts, keep_builders, true);
  const struct {
    std::string_view category, company;
    bool kept;
  } cases[] = {
      {"Restaurant", "Rooter Grill", false},
      {"Hardware store", "Smith Plumbing Repair", true},
      {"Hardware  STORE", "Smith Plumbing Repair", true},
      {"Hardware store", "Smith Hardware", false},
      {"Plumbing supply store", "Acme Plumbing Supply", true},
      {"General contractor", "ABC Builders", true},
      {"Landscaper", "Green Lawns", true},  // not in the plan
  };
  // One rule over all the cases, as over the leads of a job: a category met again with another
  // company name is judged again.
  KeepRule rule(plan, "plumber");
  for (const auto& c : cases) {
    EXPECT_EQ(lead_kept(plan, "plumber", c.category, c.company), c.kept)
        << c.category << " / " << c.company;
    EXPECT_EQ(rule.kept(c.category, c.company), c.kept) << c.category << " / " << c.company;
  }
}

// The company name contains "plumb" and would fit the niche, but a label hidden by choice is
// settled before any name is looked at.
TEST_F(PlumberPlan, AHiddenChoiceAllowsNoRescue) {
  const LabelPlan plan = label_plan("plumber", counts, {{"general contractor", false}}, true);
  EXPECT_EQ(*plan.find("general contractor"), HIDDEN_YOU);
  EXPECT_FALSE(lead_kept(plan, "plumber", "General Contractor", "ABC Plumbing & Heating"));
}

TEST(Plan, ChoicesHoldWithoutAutomaticHidingAndForTheEmptyKey) {
  // "spa" has a choice but no leads in the counts, so it gets no entry. The empty key is hidden
  // here, which takes a choice: without one it is kept whether hiding is on or off.
  const LabelPlan plan = label_plan("dentist", counts_of({{"", 3}, {"dentist", 2}}),
                                    {{"", false}, {"spa", true}}, false);
  EXPECT_EQ(entries(plan), (std::vector<std::pair<std::string, Verdict>>{{"", HIDDEN_YOU},
                                                                         {"dentist", KEPT_OFF}}));
  // The plan follows the counts, so no counts give an empty plan whatever the choices are.
  EXPECT_TRUE(label_plan("dentist", {}, {{"spa", true}}, true).empty());
}

TEST(Plan, ANicheWithoutTradeHasACoreOfItsOwnLabels) {
  // The niche's own labels hold 50 + 10 + 6 = 66 of the 69 leads that have a category; the 3
  // without one are left out. 5% of 69 is 3.45, so there is a core and the other labels are hidden
  // as "auto".
  const LabelCounts counts = counts_of({{"dentist", 50},
                                        {"dental clinic", 10},
                                        {"orthodontist", 6},
                                        {"restaurant", 1},
                                        {"corporate office", 2},
                                        {"", 3}});
  const LabelPlan plan = label_plan("dentist", counts, {}, true);
  EXPECT_EQ(entries(plan),
            (std::vector<std::pair<std::string, Verdict>>{{"dentist", KEPT_YOURS},
                                                          {"dental clinic", KEPT_YOURS},
                                                          {"orthodontist", KEPT_YOURS},
                                                          {"restaurant", HIDDEN_AUTO},
                                                          {"corporate office", HIDDEN_AUTO},
                                                          {"", KEPT_YOURS}}));
  // "dentist" is cut to "dent", which "Bright Dentistry HQ" contains and "Global Holdings" does
  // not.
  EXPECT_TRUE(lead_kept(plan, "dentist", "Corporate office", "Bright Dentistry HQ"));
  EXPECT_FALSE(lead_kept(plan, "dentist", "Corporate office", "Global Holdings"));
  // The name contains "dent" as well, but for a niche without a trade a restaurant is beyond
  // rescue.
  EXPECT_FALSE(lead_kept(plan, "dentist", "Restaurant", "Dentist's Diner"));
  KeepRule rule(plan, "dentist");
  // The name that fails comes first on purpose of order: the rule remembers for this category that
  // the name decides, not the answer, so the next lead can still be kept.
  EXPECT_FALSE(rule.kept("Corporate office", "Global Holdings"));
  EXPECT_TRUE(rule.kept("Corporate office", "Bright Dentistry HQ"));
  EXPECT_FALSE(rule.kept("Restaurant", "Dentist's Diner"));
  EXPECT_TRUE(rule.kept("Dentist", "Global Holdings"));
}

TEST(Plan, BelowTheCoreShareTheBasicTestDecides) {
  // Varies only the leads of the niche's own label; the other three labels hold 53 leads
  // throughout.
  const auto plan_with = [](std::int64_t own) {
    return label_plan("escape room",
                      counts_of({{"escape room center", own},
                                 {"movie theater", 40},
                                 {"tourist attraction", 8},
                                 {"amusement center", 5}}),
                      {}, true);
  };
  // The threshold is 2.75 leads, so two are too few. "amusement center" is then kept, as the basic
  // test does not find it unrelated.
  const LabelPlan below = plan_with(2);  // 2 < 5% of 55
  EXPECT_EQ(entries(below),
            (std::vector<std::pair<std::string, Verdict>>{{"escape room center", KEPT_YOURS},
                                                          {"movie theater", HIDDEN_BASIC},
                                                          {"tourist attraction", HIDDEN_BASIC},
                                                          {"amusement center", KEPT_BASIC}}));
  // One more lead raises the threshold just to 2.8, and three reach it. "amusement center" is now
  // hidden; the theater and the attraction were hidden before, and only their reason changes.
  const LabelPlan above = plan_with(3);  // 3 >= 5% of 56
  EXPECT_EQ(entries(above),
            (std::vector<std::pair<std::string, Verdict>>{{"escape room center", KEPT_YOURS},
                                                          {"movie theater", HIDDEN_AUTO},
                                                          {"tourist attraction", HIDDEN_AUTO},
                                                          {"amusement center", HIDDEN_AUTO}}));
  // The rescue by company name works alike for "auto" and "basic": the first name contains
  // "escape" and "room", the second neither.
  for (const LabelPlan* plan : {&below, &above}) {
    EXPECT_TRUE(lead_kept(*plan, "escape room", "Movie theater", "Escape Room Adventures"));
    EXPECT_FALSE(lead_kept(*plan, "escape room", "Movie theater", "Cinema World"));
  }
}

TEST(Plan, ACoreNeedsOneLeadAtLeast) {
  // 5% of 10 is half a lead, so one lead of the niche's own is needed and enough.
  const LabelPlan one =
      label_plan("escape room", counts_of({{"movie theater", 9}, {"escape room", 1}}), {}, true);
  EXPECT_EQ(*one.find("movie theater"), HIDDEN_AUTO);
  // With no lead of its own the niche misses the minimum of one. The label is hidden in both
  // plans, so only the reason shows which rule decided.
  const LabelPlan none = label_plan("escape room", counts_of({{"movie theater", 10}}), {}, true);
  EXPECT_EQ(*none.find("movie theater"), HIDDEN_BASIC);
}

}  // namespace
}  // namespace qm::labels
